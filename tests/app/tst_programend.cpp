// The end of the real client (a test build whose hosts are this test's loopback fake backend,
// with the demo's driver hook) after it showed the start-up announcement with its pictures, by each
// road a person takes: it ends at once, with status 0, its database closed, and nothing reported
// by the sanitizers of a build that has them. By the roads that do not come back through the
// program's own end (the display gone under it, a decoder past the end's bound, a termination
// signal while the window's thread is stuck) it still ends on its own, without a crash.
#include "appsettings.h"
#include "core/secureStore.h"
#include "fakeBackend.h"
#include "testPictureFiles.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString kManifestPath = u"/gh/halcor1/tolvarine@main/dravelmont.json"_s;
const QString kAnnouncementsPath = u"/v1/public/announcement/list"_s;

// One started client whose output is collected as it arrives.
class Client
{
public:
    Client(const QString &program, const QList<std::pair<QString, QString>> &variables)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyRead, [this] {
            m_output += m_process.readAll();
            if (!m_quitAt.isValid() && m_output.contains("[End driver] quitting"))
                m_quitAt.start();
        });
        m_process.start(program);
    }
    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool waitForOutput(const QByteArray &text, int timeoutMs)
    {
        return QTest::qWaitFor(
                       [&] {
                           return m_output.contains(text)
                                   || m_process.state() == QProcess::NotRunning;
                       },
                       timeoutMs)
                && m_output.contains(text);
    }
    // Waits for the end; false when the client still runs after timeoutMs.
    bool waitForEnd(int timeoutMs)
    {
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; },
                               timeoutMs);
    }
    void terminate()
    {
        m_quitAt.start();
        ::kill(pid_t(m_process.processId()), SIGTERM);
    }
    // The end is counted from now.
    void startClock() { m_quitAt.start(); }
    // The milliseconds from the quit to the end.
    qint64 endedAfter() const { return m_quitAt.isValid() ? m_quitAt.elapsed() : -1; }
    QString howItEnded() const
    {
        return m_process.exitStatus() == QProcess::CrashExit
                ? u"crashed"_s
                : u"ended with status %1"_s.arg(m_process.exitCode());
    }
    bool endedWell() const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QByteArray output() const { return m_output; }
    // The process id of the copy an elevated restart started, or 0.
    pid_t nextCopy() const
    {
        static const QByteArray said = "[Demo] Started the elevated copy: ";
        const qsizetype at = m_output.indexOf(said);
        if (at < 0)
            return 0;
        const qsizetype from = at + said.size();
        return pid_t(
                m_output.mid(from, m_output.indexOf('\n', from) - from).trimmed().toLongLong());
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QElapsedTimer m_quitAt;
};

// A saved sign-in as a signed-in client leaves it: the next start restores the session.
bool saveSignIn()
{
    bool saved = SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s)
            && SecureStore::writeSecret(u"Auth/password"_s, u"saved-password"_s);
    auto settings = openAppSettings();
    settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
    settings->setValue(u"Auth/tokenExpiresAt"_s, QDateTime::currentSecsSinceEpoch() + 86400);
    return saveAppSettings(*settings) && saved;
}

// The folder of the client's database.
QDir databaseFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/db"_s);
}

// An X server of the test's own, ended by kill() as a display goes away under its programs.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        m_server.setProgram(u"Xvfb"_s);
        m_server.setArguments({ u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s,
                                u"0"_s, u"1280x1024x24"_s });
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
    }
    ~OwnDisplay() { kill(); }

    // ":N" once the server listens, else empty.
    QString name()
    {
        if (m_name.isEmpty()
            && QTest::qWaitFor(
                    [&] {
                        return m_server.canReadLine() || m_server.state() == QProcess::NotRunning;
                    },
                    30000)
            && m_server.canReadLine())
            m_name = u":"_s + QString::fromLatin1(m_server.readLine().trimmed());
        return m_name;
    }
    void kill()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();
        m_server.waitForFinished(10000);
    }

private:
    QProcess m_server;
    QString m_name;
};

QString picture(const QByteArray &mimeType, const QByteArray &bytes)
{
    return u"<img src=\""_s + TestPictures::dataUrl(mimeType, bytes) + u"\">"_s;
}

