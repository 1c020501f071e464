#include "core/linkOpener.h"
#include "core/programEnvironment.h"
#include "programRecorder.h"
#include "testsupport.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Route = LinkOpener::Route;

namespace {
constexpr char kOpenAsStarted[] = "--open-as-started";

// The client as the user started it: the window's settings set first thing, as main does, then
// a link opened through xdg-open ("xdg-open", what this machine has) or Qt's own way ("qt"). It
// prints the window's settings as it keeps them.
int openAsStarted(int argc, char **argv)
{
    ProgramEnvironment::setWindowSettings();
    QGuiApplication app(argc, argv);
    if (qstrcmp(argv[2], "qt") == 0)
        LinkOpener_Testing::setDesktop([] { return LinkOpener::Desktop(); });
    LinkOpener *opener = LinkOpener::getInstance();
    if (!opener->open(u"https://pay.example/checkout?id=9"_s))
        return 2;
    // xdg-open is waited for; what Qt starts runs on by itself.
    if (!QTest::qWaitFor([opener] { return opener->findChildren<QProcess *>().isEmpty(); }, 20000))
        return 3;
    QTextStream out(stdout);
    for (const char *name : ProgramRecorder::WindowSettings)
        out << name << '=' << qEnvironmentVariable(name) << '\n';
    return 0;
}
} // namespace

// Stands in for the system browser behind Qt's own way.
class Recorder : public QObject
{
    Q_OBJECT

public:
    QStringList urls;

public slots:
    void openUrl(const QUrl &url) { urls.append(url.toString()); }
};

class TestLinkOpener : public QObject
{
    Q_OBJECT

private:
    Recorder m_recorder;

private slots:
    void initTestCase()
    {
        for (const char *scheme :
             { "http", "https", "mailto", "file", "javascript", "data", "ftp" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_recorder, "openUrl");
    }

    void init()
    {
        m_recorder.urls.clear();
        qunsetenv("APPCLIENT_HOST_OPENER");
        // The desktop's portal never takes part here; the pipe only where a test names one.
        LinkOpener_Testing::setDesktop([] {
            LinkOpener::Desktop desktop;
            const QString pipe = qEnvironmentVariable("APPCLIENT_HOST_OPENER");
            if (!pipe.isEmpty())
                desktop.hostOpener = pipe;
            return desktop;
        });
    }

    void routes_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QString>("hostOpener");
        QTest::addColumn<bool>("platform");
        QTest::addColumn<QList<Route>>("expected");
        QTest::addRow("bare host") << false << QString() << true << QList{ Route::Platform };
        QTest::addRow("portal first") << true << u"/tmp/p"_s << true
                                      << QList{ Route::Portal, Route::HostOpener, Route::Platform };
        QTest::addRow("build root with a host opener")
                << false << u"/tmp/p"_s << true << QList{ Route::HostOpener, Route::Platform };
        QTest::addRow("nothing at all") << false << QString() << false << QList<Route>();
    }

    void routes()
    {
        QFETCH(bool, portal);
        QFETCH(QString, hostOpener);
        QFETCH(bool, platform);
        QFETCH(QList<Route>, expected);
        QCOMPARE(LinkOpener::routes({ portal, hostOpener, platform }), expected);
    }

