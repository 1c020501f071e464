// Linux data protection: libsodium secretbox with a random per-user key kept in the
// application-data folder (owner-only file), created on first use.
#include "secureStore_backend.h"

#include "log.h"
#include "ownFiles.h"
#include "logCategories.h"

#include <QDebug>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char KeyFileName[] = "/secretbox.key";

class Key
{
public:
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    unsigned char bytes[crypto_secretbox_KEYBYTES];
};

bool readAll(int fd, unsigned char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;
}

// Set when this process replaced a damaged key file, until checkKey() reports it.
bool keyReplaced = false;

enum class KeyRead { Ok, Damaged, Refused };

// A key file must be a regular file owned by this user (the one files are written as; any owner
// where owners mean nothing, see ownersCount); a file of the client's own has group or other
// access taken away, a link or a file with another name keeps
// its mode. One of the wrong size is damaged (an interrupted write, an emptied file) and may be
// replaced; anything else is refused, never a reason to make a new key.
KeyRead readKey(int fd, const QString &path, Key &key, bool own)
{
    struct stat info;
    KeyRead result = KeyRead::Refused;
    if (::fstat(fd, &info) == 0 && isOwnName(info, path)) {
        if (info.st_size != off_t(sizeof key.bytes))
            result = KeyRead::Damaged;
        else if ((!own || isOwnFile(info, path)) && (!own || keepToOwner(fd, path))
                 && readAll(fd, key.bytes, sizeof key.bytes))
            result = KeyRead::Ok;
    }
    ::close(fd);
    return result;
}

// Writes a new key under a unique name and links it into place, so that of two first uses
// racing each other one key wins and both read it; a replacement is renamed over the damaged
// file. True when a key file now exists.
bool createKey(const QByteArray &path, bool replace)
{
    Key key;
    crypto_secretbox_keygen(key.bytes);
    if (placeNewFile(QFile::decodeName(path),
                     QByteArrayView(reinterpret_cast<const char *>(key.bytes), sizeof key.bytes),
                     replace))
        return true;
    Logger() << "the key file " << path.toStdString()
             << " could not be saved: " << std::strerror(errno);
    return false;
}

QByteArray keyPath()
{
    try {
        return QFile::encodeName(ensureAppDataDir()) + KeyFileName;
    } catch (...) {
        return {};
    }
}

bool loadKey(Key &key)
{
    if (sodium_init() < 0)
        return false;
    const QByteArray path = keyPath();
    if (path.isEmpty())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A key the user keeps elsewhere (a link) is read there, never replaced, as is another
        // owner's file in its place; what is not a regular file is never opened.
        // One that cannot be saved (read-only, another owner) is still read.
        const FilePlace place = examinePlace(QFile::decodeName(path));
        if (place.kind == FilePlace::NotAFile
            || (place.kind == FilePlace::Unusable
                && (place.why == PlaceReason::NotThere || place.why == PlaceReason::NotAFile)))
            return false;
        const bool linked = place.kind == FilePlace::Linked || place.kind == FilePlace::Unusable;
        const bool kept = linked || place.kind == FilePlace::Foreign;
        const int fd = place.kind == FilePlace::Missing
                ? -1
                : openToRead(QFile::decodeName(path), linked);
        if (fd >= 0) {
            // What a link names is judged where it is.
            const KeyRead read = readKey(fd, linked ? place.target : QFile::decodeName(path), key,
                                         place.kind == FilePlace::Own);
            if (read != KeyRead::Damaged || kept)
                return read == KeyRead::Ok;
            if (!createKey(path, true))
                return false;
            keyReplaced = true;
            qCWarning(lcSecureStore).noquote() << "[SecureStore] Replaced the damaged key file"
                                               << path << "- secrets it protected are lost";
            continue;
        }
        if (kept || (place.kind != FilePlace::Missing && errno != ENOENT)
            || !createKey(path, false))
            return false;
    }
    return false;
}

} // namespace

namespace SecureStoreBackend {

// Layout: nonce, then the secretbox (authentication tag and ciphertext).
bool protect(const std::string &plain, std::string &out)
{
    Key key;
    if (!loadKey(key))
        return false;
    out.assign(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    return crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                 reinterpret_cast<const unsigned char *>(plain.data()),
                                 plain.size(), nonce, key.bytes)
            == 0;
}

bool unprotect(const std::string &data, std::string &out)
{
    if (data.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    Key key;
    if (!loadKey(key))
        return false;
    const auto *nonce = reinterpret_cast<const unsigned char *>(data.data());
    const size_t boxSize = data.size() - crypto_secretbox_NONCEBYTES;
    out.assign(boxSize - crypto_secretbox_MACBYTES, '\0');
    return crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(out.data()),
                                      nonce + crypto_secretbox_NONCEBYTES, boxSize, nonce,
                                      key.bytes)
            == 0;
}

KeyState checkKey(std::string &path)
{
    path = keyPath().toStdString();
    Key key;
    if (!loadKey(key))
        return KeyState::Refused;
    if (keyReplaced) {
        keyReplaced = false;
        return KeyState::Replaced;
    }
    return KeyState::Ready;
}

bool forgetKey()
{
    const QByteArray path = keyPath();
    if (path.isEmpty())
        return false;
    const QString file = QFile::decodeName(path);
    switch (examinePlace(file).kind) {
    case FilePlace::Missing:
        return true;
    case FilePlace::Own:
    case FilePlace::SecondName:
        return removeOwnName(file);
    case FilePlace::Linked: {
        // A key the user keeps elsewhere gets a new key saved through its link, which stays.
        Key key;
        crypto_secretbox_keygen(key.bytes);
        return saveFile(
                file, QByteArrayView(reinterpret_cast<const char *>(key.bytes), sizeof key.bytes));
    }
    case FilePlace::Unusable:
    case FilePlace::NotAFile:
    case FilePlace::Foreign:
        // The user's, or another owner's: left as it is (the sign-out says so).
        return false;
    }
    return false;
}

} // namespace SecureStoreBackend
