// Windows data protection: DPAPI bound to the current user's logon credentials.
// Only the Windows headers and the standard library are used here.
#include "secureStore_backend.h"

#include <windows.h>
#include <wincrypt.h>

namespace {
bool run(bool protecting, const std::string &in, std::string &out)
{
    DATA_BLOB input;
    input.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(in.data()));
    input.cbData = static_cast<DWORD>(in.size());
    DATA_BLOB output{ 0, nullptr };
    const BOOL ok = protecting ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr,
                                                  CRYPTPROTECT_UI_FORBIDDEN, &output)
                               : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr,
                                                    CRYPTPROTECT_UI_FORBIDDEN, &output);
    if (!ok)
        return false;
    out.assign(reinterpret_cast<const char *>(output.pbData), output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return true;
}
} // namespace

namespace SecureStoreBackend {
bool protect(const std::string &plain, std::string &out)
{
    return run(true, plain, out);
}

bool unprotect(const std::string &data, std::string &out)
{
    return run(false, data, out);
}

KeyState checkKey(std::string &path)
{
    path.clear();
    return KeyState::Ready;
}

bool forgetKey()
{
    return false; // the key is the user's logon credentials
}
} // namespace SecureStoreBackend