    void onlyWebAddressesAreHandedOn_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::addRow("https") << u"https://pay.example/checkout?id=1"_s << true;
        QTest::addRow("http, spaces around") << u"  http://example.com/a  "_s << true;
        QTest::addRow("mail address") << u"mailto:support@example.com?subject=Help"_s << true;
        QTest::addRow("mailto without an address") << u"mailto:"_s << false;
        QTest::addRow("mailto with a host") << u"mailto://example.com/x"_s << false;
        QTest::addRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::addRow("file") << u"file:///etc/passwd"_s << false;
        QTest::addRow("data") << u"data:text/html,hi"_s << false;
        QTest::addRow("ftp") << u"ftp://example.com/x"_s << false;
        QTest::addRow("no host") << u"https:///path"_s << false;
        QTest::addRow("empty") << QString() << false;
    }

    void onlyWebAddressesAreHandedOn()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        if (!opened)
            QTest::ignoreMessage(
                    QtWarningMsg,
                    "[LinkOpener] Refused to open an address that is not a web address");
        QCOMPARE(LinkOpener::getInstance()->open(url), opened);
        QCOMPARE(m_recorder.urls.size(), opened ? 1 : 0);
    }

    void nothingToOpenWithIsReported()
    {
        LinkOpener_Testing::setDesktop([] {
            LinkOpener::Desktop desktop;
            desktop.platform = false;
            return desktop;
        });
        QTest::ignoreMessage(QtWarningMsg,
                             "[LinkOpener] Nothing on this computer could open the link");
        QVERIFY(!LinkOpener::getInstance()->open(u"https://example.com/"_s));
        QVERIFY(m_recorder.urls.isEmpty());
    }

    // xdg-open on PATH takes the link; its exit status decides whether the link counts as
    // opened: a failure (no browser set up, the opener killed) is reported afterwards.
    void xdgOpenExitStatusDecides_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("fails");
        QTest::addRow("opened") << u"exit 0"_s << false;
        QTest::addRow("no browser set up") << u"exit 3"_s << true;
        QTest::addRow("opener killed") << u"kill -9 $$"_s << true;
    }

    void xdgOpenExitStatusDecides()
    {
        QFETCH(QString, ending);
        QFETCH(bool, fails);
        QTemporaryDir bin;
        const QString opened = bin.filePath(u"opened"_s);
        QFile script(bin.filePath(u"xdg-open"_s));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
                u"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n%2\n"_s.arg(opened, ending).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        LinkOpener_Testing::setDesktop({}); // what this machine has: no bus, xdg-open on PATH
        LinkOpener *opener = LinkOpener::getInstance();
        QSignalSpy failed(opener, &LinkOpener::failed);

        const QString link = u" https://pay.example/checkout?id=7 "_s;
        if (fails)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"^\\[LinkOpener\\] xdg-open did not open"_s));
        const bool handed = opener->open(link);
        qputenv("PATH", path);
        QVERIFY(handed);
        QTRY_VERIFY(opener->findChildren<QProcess *>().isEmpty());
        QFile record(opened);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll(), QByteArray("https://pay.example/checkout?id=7\n"));
        QCOMPARE(failed.size(), fails ? 1 : 0);
        if (fails)
            QCOMPARE(failed.first().first().toString(), link.trimmed());
        QVERIFY(m_recorder.urls.isEmpty());
    }

    // What the client starts to open a link gets the environment the user started the client
    // with: the platform settings of the client's own window (its style, its frame timing, its
    // way to the X server) are the user's again there, or absent where the user had none, and
    // so never reach the browser or the mail program either.
    void programsGetTheUsersEnvironment_data()
    {
        ProgramRecorder::addRows({ u"xdg-open"_s, u"qt"_s });
    }

    void programsGetTheUsersEnvironment()
    {
        QFETCH(QString, route);
        QFETCH(ProgramRecorder::Variables, user);
        QTemporaryDir bin;
        const QString record = bin.filePath(u"environment"_s);
        QVERIFY(ProgramRecorder::write(bin.filePath(u"xdg-open"_s), record));
        QProcessEnvironment environment = ProgramRecorder::userEnvironment(user);
        environment.insert(u"PATH"_s, bin.path() + u':' + environment.value(u"PATH"_s));
        // Qt's own way opens links on a platform that has it (offscreen has none): the VNC one,
        // on a free port.
        if (route == u"qt"_s) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            const quint16 port = probe.serverPort();
            probe.close();
            environment.insert(u"QT_QPA_PLATFORM"_s, u"vnc:size=200x200:port=%1"_s.arg(port));
        }

        const auto client = ProgramRecorder::runClient(
                { QString::fromLatin1(kOpenAsStarted), route }, environment);
        QVERIFY2(client.succeeded, client.errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        const ProgramRecorder::Variables opener = ProgramRecorder::recorded(record);
        QCOMPARE(opener.value(u"PATH"_s), environment.value(u"PATH"_s));
        const QString differing = ProgramRecorder::differingSetting(opener, user);
        QVERIFY2(differing.isEmpty(), qPrintable(differing));
        // The window keeps its own: the Basic style always, the other two where the user set
        // none.
        const auto window = ProgramRecorder::variables(client.output);
        QCOMPARE(window.value(u"QT_QUICK_CONTROLS_STYLE"_s), u"Basic"_s);
        QCOMPARE(window.value(u"QT_QPA_UPDATE_IDLE_TIME"_s),
                 user.value(u"QT_QPA_UPDATE_IDLE_TIME"_s, u"0"_s));
        QCOMPARE(window.value(u"QT_XCB_NO_MITSHM"_s), user.value(u"QT_XCB_NO_MITSHM"_s, u"1"_s));
    }

    // The host's side reads the pipe; a pipe nobody reads is passed over for Qt's own way.
    void hostOpenerGetsTheLink_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::addRow("host side reading") << true;
        QTest::addRow("nobody reading") << false;
    }

    void hostOpenerGetsTheLink()
    {
        QFETCH(bool, reader);
        QTemporaryDir dir;
        const QByteArray pipe = QFile::encodeName(dir.filePath(u"links"_s));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        const int fd = reader ? ::open(pipe.constData(), O_RDONLY | O_NONBLOCK) : -1;
        qputenv("APPCLIENT_HOST_OPENER", pipe);

        const QString link = u"https://127.0.0.1:21090/demo/pay?order=A1&sig=x%20y"_s;
        QVERIFY(LinkOpener::getInstance()->open(link));
        if (reader) {
            char buffer[256] = {};
            const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
            ::close(fd);
            QCOMPARE(QByteArray(buffer, int(n)), link.toUtf8() + '\n');
            QVERIFY(m_recorder.urls.isEmpty());
        } else {
            QCOMPARE(m_recorder.urls, QStringList{ QUrl(link).toString() });
        }
    }

    // The host's side answers each link with xdg-open's exit status; a failed open is reported
    // with the text it was asked with, so the window shows the link to copy.
    void hostOpenerStatusIsReported()
    {
        LinkOpener_Testing::setDesktop({});
        QTemporaryDir dir;
        const QByteArray links = QFile::encodeName(dir.filePath(u"links"_s));
        const QByteArray status = QFile::encodeName(dir.filePath(u"status"_s));
        QCOMPARE(::mkfifo(links.constData(), 0600), 0);
        QCOMPARE(::mkfifo(status.constData(), 0600), 0);
        // The host's side: reads the links, holds the status pipe open as its writer.
        const int reader = ::open(links.constData(), O_RDONLY | O_NONBLOCK);
        const int writer = ::open(status.constData(), O_RDWR);
        QVERIFY(reader >= 0 && writer >= 0);
        qputenv("APPCLIENT_HOST_OPENER", links);

        QSignalSpy failed(LinkOpener::getInstance(), &LinkOpener::failed);
        const QString opened = u"https://127.0.0.1:21090/demo/pay?order=A1"_s;
        const QString refused = u" mailto:help@example.org "_s;
        QVERIFY(LinkOpener::getInstance()->open(opened));
        QVERIFY(LinkOpener::getInstance()->open(refused));
        char buffer[512] = {};
        const ssize_t n = ::read(reader, buffer, sizeof buffer - 1);
        QCOMPARE(QByteArray(buffer, int(n)), opened.toUtf8() + "\nmailto:help@example.org\n");

        // Success for the first, a failure for the second, written in two pieces.
        const QByteArray answer = "0 " + opened.toUtf8() + "\n3 mailto:help@exa";
        QCOMPARE(::write(writer, answer.constData(), size_t(answer.size())), answer.size());
        QCOMPARE(::write(writer, "mple.org\n", 9), 9);
        QVERIFY(failed.wait());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), refused.trimmed());
        ::close(reader);
        ::close(writer);
    }

    // Only the user's own pipe is written to: a plain file at that path is left alone.
    void hostOpenerMustBeAPipe()
    {
        LinkOpener_Testing::setDesktop({});
        QTemporaryDir dir;
        const QString path = dir.filePath(u"links"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("APPCLIENT_HOST_OPENER", QFile::encodeName(path));
        QVERIFY(LinkOpener::currentDesktop().hostOpener.isEmpty());
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"pipe"_s)).constData(), 0600), 0);
        qputenv("APPCLIENT_HOST_OPENER", QFile::encodeName(dir.filePath(u"pipe"_s)));
        QCOMPARE(LinkOpener::currentDesktop().hostOpener, dir.filePath(u"pipe"_s));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::mainWithChild<TestLinkOpener, QGuiApplication>(argc, argv, kOpenAsStarted,
                                                                       openAsStarted);
}

#include "tst_linkopener.moc"
