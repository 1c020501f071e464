// The client's files as links and second names at a start of the real executable (a test build
// whose hosts are this test's loopback fake backend): read and saved through, never replaced.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "log.h"
#include "ownFiles.h"
#include "smallDisk.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestStartupLinks : public StartupTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { drainBackend(); }

    // Every file the client reads or writes, with a symbolic link in its place (to the user's own
    // file, to one on a read-only disk, which stands for any the user may not change, to a folder
    // that is not mounted, and to itself) or with a second name elsewhere, through a real
    // signed-out start that removes what an account left: what the client reads, where its saves
    // go, what the window is told, and that the link stays, nothing it names is removed or emptied,
    // and no mode changes. The rows are the closing note's table.
    void linksAreReadAndSavedThrough_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("how");
        const QStringList places{ u"settings"_s,      u"theme"_s,           u"secretbox.key"_s,
                                  u"db/app.db"_s,     u"journal"_s,         u"db/app.db-journal"_s,
                                  u"db/app.db-shm"_s, u"config.json"_s,     u"log.txt"_s,
                                  u"log.txt.1"_s,     u"moved-aside copy"_s };
        for (const QString &place : places) {
            for (const QString &how : { u"own link"_s, u"read-only link"_s, u"dangling link"_s,
                                        u"link in a circle"_s, u"second name"_s })
                QTest::addRow("%s, %s", qPrintable(place), qPrintable(how)) << place << how;
        }
    }

    void linksAreReadAndSavedThrough()
    {
        QFETCH(QString, place);
        QFETCH(QString, how);
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        QFile::remove(logPath);
        QFile::remove(Logger::earlierFilePath(logPath));
        const bool journal = place == u"journal"_s;
        // The rollback journal and the log's shared-memory index beside a database.
        const bool companion = place == u"db/app.db-journal"_s || place == u"db/app.db-shm"_s;
        QVERIFY(journal ? leaveRowInTheLog() : leaveAccountData());
        QVERIFY(leaveChoices());

        const auto [path, userBytes] = userPlace(place);
        QVERIFY(!userBytes.isEmpty());
        if (place == u"log.txt.1"_s)
            QVERIFY(writeFile(logPath, QByteArray(Logger::RotationSize, 'x')));

        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const bool readOnly = how == u"read-only link"_s;
        // A link in a circle names nothing, as a dangling one: here the place links to itself.
        const bool loop = how == u"link in a circle"_s;
        const bool dangling = how == u"dangling link"_s || loop;
        const bool secondName = how == u"second name"_s;
        const QString folder = elsewhere.filePath(dangling ? u"not-mounted"_s : u"disk"_s);
        std::unique_ptr<SmallDisk> disk;
        if (how == u"read-only link"_s) {
            disk = std::make_unique<SmallDisk>(folder, 4 * Logger::RotationSize);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        } else if (!dangling) {
            QVERIFY(QDir().mkpath(folder));
        }
        const QString target = loop ? path : folder + u'/' + QFileInfo(path).fileName();
        const QByteArray nativeTarget = QFile::encodeName(target);
        const QByteArray nativePath = QFile::encodeName(path);
        if (!dangling) {
            QVERIFY(writeFile(target, userBytes));
            QVERIFY(::chmod(nativeTarget.constData(), 0644) == 0);
        }
        QFile::remove(path);
        if (secondName)
            QVERIFY(::link(nativeTarget.constData(), nativePath.constData()) == 0);
        else
            QVERIFY(::symlink(nativeTarget.constData(), nativePath.constData()) == 0);
        if (readOnly)
            QVERIFY(disk->makeReadOnly());
        struct stat before = {};
        QVERIFY(dangling || ::stat(nativeTarget.constData(), &before) == 0);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QByteArray output;
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            output = client.output();
        }

        // The link, or the client's name, is still there; what it names keeps its mode, owner
        // and, where nothing was to be saved there, its bytes; behind a dangling link nothing is
        // made.
        const QString saved = secondName ? path : target; // where a save through the place goes
        QCOMPARE(QFileInfo(path).isSymLink(), !secondName);
        if (!secondName)
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        if (dangling) {
            QVERIFY(!QFileInfo::exists(target));
        } else {
            struct stat after;
            QVERIFY(::stat(nativeTarget.constData(), &after) == 0);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_uid, before.st_uid);
        }
        if (readOnly || secondName)
            QCOMPARE(fileBytes(target), userBytes);

        // Told once in the window where the link leads nowhere usable; a key is only read, and a
        // link named like a moved-aside copy is not the client's. A journal that SQLite would
        // reach through a link or change under another name is told, whatever the link.
        const bool unusable = readOnly || dangling;
        const bool told = (unusable && place != u"moved-aside copy"_s
                           && !(readOnly && place == u"secretbox.key"_s))
                || journal || companion;
        QCOMPARE(output.count(toldLine(path)), qsizetype(told ? 1 : 0));
        // A link in a circle is told as one.
        if (loop && told)
            QVERIFY2(output.contains(toldLine(path) + "a link to " + nativePath + ", loop;"),
                     output.constData());

        const QString log = logText();
        const auto databaseHoldsTheAccount = [](const QString &file) {
            const QByteArray bytes = fileBytes(file) + fileBytes(file + u"-wal"_s);
            return bytes.contains(kLeftToken) || bytes.contains(kLeftPassword);
        };
        if (place == u"settings"_s) {
            // Read through the link (the remembered choice is removed as the start finds it)
            // and saved there; unusable, the run keeps the change in memory.
            if (!dangling)
                QVERIFY2(log.contains(u"remembered choices"_s), qPrintable(log));
            if (!unusable) {
                QVERIFY2(!fileBytes(saved).contains("left-choice"), fileBytes(saved).constData());
                QVERIFY(fileBytes(saved).contains("kept=yes"));
            }
        } else if (place == u"theme"_s || place == u"secretbox.key"_s) {
            if (!dangling)
                QCOMPARE(fileBytes(target), userBytes);
        } else if (place == u"db/app.db"_s) {
            if (!unusable)
                QVERIFY(!databaseHoldsTheAccount(saved));
            if (secondName)
                QVERIFY(databaseHoldsTheAccount(target));
        } else if (journal || companion) {
            // SQLite opens no journal through a link, and would change one with a second name in
            // place (a checkpoint empties it): either waits, unread, with its database, which
            // keeps what the account left until the journal is the client's own again.
            QVERIFY2(!log.contains(u"(1 stored subscriptions"_s), qPrintable(log));
            QVERIFY((journal && dangling) || databaseHoldsTheAccount(databasePath()));
            QCOMPARE(fileBytes(target), dangling ? QByteArray() : userBytes);
        } else if (place == u"config.json"_s) {
            if (how == u"own link"_s)
                QCOMPARE(fileBytes(target), QByteArray());
            if (secondName)
                QVERIFY(!QFileInfo::exists(path));
        } else if (place == u"log.txt"_s) {
            if (!unusable) {
                QVERIFY(fileBytes(saved).startsWith(userBytes));
                QVERIFY(fileBytes(saved).contains("what the signed-out account left is removed"));
            }
        } else if (place == u"log.txt.1"_s) {
            const QByteArray full(Logger::RotationSize, 'x');
            QCOMPARE(fileBytes(saved) == full, !unusable);
            // log.txt is emptied only once its bytes are safely saved in log.txt.1; where they
            // cannot go there, log.txt starts again without them, and stays within its size.
            QVERIFY(fileBytes(logPath).startsWith("["));
            QVERIFY(QFileInfo(logPath).size() <= Logger::RotationSize);
            QCOMPARE(fileBytes(logPath).contains("the earlier log was dropped"), unusable);
        } else if (place == u"moved-aside copy"_s) {
            if (secondName)
                QVERIFY(!QFileInfo::exists(path));
            if (!dangling)
                QCOMPARE(fileBytes(target), userBytes);
        }
        QFile::remove(path);
        QFile::remove(configPath());
        openAppSettings()->clear();
    }

    // A session the backend refuses at start ends with no click, as a sign-out does: where the
    // sign-in cannot be removed from the settings file (a link to the user's dotfile on a
    // read-only disk) nor its key forgotten (a link to the user's key file there), both links stay
    // and what they name keeps its bytes and mode; the window says that the sign-in stays, and
    // that the next start signs in again.
    void refusedSessionKeepsTheUsersLinks()
    {
        startWithFreshSettings();
        QVERIFY(saveSignIn());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString folder = elsewhere.filePath(u"dotfiles"_s);
        SmallDisk disk(folder, 4 * Logger::RotationSize);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        struct Linked
        {
            QString path;
            QString target;
            QByteArray bytes;
            struct stat before;
        };
        QList<Linked> links;
        for (const auto &[path, mode] :
             { std::pair{ settingsPath(), 0644 }, { keyPath(), 0400 } }) {
            Linked link{ path, folder + u'/' + QFileInfo(path).fileName(), fileBytes(path), {} };
            QVERIFY(!link.bytes.isEmpty());
            QVERIFY(writeFile(link.target, link.bytes));
            QVERIFY(::chmod(QFile::encodeName(link.target).constData(), mode_t(mode)) == 0);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(link.target, path));
            links.append(link);
        }
        QVERIFY(disk.makeReadOnly());
        for (Linked &link : links)
            QVERIFY(::stat(QFile::encodeName(link.target).constData(), &link.before) == 0);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        for (const QString &path : { kAnnouncementsPath, kSubscriptionsPath })
            m_backend->on("GET", path, FakeBackend::Reply::text("{}", 401));
        m_backend->on("POST", u"/v1/auth/login"_s, FakeBackend::Reply::text("{}", 401));
        QByteArray output;
        {
            Client client;
            const QByteArray told = toldLine(settingsPath()) + "the sign-in stays: ";
            QVERIFY2(client.waitForOutput(told, 60000), client.output().constData());
            output = client.output();
        }
        QVERIFY2(output.contains("its key " + QFile::encodeName(keyPath())
                                 + " cannot be changed either, so the next start signs in again"),
                 output.constData());
        for (const Linked &link : std::as_const(links)) {
            QVERIFY2(QFileInfo(link.path).isSymLink(), qPrintable(link.path));
            QCOMPARE(QFile::symLinkTarget(link.path), link.target);
            QCOMPARE(fileBytes(link.target), link.bytes);
            struct stat after;
            QVERIFY(::stat(QFile::encodeName(link.target).constData(), &after) == 0);
            QCOMPARE(after.st_mode, link.before.st_mode);
            QCOMPARE(after.st_ino, link.before.st_ino);
        }
        for (const Linked &link : std::as_const(links))
            QFile::remove(link.path);
        openAppSettings()->clear();
    }

    // A file the client makes where a link leads (a link into an existing empty folder, which
    // cannot be told from a mount point not mounted yet) is owner-only, as every file it makes;
    // the link stays.
    void fileMadeThroughALinkIsOwnerOnly_data()
    {
        QTest::addColumn<QString>("place");
        for (const QString &place : { u"settings"_s, u"theme"_s, u"db/app.db"_s, u"log.txt"_s })
            QTest::addRow("%s", qPrintable(place)) << place;
    }

    void fileMadeThroughALinkIsOwnerOnly()
    {
        QFETCH(QString, place);
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QString path = ensureAppDataDir() + u'/' + place;
        if (place == u"settings"_s)
            path = settingsPath();
        else if (place == u"theme"_s)
            path = themePath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QFileInfo(path).fileName());
        QFile::remove(path);
        QVERIFY(QFile::link(target, path));

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            QVERIFY2(!client.output().contains(toldLine(path)), client.output().constData());
        }
        QVERIFY(QFileInfo(path).isSymLink());
        struct stat made;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &made) == 0);
        QCOMPARE(QString::number(made.st_mode & 07777, 8), u"600"_s);
        QFile::remove(path);
        QFile::remove(configPath());
        openAppSettings()->clear();
    }
};

QTEST_GUILESS_MAIN(TestStartupLinks)
#include "tst_startuplinks.moc"
