// The start-up sequence of the real executable (a test build whose hosts are this test's loopback
// fake backend), checked from the outside: the objects it reaches the event loop with, the one
// copy that runs, what ends a start, and the version gate before the session.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "core/secureStore.h"
#include "ownFiles.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The single-instance channel's name in the runtime folder the tests run with.
QString channelPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/com.dravelmont.app-single-instance"_s;
}

// Puts at path what a row names, as the user or another program may leave it there: "a file",
// "a link" (to a file in scratch), "a pipe", "a folder" (holding a file) or "another user's
// socket". Empty, or why it cannot be made here.
QString putThere(const QString &what, const QString &path, const QString &scratch)
{
    const QByteArray native = QFile::encodeName(path);
    if (what == u"a file"_s)
        return writeFile(path, "notes") && ::chmod(native.constData(), 0640) == 0 ? QString()
                                                                                  : u"no file"_s;
    if (what == u"a link"_s) {
        const QString target = scratch + u"/kept-notes"_s;
        return writeFile(target, "notes") && QFile::link(target, path) ? QString() : u"no link"_s;
    }
    if (what == u"a pipe"_s)
        return ::mkfifo(native.constData(), 0620) == 0 ? QString() : u"no pipe"_s;
    if (what == u"a folder"_s)
        return QDir().mkdir(path) && ::chmod(native.constData(), 0750) == 0
                        && writeFile(path + u"/inside"_s, "notes")
                ? QString()
                : u"no folder"_s;
    if (::geteuid() != 0)
        return u"giving a socket to another user needs root"_s;
    if (!TestSupport::leaveStaleSocket(path))
        return u"no socket"_s;
    if (::chown(native.constData(), 65534, 65534) == 0)
        return {};
    // Root of an unprivileged user namespace: ids outside its map cannot be given.
    if (errno == EINVAL)
        return u"user 65534 has no id in this user namespace, so no socket can be given to "
               "another user"_s;
    return u"chown: "_s + QString::fromLocal8Bit(std::strerror(errno));
}

// What stands at path, as far as anyone could tell it changed: its kind and mode, owner and
// inode, where a link leads, a file's bytes and the names a folder holds.
QString standing(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return u"nothing"_s;
    QString text = u"mode %1, owner %2, inode %3"_s.arg(QString::number(info.st_mode, 8))
                           .arg(info.st_uid)
                           .arg(info.st_ino);
    if (S_ISLNK(info.st_mode))
        text += u", a link to "_s + QFile::symLinkTarget(path);
    else if (S_ISREG(info.st_mode))
        text += u", holding "_s + QString::fromUtf8(fileBytes(path));
    else if (S_ISDIR(info.st_mode))
        text += u", with "_s
                + QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u',');
    return text;
}

void removeThere(const QString &path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}
} // namespace