// The start-up announcement: two small pictures, decoded at once; or a large photo as a 16-bit
// interlaced PNG, whose decoding takes a while, before small ones.
QString announcementBody(bool slow)
{
    QString body = u"<p>News</p>"_s;
    if (slow)
        body += picture("image/png",
                        TestPictures::interlacedPng16(TestPictures::gradient({ 2048, 2048 })));
    for (int i = 0; i < 2; ++i)
        body += picture("image/png", TestPictures::png({ 120, 60 }));
    return body;
}
} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

    FakeBackend *m_backend = nullptr;

    void serveAnnouncement(bool slow, bool held = false)
    {
        m_backend->on(
                "GET", kManifestPath,
                FakeBackend::Reply::text(
                        "{\"min_version\":\"1.0\",\"update_url\":\"https://dravelmont.net\"}"));
        const QJsonObject item{ { u"id"_s, 1 },
                                { u"title"_s, u"News"_s },
                                { u"content"_s, announcementBody(slow) },
                                { u"show"_s, true },
                                { u"pinned"_s, false },
                                { u"popup"_s, true },
                                { u"created_at"_s, 1000 },
                                { u"updated_at"_s, 1000 } };
        FakeBackend::Reply reply = FakeBackend::success(
                QJsonObject{ { u"total"_s, 1 }, { u"announcements"_s, QJsonArray{ item } } });
        m_backend->on("GET", kAnnouncementsPath, held ? reply.held() : reply);
    }

    // The database's companion files (its write-ahead log, its shared memory, its journal) that
    // stay beside it.
    static QStringList companionsLeft()
    {
        return databaseFolder().entryList({ u"app.db-*"_s }, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        // Secrets written here must be readable by the client: same data folder, same key.
        QCoreApplication::setOrganizationName(u"dravelmont"_s);
        QCoreApplication::setApplicationName(u"dravelmont"_s);
        m_backend = new FakeBackend(-1, this);
        QVERIFY(m_backend->isListening());
    }

    void endsAtOnceByEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("decoding");
        for (const char *road : { "tray", "close", "restart", "signal" }) {
            QTest::addRow("%s, the pictures shown", road) << QString::fromLatin1(road) << false;
            QTest::addRow("%s, a picture decoding", road) << QString::fromLatin1(road) << true;
        }
    }

    void endsAtOnceByEveryRoad()
    {
        QFETCH(QString, road);
        QFETCH(bool, decoding);
        QVERIFY(saveSignIn());
        serveAnnouncement(decoding);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString nextCopyLog = scratch.filePath(u"next-copy.log"_s);
        Client client(QStringLiteral(APPCLIENT_END_EXECUTABLE),
                      { { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_END_DRIVER) },
                        { u"APPCLIENT_END_ROAD"_s, road },
                        { u"APPCLIENT_END_WHEN"_s, decoding ? u"decoding"_s : u"shown"_s },
                        { u"APPCLIENT_TEST_ELEVATED"_s, u"0"_s },
                        { u"APPCLIENT_DEMO_TRAY"_s, u"1"_s },
                        { u"APPCLIENT_DEMO_ELEVATED_RESTART_LOG"_s, nextCopyLog } });
        // The next copy an elevated restart started ends with the row, however the row ends.
        const auto endNextCopy = qScopeGuard([&client] {
            if (const pid_t next = client.nextCopy(); next > 0 && ::kill(next, SIGTERM) == 0)
                (void)QTest::qWaitFor([next] { return ::kill(next, 0) != 0; }, 30000);
        });
        QVERIFY2(client.waitForOutput("[End driver] quitting by " + road.toLatin1(), 60000),
                 client.output().constData());
        if (road == u"signal"_s)
            client.terminate();
        QVERIFY2(client.waitForEnd(30000),
                 qPrintable(u"still running %1 ms after the quit: "_s.arg(client.endedAfter())
                            + QString::fromUtf8(client.output())));
        qInfo("%s: ended %lld ms after the quit", QTest::currentDataTag(), client.endedAfter());
        const QByteArray output = client.output();
        QVERIFY2(client.endedWell(),
                 qPrintable(client.howItEnded() + u": "_s + QString::fromUtf8(output)));
        QVERIFY2(output.contains("[End driver] quitting by " + road.toLatin1()
                                 + (decoding ? ", a picture decoding" : ", the pictures shown")),
                 output.constData());
        for (const char *report : { "AddressSanitizer", "LeakSanitizer", "runtime error:" })
            QVERIFY2(!output.contains(report), output.constData());

        if (road == u"restart"_s) {
            // The next copy takes the single-instance channel once this one let it go; it ends
            // as cleanly by a termination signal.
            QFile log(nextCopyLog);
            const auto logged = [&log](const QByteArray &text) {
                log.open(QIODevice::ReadOnly);
                const bool found = log.readAll().contains(text);
                log.close();
                return found;
            };
            QTRY_VERIFY_WITH_TIMEOUT(logged("[Main] Serving the single-instance channel"), 30000);
            const pid_t next = client.nextCopy();
            QVERIFY(next > 0);
            QCOMPARE(::kill(next, SIGTERM), 0);
            QTRY_VERIFY_WITH_TIMEOUT(::kill(next, 0) != 0, 30000);
            const auto logText = [&log] {
                log.open(QIODevice::ReadOnly);
                const QByteArray text = log.readAll();
                log.close();
                return text;
            };
            QVERIFY2(logged("[Main] Ended"), logText().constData());
            QVERIFY2(!logged("AddressSanitizer") && !logged("runtime error:"),
                     logText().constData());
        }
        // The database closed: nothing beside it.
        QVERIFY(databaseFolder().exists(u"app.db"_s));
        QCOMPARE(companionsLeft(), QStringList());
    }

    // Roads that do not come through the program's own end: the display ended under the client
    // at a moment ("start": while the window is made; "shown": idle, the pictures drawn;
    // "decoding": a picture still decoded; "request": a request in flight), a decoder that
    // ignores its stop past the end's bound, a termination signal while the window's thread is
    // blocked. The client ends on its own with the status each road asks for, saying why, never
    // by a crash nor after a worker met what the end destroyed.
    void endsOnItsOwnByEveryOtherRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("said");
        for (const char *moment : { "start", "shown", "decoding", "request" })
            QTest::addRow("display lost, %s", moment) << u"display"_s << QString::fromLatin1(moment)
                                                      << 1 << QByteArray("[Main] Leaving:");
        QTest::addRow("a decode that ignores its stop")
                << u"tray"_s << u"stuck"_s << 0 << QByteArray("[Main] Ended");
        QTest::addRow("SIGTERM, the window's thread blocked")
                << u"blocked"_s << u"shown"_s << 128 + SIGTERM
                << QByteArray("[Main] A termination signal was not taken in time");
    }

    void endsOnItsOwnByEveryOtherRoad()
    {
        QFETCH(QString, road);
        QFETCH(QString, moment);
        QFETCH(int, status);
        QFETCH(QByteArray, said);
        QVERIFY(saveSignIn());
        serveAnnouncement(moment == u"decoding"_s || moment == u"stuck"_s, moment == u"request"_s);
        const auto releaseHeld = qScopeGuard([this] { m_backend->releaseHeld(); });
        QList<std::pair<QString, QString>> variables{
            { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_END_DRIVER) },
            { u"APPCLIENT_END_ROAD"_s, road },
            { u"APPCLIENT_END_WHEN"_s,
              moment == u"decoding"_s || moment == u"stuck"_s ? u"decoding"_s : u"shown"_s },
            { u"APPCLIENT_TEST_ELEVATED"_s, u"0"_s },
            { u"APPCLIENT_DEMO_TRAY"_s, u"1"_s }
        };
        if (moment == u"stuck"_s)
            variables.append({ u"APPCLIENT_END_DECODE"_s, u"stuck"_s });
        std::unique_ptr<OwnDisplay> display;
        if (road == u"display"_s) {
            display = std::make_unique<OwnDisplay>();
            const QString name = display->name();
            if (name.isEmpty())
                QSKIP("no X server (Xvfb) to end under the client");
            variables.append({ u"QT_QPA_PLATFORM"_s, u"xcb"_s });
            variables.append({ u"DISPLAY"_s, name });
        }
        Client client(QStringLiteral(APPCLIENT_END_EXECUTABLE), variables);
        if (moment == u"start"_s) {
            QVERIFY2(client.waitForOutput("[Main] Creating QML engine", 60000),
                     client.output().constData());
        } else if (moment == u"request"_s) {
            QVERIFY2(m_backend->waitForHeld(1, 60000), client.output().constData());
        } else {
            QVERIFY2(client.waitForOutput("[End driver] quitting by " + road.toLatin1(), 60000),
                     client.output().constData());
        }
        if (display) {
            client.startClock();
            display->kill();
        } else if (road == u"blocked"_s) {
            client.terminate();
        }
        QVERIFY2(client.waitForEnd(60000),
                 qPrintable(u"still running %1 ms after the quit: "_s.arg(client.endedAfter())
                            + QString::fromUtf8(client.output())));
        qInfo("%s: %s %lld ms after the quit", QTest::currentDataTag(),
              qPrintable(client.howItEnded()), client.endedAfter());
        const QByteArray output = client.output();
        QVERIFY2(client.howItEnded() == u"ended with status %1"_s.arg(status),
                 qPrintable(client.howItEnded() + u": "_s + QString::fromUtf8(output)));
        QVERIFY2(output.contains(said), output.constData());
        QVERIFY2(!output.contains("[Demo] A picture's decoding went on after the application"),
                 output.constData());
        for (const char *report : { "AddressSanitizer", "LeakSanitizer", "runtime error:" })
            QVERIFY2(!output.contains(report), output.constData());
        // Where the window's thread took the last steps, the database was closed.
        if (output.contains("[Main] Ended"))
            QCOMPARE(companionsLeft(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
