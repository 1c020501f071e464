#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class AppSettings;

// Per-user protection of secrets kept in the settings file.
namespace SecureStore {
// Encrypts for the current user; empty on failure.
QByteArray protect(const QByteArray &plain);
// Decrypts what protect() made for this user; nullopt when the data is not ours or damaged.
std::optional<QByteArray> unprotect(const QByteArray &data);

// How a text value of the settings file is kept: plain (a legacy secret, or no secret at all),
// protected and opening with the key, marked as protected but not base64, or protected and not
// opening (another key, or bytes changed since).
enum class SecretForm { Plain, Opens, Malformed, Closed };
SecretForm secretForm(const QString &stored);

// Reads a secret from the INI settings file (key like "Auth/token"). A legacy plain value is
// returned and rewritten in protected form; a value that cannot be unprotected reads as "".
QString readSecret(const QString &key);
// The text that keeps value for key in settings: the protected form settings holds where it opens
// to the same secret, else a new one; empty when protection fails (a secret is never kept plain).
QString storedForm(const AppSettings &settings, const QString &key, const QString &value);
// Stores the secret in protected form and syncs; true when it was saved. A stored value that
// opens to the same secret is kept as it is. When protection fails the key is removed: a secret
// is never written in plain.
bool writeSecret(const QString &key, const QString &value);
// Removes the per-user key where there is one (Linux): whatever it protected can no longer be
// read, by this start or any later one.
bool forgetKey();
} // namespace SecureStore
