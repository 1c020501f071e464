#pragma once

// The platform's data protection, in terms of the standard library only.
#include <string>

namespace SecureStoreBackend {
// Each returns false on failure and leaves out unspecified.
bool protect(const std::string &plain, std::string &out);
bool unprotect(const std::string &data, std::string &out);

enum class KeyState {
    Ready, // the key is there (made now if there was none)
    Replaced, // a damaged key (empty, wrong size) was replaced: what it protected is lost
    Refused, // the key cannot be used and is left as it is (not ours, not a file, unreadable)
};
// Loads the key as protect() does and says how it went; path names the key file, if any.
// Replaced is reported once per replacement.
KeyState checkKey(std::string &path);
// Removes the key, so that nothing it protected can be read again; false when there is no key
// file to remove or it cannot be removed.
bool forgetKey();
} // namespace SecureStoreBackend
