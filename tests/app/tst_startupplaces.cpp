// Whatever stands in the place of one of the client's files (a link to /dev/null, in a circle, to a
// pipe, a folder, another owner's file) at every step of the real executable (a test build whose
// hosts are this test's loopback fake backend): it stays as it was and is told once.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "core/secureStore.h"
#include "log.h"
#include "ownFiles.h"
#include "testsupport.h"
#include "waitingWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestStartupPlaces : public StartupTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { drainBackend(); }

    // log.txt.1 a link to /dev/null (a common way to keep no earlier log) or to a folder: the
    // start tells it once, and a full log.txt starts again without its earlier part instead of
    // growing past its size at every start; the link stays.
    void fullLogBesideAnEarlierFileThatTakesNothing_data()
    {
        QTest::addColumn<bool>("toNull");
        QTest::addRow("a link to /dev/null") << true;
        QTest::addRow("a link to a folder") << false;
    }

    void fullLogBesideAnEarlierFileThatTakesNothing()
    {
        QFETCH(bool, toNull);
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        const QString earlier = Logger::earlierFilePath(logPath);
        QFile::remove(earlier);
        QVERIFY(writeFile(logPath, QByteArray(Logger::RotationSize, 'x')));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = toNull ? u"/dev/null"_s : elsewhere.path();
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(earlier).constData())
                == 0);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QByteArray output;
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            output = client.output();
        }
        QCOMPARE(output.count(toldLine(earlier)), qsizetype(1));
        QVERIFY2(output.contains(toldLine(earlier) + "a link to " + QFile::encodeName(target)
                                 + ", notAFile;"),
                 output.constData());
        const QByteArray log = fileBytes(logPath);
        QVERIFY(QFileInfo(logPath).size() <= Logger::RotationSize);
        QVERIFY2(log.startsWith("[") && log.contains("the earlier log was dropped"),
                 log.left(300).constData());
        QCOMPARE(QFileInfo(earlier).symLinkTarget(), target);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QFile::remove(earlier);
        openAppSettings()->clear();
    }

    // The client's files, each a link to /dev/null, a link in a circle or a folder, and the
    // settings, the theme, the key and config.json also a pipe, and the key, the theme and
    // config.json a link to another owner's file (one even the user could write into), and the
    // data files and the moved-aside copy another owner's file standing in the place itself, at a
    // start without a session (which removes what an account left, as a sign-out does) and at a
    // refused session (the saved password refused, which ends the session as a sign-out does):
    // what stands there stays as it was (no link replaced, nothing in a folder removed, no mode or
    // owner changed, another owner's bytes kept), the window tells it once where it is the
    // client's file (another owner's with the command that gives it back), and the log stays
    // within its size.
    void placesOfEveryKindStayAtEveryStep_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refused");
        const auto addRows = [](const char *place, std::initializer_list<const char *> kinds,
                                bool refusedToo) {
            for (const char *kind : kinds) {
                QTest::addRow("%s, %s, a start without a session", place, kind)
                        << QString::fromLatin1(place) << QString::fromLatin1(kind) << false;
                if (refusedToo) {
                    QTest::addRow("%s, %s, a refused session", place, kind)
                            << QString::fromLatin1(place) << QString::fromLatin1(kind) << true;
                }
            }
        };
        for (const char *place :
             { "db/app.db", "db/app.db-wal", "db/app.db-shm", "db/app.db-journal", "log.txt",
               "log.txt.1", "moved-aside copy" })
            addRows(place,
                    { "a link to /dev/null", "a link in a circle", "a folder",
                      "another owner's file" },
                    true);
        // A refused session needs a sign-in saved in the settings file with its key.
        const auto others = { "a link to /dev/null", "a link in a circle", "a folder", "a pipe" };
        const auto foreign = { "a link to another owner's file" };
        addRows("settings", others, false);
        addRows("settings", foreign, true);
        addRows("secretbox.key", others, false);
        addRows("secretbox.key", foreign, false);
        addRows("secretbox.key", { "another owner's file" }, false);
        addRows("theme", others, true);
        addRows("theme", foreign, true);
        addRows("settings", { "another owner's file" }, true);
        addRows("theme", { "another owner's file" }, true);
        addRows("config.json", others, true);
        addRows("config.json", foreign, true);
        addRows("config.json", { "another owner's file" }, true);
    }

    void placesOfEveryKindStayAtEveryStep()
    {
        QFETCH(QString, place);
        QFETCH(QString, kind);
        QFETCH(bool, refused);
        const bool foreign = kind == u"a link to another owner's file"_s;
        const bool foreignFile = kind == u"another owner's file"_s;
        if ((foreign || foreignFile) && !ElevatedCopy::rootOfTheMachine())
            QSKIP("giving a file to another user needs root of the machine");
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        for (const QString &file : { logPath, Logger::earlierFilePath(logPath) }) {
            QFile::remove(file);
            QDir(file).removeRecursively();
        }
        QVERIFY(leaveAccountData());
        if (place == u"log.txt.1"_s)
            QVERIFY(writeFile(logPath, QByteArray(Logger::RotationSize, 'x')));
        const QString path = place == u"moved-aside copy"_s ? asidePath()
                : place == u"settings"_s                    ? settingsPath()
                : place == u"theme"_s                       ? themePath()
                : place == u"secretbox.key"_s               ? keyPath()
                                                            : ensureAppDataDir() + u'/' + place;
        const QByteArray native = QFile::encodeName(path);
        // Whatever the row ends with: a pipe left in the theme's place would hold the next
        // settings object of Qt's that reads it.
        const auto removePlace = qScopeGuard([&path] {
            QFile::remove(path);
            QDir(path).removeRecursively();
        });
        QFile::remove(path);
        QDir(path).removeRecursively();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString loop = elsewhere.filePath(u"loop"_s);
        // Settings files hold settings: a sign-in to end, where the session is refused.
        const bool settingsFile = place == u"settings"_s || place == u"theme"_s;
        QByteArray notes
                = settingsFile ? "[Notes]\nmine=the user's own notes\n" : "the user's own notes";
        // Another owner's file, where the link leads.
        const QString owned = elsewhere.filePath(QFileInfo(path).fileName());
        // Behind a link, or in the place itself as an older run under sudo leaves root's files.
        const auto lendToAnotherOwner = [&] {
            const QByteArray file = QFile::encodeName(foreignFile ? path : owned);
            // Even the user could write into it: the owner is what counts.
            return writeFile(QFile::decodeName(file), notes)
                    && ::chown(file.constData(), ElevatedCopy::User, ElevatedCopy::User) == 0
                    && ::chmod(file.constData(), 0666) == 0
                    && (foreignFile || ::symlink(file.constData(), native.constData()) == 0);
        };
        if (kind == u"a link to /dev/null"_s) {
            QVERIFY(::symlink("/dev/null", native.constData()) == 0);
        } else if (kind == u"a link in a circle"_s) {
            QVERIFY(::symlink(native.constData(), QFile::encodeName(loop).constData()) == 0);
            QVERIFY(::symlink(QFile::encodeName(loop).constData(), native.constData()) == 0);
        } else if (kind == u"a pipe"_s) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (foreign) {
            // The settings file's is made once the sign-in is in it.
            QVERIFY(place == u"settings"_s || lendToAnotherOwner());
        } else if (foreignFile) {
            QVERIFY(place == u"settings"_s || lendToAnotherOwner());
        } else {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeFile(path + u"/notes.txt"_s, notes));
        }

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        if (refused) {
            // A saved sign-in whose token the client takes for expired, and a backend that
            // refuses the saved password.
            QVERIFY(saveSignIn());
            const QByteArray claims = QByteArray("{\"exp\":1000000000}")
                                              .toBase64(QByteArray::Base64UrlEncoding
                                                        | QByteArray::OmitTrailingEquals);
            QVERIFY(SecureStore::writeSecret(
                    u"Auth/token"_s, QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + claims + ".s")));
            auto settings = openAppSettings();
            settings->setValue(u"Auth/tokenExpiresAt"_s, 1000000000);
            QVERIFY(saveAppSettings(*settings));
            m_backend->on("POST", u"/v1/auth/login"_s,
                          FakeBackend::Reply::json(
                                  QJsonObject{ { u"msg"_s, u"The password is wrong"_s } }));
        }
        if ((foreign || foreignFile) && place == u"settings"_s) {
            if (QFileInfo::exists(path)) {
                notes += fileBytes(path);
                QVERIFY(QFile::remove(path));
            }
            QVERIFY(lendToAnotherOwner());
        }
        struct stat before;
        QVERIFY(::lstat(native.constData(), &before) == 0);
        struct stat ownedBefore = {};
        QVERIFY(!foreign || ::stat(QFile::encodeName(owned).constData(), &ownedBefore) == 0);
        const QString target = QFileInfo(path).symLinkTarget();
        QByteArray output;
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            if (refused) {
                QVERIFY2(client.waitForOutput("reauthenticate: login rejected"),
                         client.output().constData());
                // The ended session's removal ends with config.json (with the sign-in where
                // config.json is not the client's to remove).
                if (place == u"config.json"_s)
                    QTRY_VERIFY_WITH_TIMEOUT(!fileBytes(settingsPath()).contains("token="), 20000);
                else
                    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(configPath()), 20000);
                // The ended session's work is done once the client has taken a later request: a
                // second start's, which wakes it.
                Client second;
                QVERIFY(second.waitForExit());
                QVERIFY2(client.waitForOutput("[Main] Show request from another instance"),
                         client.output().constData());
            }
            output = client.output();
        }

        struct stat after;
        QVERIFY(::lstat(native.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        if (kind == u"a folder"_s)
            QCOMPARE(fileBytes(path + u"/notes.txt"_s), notes);
        if (foreignFile)
            QCOMPARE(fileBytes(path), notes);
        if (foreign) {
            struct stat ownedAfter;
            QVERIFY(::stat(QFile::encodeName(owned).constData(), &ownedAfter) == 0);
            QCOMPARE(ownedAfter.st_ino, ownedBefore.st_ino);
            QCOMPARE(ownedAfter.st_mode, ownedBefore.st_mode);
            QCOMPARE(ownedAfter.st_uid, ownedBefore.st_uid);
            QCOMPARE(fileBytes(owned), notes);
        }
        const bool told = place != u"moved-aside copy"_s
                && !(place == u"log.txt.1"_s && kind == u"a folder"_s);
        // A file config.json's link names may hold the servers an earlier run saved there, and
        // the settings file the sign-in: the ended session says that they stay.
        const bool keeps = refused && (foreign || foreignFile)
                && (place == u"config.json"_s || place == u"settings"_s);
        const int times = !told ? 0 : keeps ? 2 : 1;
        QVERIFY2(output.count(toldLine(path)) == times, output.constData());
        if (keeps) {
            QVERIFY2(output.contains(
                             toldLine(path)
                             + (place == u"settings"_s
                                        ? "the sign-in stays: "
                                        : "what the signed-out account left stays, and the app "
                                          "leaves it as it is: ")),
                     output.constData());
        }
        // A file the client leaves as it is is never said to go at the next start.
        if ((foreign || foreignFile) && place == u"config.json"_s)
            QVERIFY2(!logText().contains(u"they are removed at the next start"_s),
                     qPrintable(logText()));
        // Another owner's file is named with its owner and the command that gives the client's
        // files back to the user.
        if (foreignFile && told) {
            const QByteArray owner = QByteArray::number(ElevatedCopy::User);
            // The key and the theme's file stand alone; the rest is in the client's folders.
            const QString folder = place == u"settings"_s
                    ? QFileInfo(path).absolutePath()
                    : QFileInfo(ensureAppDataDir()).absolutePath();
            const QByteArray fix = place == u"secretbox.key"_s || place == u"theme"_s
                    ? "sudo chown \"$USER\" '" + native + "'"
                    : "sudo chown -R \"$USER\" '" + QFile::encodeName(folder) + "'";
            QVERIFY2(output.contains(toldLine(path) + "owner " + owner + "); fix: " + fix),
                     output.constData());
        }
        if (place != u"log.txt"_s)
            QVERIFY(QFileInfo(logPath).size() <= Logger::RotationSize);
        if (place == u"log.txt.1"_s)
            QVERIFY(fileBytes(logPath).contains("the earlier log was dropped"));
        QFile::remove(path);
        QDir(path).removeRecursively();
        QFile::remove(configPath());
        QFile::remove(asidePath());
        startWithFreshSettings();
        openAppSettings()->clear();
    }

    // A link to a pipe in place of one of the client's files is never opened (a program waiting
    // to write into the pipe stays waiting), and the start goes on and says which file and why.
    void linkToAPipeIsNeverOpened_data()
    {
        QTest::addColumn<QString>("place");
        for (const QString &place : { u"settings"_s, u"theme"_s, u"secretbox.key"_s, u"db/app.db"_s,
                                      u"config.json"_s, u"log.txt"_s })
            QTest::addRow("%s", qPrintable(place)) << place;
    }

    void linkToAPipeIsNeverOpened()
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
        const QByteArray pipe = QFile::encodeName(elsewhere.filePath(u"pipe"_s));
        QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
        QFile::remove(path);
        QVERIFY(::symlink(pipe.constData(), QFile::encodeName(path).constData()) == 0);
        // The writer is let through only by a reader: the client, or this test at its end.
        WaitingWriter writer(pipe);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            QCOMPARE(client.output().count(toldLine(path)), qsizetype(1));
        }
        QVERIFY2(!writer.wasLetThrough(), "the client opened the pipe");
        QVERIFY(QFileInfo(path).isSymLink());
        QFile::remove(path);
        QFile::remove(configPath());
        openAppSettings()->clear();
    }

    // config.json a link to a pipe of the user's at a connect by a click: the connection settings
    // are not saved there, the core is never handed it and the pipe is never opened (a program
    // waiting to write into it stays waiting); with nobody writing, the window's thread goes on
    // (the driver beside the window runs on it); the window says which file and why.
    void linkToAPipeIsNeverOpenedAtConnect_data()
    {
        QTest::addColumn<bool>("writerWaits");
        QTest::addRow("a writer waits") << true;
        QTest::addRow("nobody writes") << false;
    }

    void linkToAPipeIsNeverOpenedAtConnect()
    {
        QFETCH(bool, writerWaits);
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        const QString path = configPath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QByteArray pipe = QFile::encodeName(elsewhere.filePath(u"pipe"_s));
        QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
        QFile::remove(path);
        QVERIFY(::symlink(pipe.constData(), QFile::encodeName(path).constData()) == 0);
        const auto removeLink = qScopeGuard([&path] { QFile::remove(path); });
        std::optional<WaitingWriter> writer;
        if (writerWaits)
            writer.emplace(pipe);

        serveLeftAccount();
        QByteArray output;
        {
            Client client(
                    {}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                    { { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_CONNECT_DRIVER) },
                      // TUN mode, on by default, needs the rights of root.
                      { u"APPCLIENT_TEST_ELEVATED"_s, u"1"_s } });
            QVERIFY2(client.waitForOutput("[Connect driver] clicked connect", 60000),
                     client.output().constData());
            const bool ended = client.waitForOutput("[Connect driver] not connected", 60000);
            output = client.output();
            QVERIFY2(ended, output.constData());
        }
        if (writer)
            QVERIFY2(!writer->wasLetThrough(), "the client opened the pipe");
        const QByteArray told = "[Connect driver] flash: Connection failed: The connection "
                                "settings could not be saved to "
                + QFile::encodeName(path) + " (a link to " + pipe;
        QVERIFY2(output.contains(told), output.constData());
        QVERIFY2(!output.contains("The core did not start"), output.constData());
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), QFile::decodeName(pipe));
        openAppSettings()->clear();
    }
};

QTEST_GUILESS_MAIN(TestStartupPlaces)
#include "tst_startupplaces.moc"
