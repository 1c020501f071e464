#include "appsettings.h"
#include "log.h"
#include "ownFiles.h"
#include "core/secureStore.h"
#include "core/secureStore_backend.h"
#include "smallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <latch>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString Marker = u"protected:v1:"_s;

QString keyPath()
{
    return ensureAppDataDir() + u"/secretbox.key"_s;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeKey(const QByteArray &bytes)
{
    QFile::remove(keyPath());
    QFile file(keyPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(keyPath()).constData(), 0600) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QString iniPath()
{
    return openAppSettings()->fileName();
}

QString stored(const QString &key)
{
    return openAppSettings()->value(key).toString();
}

void store(const QString &key, const QString &value)
{
    auto settings = openAppSettings();
    settings->setValue(key, value);
    settings->sync();
}
} // namespace

class TestSecureStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    }

    void init()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QFile::remove(iniPath());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addRow("empty") << QByteArray("");
        QTest::addRow("text") << QByteArray("eyJhbGciOiJIUzI1NiJ9.payload.signature");
        QTest::addRow("binary with zeros") << QByteArray("\0\1\2\0\xff", 5);
        QTest::addRow("UTF-8") << u"пароль 密码"_s.toUtf8();
        QTest::addRow("64 KiB") << QByteArray(64 * 1024, 'x');
    }

    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        const QByteArray first = SecureStore::protect(plain);
        const QByteArray second = SecureStore::protect(plain);
        QVERIFY(!first.isEmpty());
        QVERIFY(first != second); // a fresh nonce every time
        if (plain.size() >= 4)
            QVERIFY(!first.contains(plain));
        QCOMPARE(SecureStore::unprotect(first), std::optional<QByteArray>(plain));
        QCOMPARE(SecureStore::unprotect(second), std::optional<QByteArray>(plain));
    }

    void keyFileIsMadeOnceOwnerOnly()
    {
        QVERIFY(!QFile::exists(keyPath()));
        const QByteArray data = SecureStore::protect("secret");
        QVERIFY(!data.isEmpty());
        QCOMPARE(modeOf(keyPath()), mode_t(0600));
        const QByteArray key = readFile(keyPath());
        QCOMPARE(key.size(), 32);
        QCOMPARE(QDir(ensureAppDataDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ u"secretbox.key"_s });

        QVERIFY(!SecureStore::protect("again").isEmpty());
        QCOMPARE(readFile(keyPath()), key);
        QCOMPARE(SecureStore::unprotect(data), std::optional<QByteArray>("secret"));
    }

    void loosePermissionsAreTightened()
    {
        const QByteArray data = SecureStore::protect("secret");
        QVERIFY(::chmod(QFile::encodeName(keyPath()).constData(), 0644) == 0);
        QCOMPARE(SecureStore::unprotect(data), std::optional<QByteArray>("secret"));
        QCOMPARE(modeOf(keyPath()), mode_t(0600));
    }

    void concurrentFirstUseAgreesOnOneKey()
    {
        constexpr int Threads = 8;
        QByteArray results[Threads];
        std::latch ready(Threads);
        std::vector<std::thread> threads;
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                results[i] = SecureStore::protect(QByteArray::number(i));
            });
        }
        for (auto &thread : threads)
            thread.join();
        for (int i = 0; i < Threads; ++i)
            QCOMPARE(SecureStore::unprotect(results[i]),
                     std::optional<QByteArray>(QByteArray::number(i)));
        QCOMPARE(QDir(ensureAppDataDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ u"secretbox.key"_s });
    }

    void damagedDataIsRefused_data()
    {
        QTest::addColumn<int>("flipAt"); // byte to flip; -1: cut the data short
        QTest::addRow("nonce") << 0;
        QTest::addRow("authentication tag") << 30;
        QTest::addRow("ciphertext") << 45;
        QTest::addRow("truncated") << -1;
    }

    void damagedDataIsRefused()
    {
        QFETCH(int, flipAt);
        QByteArray data = SecureStore::protect("a secret of some length");
        if (flipAt < 0)
            data.chop(1);
        else
            data[flipAt] = char(data[flipAt] ^ 0x01);
        QCOMPARE(SecureStore::unprotect(data), std::nullopt);
        QCOMPARE(SecureStore::unprotect(QByteArray()), std::nullopt);
        QCOMPARE(SecureStore::unprotect(QByteArray(39, 'x')), std::nullopt);
    }

    void foreignDataIsRefused()
    {
        const QByteArray data = SecureStore::protect("secret");
        QVERIFY(writeKey(QByteArray(32, '\x42')));
        QCOMPARE(SecureStore::unprotect(data), std::nullopt);
    }

    // An interrupted write or an emptied file: the key is made again, and what the old one
    // protected is lost (the saved sign-in is asked for again), once.
    void damagedKeyFileIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("one byte short") << QByteArray(31, 'k');
        QTest::addRow("one byte long") << QByteArray(33, 'k');
    }

    void damagedKeyFileIsReplaced()
    {
        QFETCH(QByteArray, key);
        SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s);
        std::string path;
        QCOMPARE(SecureStoreBackend::checkKey(path), SecureStoreBackend::KeyState::Ready);
        QCOMPARE(QString::fromStdString(path), keyPath());
        QVERIFY(writeKey(key));

        QCOMPARE(SecureStoreBackend::checkKey(path), SecureStoreBackend::KeyState::Replaced);
        QCOMPARE(QString::fromStdString(path), keyPath());
        const QByteArray replacement = readFile(keyPath());
        QCOMPARE(replacement.size(), 32);
        QVERIFY(replacement != key.left(32));
        QCOMPARE(modeOf(keyPath()), mode_t(0600));
        QCOMPARE(QDir(ensureAppDataDir()).entryList({ u"secretbox.key*"_s }, QDir::Files),
                 QStringList{ u"secretbox.key"_s });

        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), QString());
        SecureStore::writeSecret(u"Auth/token"_s, u"new-token"_s);
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"new-token"_s);
        // Told once; the new key stays.
        QCOMPARE(SecureStoreBackend::checkKey(path), SecureStoreBackend::KeyState::Ready);
        QCOMPARE(readFile(keyPath()), replacement);
    }

    // One the client may not use is left as it is, also when the key is forgotten.
    void refusedKeyFileIsNotReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("a folder") << u"folder"_s;
        QTest::addRow("a link to what is no file") << u"link"_s;
        QTest::addRow("another user's") << u"owner"_s;
    }

    void refusedKeyFileIsNotReplaced()
    {
        QFETCH(QString, kind);
        if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(keyPath()));
        } else if (kind == u"link"_s) {
            // A link to a folder: nothing there is a key, and none is made in its place.
            const QString elsewhere = ensureAppDataDir() + u"/elsewhere"_s;
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::link(elsewhere, keyPath()));
        } else {
            QVERIFY(writeKey(QByteArray()));
            if (::chown(QFile::encodeName(keyPath()).constData(), ::geteuid() + 1, gid_t(-1)) != 0)
                QSKIP("cannot give the key file to another user without root");
        }
        const QFileInfo before(keyPath());
        std::string path;
        QCOMPARE(SecureStoreBackend::checkKey(path), SecureStoreBackend::KeyState::Refused);
        QCOMPARE(QString::fromStdString(path), keyPath());
        QVERIFY(SecureStore::protect("secret").isEmpty());
        QVERIFY(!SecureStore::forgetKey());
        const QFileInfo after(keyPath());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.ownerId(), before.ownerId());
    }

    void keyFileOfAnotherKindFails()
    {
        QVERIFY(QDir().mkpath(keyPath())); // a folder in its place
        QVERIFY(SecureStore::protect("secret").isEmpty());
        QVERIFY(QDir().rmdir(keyPath()));

        // A link to nothing: there is no key it could be a copy of, and no key is made through it.
        const QString nothing = ensureAppDataDir() + u"/nothing.key"_s;
        QVERIFY(QFile::link(nothing, keyPath()));
        QVERIFY(SecureStore::protect("secret").isEmpty());
        QVERIFY(!QFileInfo::exists(nothing));
    }

    // A key the user keeps elsewhere, behind a link: read there, never copied or replaced, its
    // mode kept; a damaged one is refused and stays as it is.
    void linkedKeyIsReadWhereItLeads_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addRow("the user's key") << false;
        QTest::addRow("a damaged key") << true;
    }

    void linkedKeyIsReadWhereItLeads()
    {
        QFETCH(bool, damaged);
        const QByteArray sealed = SecureStore::protect("secret");
        QVERIFY(!sealed.isEmpty());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(u"secretbox.key"_s);
        QVERIFY(QFile::rename(keyPath(), target));
        if (damaged)
            QVERIFY(QFile::resize(target, 7));
        QVERIFY(QFile::setPermissions(
                target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QFileDevice::Permissions mode = QFile::permissions(target);
        const QByteArray bytes = readFile(target);
        QVERIFY(QFile::link(target, keyPath()));

        std::string path;
        QCOMPARE(SecureStoreBackend::checkKey(path),
                 damaged ? SecureStoreBackend::KeyState::Refused
                         : SecureStoreBackend::KeyState::Ready);
        QCOMPARE(SecureStore::unprotect(sealed).value_or(QByteArray()),
                 damaged ? QByteArray() : QByteArray("secret"));
        QCOMPARE(SecureStore::protect("more").isEmpty(), damaged);
        QVERIFY(QFileInfo(keyPath()).isSymLink());
        QCOMPARE(readFile(target), bytes);
        QCOMPARE(QFile::permissions(target), mode);
        QVERIFY(QFile::remove(keyPath()));
    }

    // Forgetting the key (a sign-out that could not remove the sign-in) removes only a key file of
    // the client's own name. A link is the user's and stays: a new key is saved where it leads,
    // and one whose target cannot be saved (a read-only disk) is left as it is, which is told.
    void forgettingKeepsTheUsersKeyLink_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("forgotten");
        QTest::addRow("the client's own file") << u"own"_s << 0600 << true;
        QTest::addRow("a second name") << u"second name"_s << 0400 << true;
        QTest::addRow("a link to the user's key") << u"link"_s << 0600 << true;
        // Only root may write a file of mode 0400: a user's client leaves it as it is.
        QTest::addRow("a link to the user's read-only key")
                << u"link"_s << 0400 << (::geteuid() == 0);
        QTest::addRow("a link to a key on a read-only disk")
                << u"read-only link"_s << 0400 << false;
    }

    void forgettingKeepsTheUsersKeyLink()
    {
        QFETCH(QString, place);
        QFETCH(int, mode);
        QFETCH(bool, forgotten);
        const QByteArray sealed = SecureStore::protect("secret");
        QVERIFY(!sealed.isEmpty());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString folder = elsewhere.filePath(u"disk"_s);
        QVERIFY(QDir().mkpath(folder));
        std::unique_ptr<SmallDisk> disk;
        if (place == u"read-only link"_s) {
            disk = std::make_unique<SmallDisk>(folder);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        }
        const QString target = folder + u"/secretbox.key"_s;
        const QByteArray key = readFile(keyPath());
        if (place != u"own"_s) {
            QFile copy(target);
            QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(key) == key.size());
            copy.close();
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
            QVERIFY(QFile::remove(keyPath()));
            if (place == u"second name"_s)
                QVERIFY(::link(QFile::encodeName(target).constData(),
                               QFile::encodeName(keyPath()).constData())
                        == 0);
            else
                QVERIFY(QFile::link(target, keyPath()));
        }
        if (disk)
            QVERIFY(disk->makeReadOnly());
        struct stat before = {};
        QVERIFY(place == u"own"_s || ::stat(QFile::encodeName(target).constData(), &before) == 0);

        QCOMPARE(SecureStore::forgetKey(), forgotten);

        QCOMPARE(SecureStore::unprotect(sealed).has_value(), !forgotten);
        const bool linked = place.endsWith(u"link"_s);
        QCOMPARE(QFileInfo(keyPath()).isSymLink(), linked);
        if (linked)
            QCOMPARE(QFile::symLinkTarget(keyPath()), target);
        if (place != u"own"_s) {
            struct stat after;
            QVERIFY(::stat(QFile::encodeName(target).constData(), &after) == 0);
            QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
            QCOMPARE(readFile(target) == key, !forgotten || place == u"second name"_s);
        }
        disk.reset();
        QFile::remove(keyPath());
    }

    void keyFileOfAnotherUserFails()
    {
        QVERIFY(!SecureStore::protect("secret").isEmpty());
        if (::chown(QFile::encodeName(keyPath()).constData(), ::geteuid() + 1, gid_t(-1)) != 0)
            QSKIP("cannot give the key file to another user without root");
        QVERIFY(SecureStore::protect("secret").isEmpty());
    }

    void secretsAreStoredProtected()
    {
        const QString token = u"eyJhbGciOiJIUzI1NiJ9.token-value"_s;
        SecureStore::writeSecret(u"Auth/token"_s, token);
        QVERIFY(stored(u"Auth/token"_s).startsWith(Marker));
        QVERIFY(!readFile(iniPath()).contains(token.toUtf8()));
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), token);

        // The same secret again keeps its stored form, and the file its bytes (a new form would
        // differ by its random nonce); another secret is stored anew.
        const QString form = stored(u"Auth/token"_s);
        const QByteArray file = readFile(iniPath());
        QVERIFY(SecureStore::writeSecret(u"Auth/token"_s, token));
        QCOMPARE(stored(u"Auth/token"_s), form);
        QCOMPARE(readFile(iniPath()), file);
        SecureStore::writeSecret(u"Auth/token"_s, u"second"_s);
        QVERIFY(stored(u"Auth/token"_s) != form);
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"second"_s);
        QCOMPARE(SecureStore::readSecret(u"Auth/missing"_s), QString());
    }

    void legacyPlainValueIsReadAndRewritten()
    {
        const QString password = u"hunter2 plain"_s;
        store(u"Auth/password"_s, password);
        QVERIFY(readFile(iniPath()).contains(password.toUtf8()));

        QCOMPARE(SecureStore::readSecret(u"Auth/password"_s), password);
        QVERIFY(stored(u"Auth/password"_s).startsWith(Marker));
        QVERIFY(!readFile(iniPath()).contains(password.toUtf8()));
        QCOMPARE(SecureStore::readSecret(u"Auth/password"_s), password);
    }

    void unreadableValueReadsEmpty_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addRow("marker only") << Marker;
        QTest::addRow("not base64") << Marker + u"!!!!"_s;
        QTest::addRow("too short") << Marker + u"c2hvcnQ="_s;
    }

    void unreadableValueReadsEmpty()
    {
        QFETCH(QString, value);
        store(u"Service/clashSecret"_s, value);
        QCOMPARE(SecureStore::readSecret(u"Service/clashSecret"_s), QString());
        QCOMPARE(stored(u"Service/clashSecret"_s), value); // left for the caller to replace
    }

    void tamperedOrForeignValueReadsEmpty()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"token"_s);
        QString tampered = stored(u"Auth/token"_s);
        const qsizetype at = Marker.size() + 40;
        tampered[at] = tampered[at] == u'A' ? u'B' : u'A';
        store(u"Auth/other"_s, tampered);
        QCOMPARE(SecureStore::readSecret(u"Auth/other"_s), QString());
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"token"_s);

        QVERIFY(writeKey(QByteArray(32, '\x42')));
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), QString());
        QVERIFY(QFile::remove(keyPath()));
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), QString());
    }

    void failedProtectionNeverStoresPlain()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"old-token"_s);
        QVERIFY(QFile::remove(keyPath()));
        QVERIFY(QDir().mkpath(keyPath())); // a key that cannot be used

        SecureStore::writeSecret(u"Auth/token"_s, u"new-token"_s);
        QVERIFY(!openAppSettings()->contains(u"Auth/token"_s));
        QVERIFY(!readFile(iniPath()).contains("new-token"));

        // A legacy value stays as it was rather than being lost.
        store(u"Auth/password"_s, u"legacy"_s);
        QCOMPARE(SecureStore::readSecret(u"Auth/password"_s), u"legacy"_s);
        QCOMPARE(stored(u"Auth/password"_s), u"legacy"_s);
    }
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_securestore.moc"