class TestStartupOrder : public StartupTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { drainBackend(); }

    void reachesTheEventLoopWithEveryObject()
    {
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client client;
        QVERIFY2(client.waitForOutput("[Main] Entering event loop"), client.output().constData());
        QVERIFY(m_backend->waitForRequests(1));
        QCOMPARE(m_backend->requests().first().path, kManifestPath);

        const QByteArray out = client.output();
        QVERIFY(out.contains("[Main] QML module loaded, root objects: 1"));
        // A context property the QML misses, or a type error, shows up as a QML warning.
        QVERIFY2(!out.contains("[QML Warning]"), out.constData());
        QVERIFY2(!out.contains("ReferenceError") && !out.contains("TypeError"), out.constData());
        QVERIFY(!out.contains("[Main] Failed to create single-instance server"));
    }

    void secondInstanceWakesTheFirst()
    {
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client first;
        QVERIFY(first.waitForOutput("[Main] Entering event loop"));

        Client second;
        QVERIFY(second.waitForExit());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.output().contains("[Main] Existing app instance found; exiting duplicate"));
        QVERIFY(!second.output().contains("[Main] Creating QML engine"));
        QVERIFY2(!second.output().contains("QAbstractSocket"), second.output().constData());
        QVERIFY2(first.waitForOutput("[Main] Show request from another instance"),
                 first.output().constData());

        // The elevated start does not ask the channel, and does not take it from a running
        // instance.
        Client elevated({ u"--tun-enabled"_s });
        QVERIFY(elevated.waitForOutput("[Main] Entering event loop"));
        QTest::qWait(500); // it retries while the first holds the channel: it must not take it
        QVERIFY(!elevated.output().contains("[Main] Serving the single-instance channel"));
    }

    // The elevated restart serves the channel, so an ordinary start after it wakes it and ends.
    void ordinaryStartWakesTheElevatedOne()
    {
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client elevated({ u"--tun-enabled"_s });
        QVERIFY2(elevated.waitForOutput("[Main] Serving the single-instance channel"),
                 elevated.output().constData());
        QVERIFY(elevated.waitForOutput("[Main] Entering event loop"));

        Client ordinary;
        QVERIFY(ordinary.waitForExit());
        QCOMPARE(ordinary.exitCode(), 0);
        QVERIFY(ordinary.output().contains(
                "[Main] Existing app instance found; exiting duplicate"));
        QVERIFY2(elevated.waitForOutput("[Main] Show request from another instance"),
                 elevated.output().constData());
    }

    // Without a private runtime folder there is no channel by which a second start finds the
    // first: the start says so and ends instead of running a second copy on the same files.
    // Here no XDG_RUNTIME_DIR, and a temporary folder in which none can be made.
    void startWithoutTheGuardSaysSoAndEnds()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString notAFolder = scratch.filePath(u"tmp"_s);
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Client client({}, QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                      { { u"XDG_RUNTIME_DIR"_s, QString() }, { u"TMPDIR"_s, notAFolder } });
        QVERIFY(client.waitForExit());
        QCOMPARE(client.exitCode(), 1);
        QVERIFY2(client.output().contains("[Main] Cannot take the single-instance guard"),
                 client.output().constData());
        QVERIFY(!client.output().contains("[Main] Creating QML engine"));
    }

    // What stands at the single-instance channel's name and is not the client's (a file, a link,
    // a pipe, a folder, another user's socket) stays exactly as it is, and the client starts: the
    // channel is served at a name beside it, where a second start finds the first, and the log
    // says what stands where. Where something stands at that name too, the client still starts,
    // and the window says what stands there and that a second start may open a second window,
    // which it does.
    void whatIsNotTheClientsAtTheChannelStays_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("beside");
        QTest::addColumn<QString>("said");
        for (const char *what : { "a file", "a link", "a pipe", "a folder" })
            QTest::addRow("%s", what)
                    << QString::fromLatin1(what) << QString() << QString::fromLatin1(what);
        QTest::addRow("another user's socket")
                << u"another user's socket"_s << QString() << u"a socket of another user ("_s;
        QTest::addRow("a file, and a folder beside it")
                << u"a file"_s << u"a folder"_s << u"a file"_s;
        QTest::addRow("a link, and a pipe beside it") << u"a link"_s << u"a pipe"_s << u"a link"_s;
    }

    void whatIsNotTheClientsAtTheChannelStays()
    {
        QFETCH(QString, what);
        QFETCH(QString, beside);
        QFETCH(QString, said);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString name = channelPath();
        const QString besideName = name + u"-2"_s;
        const auto removeThem = qScopeGuard([&] {
            removeThere(name);
            removeThere(besideName);
        });
        // An earlier start's socket may still stand there.
        removeThere(name);
        removeThere(besideName);
        if (const QString refused = putThere(what, name, scratch.path()); !refused.isEmpty()) {
            QVERIFY2(what == u"another user's socket"_s, qPrintable(refused));
            QSKIP(qPrintable(refused));
        }
        if (!beside.isEmpty())
            QVERIFY(putThere(beside, besideName, scratch.path()).isEmpty());
        if (what == u"a link"_s)
            said += u" to "_s + scratch.path() + u"/kept-notes"_s;
        const QString before = standing(name);
        const QString besideBefore = standing(besideName);
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client first(
                    {}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                    { { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_SIGN_OUT_DRIVER) },
                      { u"APPCLIENT_TEST_ELEVATED"_s, u"0"_s } });
            QVERIFY2(first.waitForOutput("[Main] Entering event loop"), first.output().constData());
            QVERIFY2(!first.output().contains("private runtime folder"),
                     first.output().constData());
            Client second;
            if (beside.isEmpty()) {
                const QString told = u"[Main] "_s + name + u" is "_s + said;
                QVERIFY2(first.output().contains(told.toUtf8()), first.output().constData());
                const QString served = u" (not the app's, left as it is): the single-instance "
                                       "channel is served at "_s
                        + besideName + u" instead"_s;
                QVERIFY2(first.output().contains(served.toUtf8()), first.output().constData());
                QVERIFY2(logText().contains(told) && logText().contains(served),
                         qPrintable(logText()));
                // A second start finds the first beside the name.
                QVERIFY(second.waitForExit());
                QCOMPARE(second.exitCode(), 0);
                QVERIFY2(second.output().contains(
                                 "[Main] Existing app instance found; exiting duplicate"),
                         second.output().constData());
                QVERIFY2(first.waitForOutput("[Main] Show request from another instance"),
                         first.output().constData());
            } else {
                // The window says what stands there and what it costs, and a second start opens a
                // second window.
                const QString told = u"[Sign-out driver] notice: A second start of the app finds "
                                     "this window through "_s
                        + name + u", which could not be made: "_s + name + u" is "_s + said
                        + u"; "_s + besideName + u" is "_s + beside
                        + u" (not the app's, left as it is). Nothing there was changed. Until it "
                          "can be made, a second start may open a second window."_s;
                QVERIFY2(first.waitForOutput(told.toUtf8(), 60000), first.output().constData());
                QVERIFY2(logText().contains(u"[Main] Failed to create single-instance server: "_s
                                            + name + u" is "_s + said),
                         qPrintable(logText()));
                QVERIFY2(second.waitForOutput("[Main] Entering event loop"),
                         second.output().constData());
            }
        }
        QCOMPARE(standing(name), before);
        // Beside it, a name of the client's own where the channel was served.
        if (!beside.isEmpty())
            QCOMPARE(standing(besideName), besideBefore);
    }

    void noRootObjectEndsWithMinusOne()
    {
        Client client({}, QStringLiteral(APPCLIENT_NOROOT_EXECUTABLE));
        QVERIFY(client.waitForExit());
        QCOMPARE(client.exitCode(), 255); // -1 as the process exit status
        QVERIFY(client.output().contains("[Main] No root objects created - QML failed to load"));
        QVERIFY(!client.output().contains("[Main] Entering event loop"));
    }

    void sessionStartsOnlyAfterTheGateOpens()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s);
        auto settings = openAppSettings();
        settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
        settings->setValue(u"Auth/tokenExpiresAt"_s, QDateTime::currentSecsSinceEpoch() + 86400);
        settings->sync();

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")).held());
        m_backend->on("GET", kAnnouncementsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));
        Client client;
        QVERIFY(m_backend->waitForHeld(1, 20000));
        QTest::qWait(500);
        QCOMPARE(backendCallsBeyondTheManifest(), 0); // nothing while the gate is shut

        // The restored session fetches the popup announcements and the subscriptions with the
        // saved token, once each.
        m_backend->releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requests("GET", kAnnouncementsPath).size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requests("GET", kSubscriptionsPath).size(), 1, 20000);
        QTest::qWait(500);
        for (const QString &path : { kAnnouncementsPath, kSubscriptionsPath }) {
            const auto fetches = m_backend->requests("GET", path);
            QCOMPARE(fetches.size(), 1);
            QCOMPARE(fetches.first().header("Authorization"), QByteArray("saved-token"));
        }
        QCOMPARE(backendCallsBeyondTheManifest(), 2);
        openAppSettings()->clear();
    }

    void tooOldVersionKeepsTheSessionClosed()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s);
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("9.0")));
        Client client;
        QVERIFY(client.waitForOutput("[Main] Entering event loop"));
        QVERIFY(m_backend->waitForRequests(1));
        QTest::qWait(800);
        QCOMPARE(backendCallsBeyondTheManifest(), 0);
        openAppSettings()->clear();
    }
};

QTEST_GUILESS_MAIN(TestStartupOrder)
#include "tst_startuporder.moc"
