#pragma once

// The platform's data protection, in terms of the standard library only.
#include <string>

namespace SecureStoreBackend {
// Each returns false on failure and leaves out unspecified.
bool protect(const std::string &plain, std::string &out);
bool unprotect(const std::string &data, std::string &out);
} // namespace SecureStoreBackend
