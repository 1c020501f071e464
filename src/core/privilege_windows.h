#pragma once

// Win32 side of Privilege; only the standard library in its interface.
#include <string>

namespace PrivilegeWin32 {
// ERROR_CANCELLED: the user declined the consent prompt.
inline constexpr unsigned long Cancelled = 1223;

// True when the process token reports elevation; false also when it cannot be read.
bool tokenIsElevated();
// Launches file with the "runas" verb; 0 once the launch was handed over, else the Windows
// error code.
unsigned long runElevated(const std::wstring &file, const std::wstring &parameters);
} // namespace PrivilegeWin32
