#include "core/privilege.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTest>

#include <functional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// How the Windows C runtime splits a command line (arguments only, no program name).
QStringList parseWindowsCommandLine(const QString &line)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == u'\\') {
            qsizetype run = 0;
            while (i < line.size() && line.at(i) == u'\\') {
                ++run;
                ++i;
            }
            if (i < line.size() && line.at(i) == u'"') {
                current += QString(run / 2, u'\\');
                if (run % 2) {
                    current += u'"';
                    ++i;
                }
            } else {
                current += QString(run, u'\\');
            }
        } else if (c == u'"') {
            if (inQuotes && i + 1 < line.size() && line.at(i + 1) == u'"') {
                current += u'"';
                i += 2;
            } else {
                inQuotes = !inQuotes;
                ++i;
            }
        } else {
            current += c;
            ++i;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// Counts the requests to quit the event loop.
class QuitWatcher : public QObject
{
public:
    QuitWatcher() { qApp->installEventFilter(this); }
    int quits = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit)
            ++quits;
        return false;
    }
};

enum class Entry { Restart, Request, RequestWithPassword };

// Runs step inside the event loop, as the page's click does; returns the quits it asked for.
int quitsDuring(const std::function<void()> &step)
{
    QuitWatcher watcher;
    QTimer::singleShot(0, [&] {
        step();
        QCoreApplication::exit();
    });
    QCoreApplication::exec();
    return watcher.quits;
}
} // namespace

class TestPrivilege : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        Privilege::Testing::setElevated(std::nullopt);
        Privilege::Testing::setLauncher({});
        Privilege::Testing::setMachine(std::nullopt);
        Privilege::Testing::setPasswordLauncher({});
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::addRow("plain") << u"plain"_s << u"plain"_s;
        QTest::addRow("switch") << u"--tun-enabled"_s << u"--tun-enabled"_s;
        QTest::addRow("non-ASCII") << u"ünïcode-日本"_s << u"ünïcode-日本"_s;
        QTest::addRow("backslashes without quote") << u"C:\\dir\\"_s << u"C:\\dir\\"_s;
        QTest::addRow("empty") << QString() << u"\"\""_s;
        QTest::addRow("space") << u"two words"_s << u"\"two words\""_s;
        QTest::addRow("tab") << u"tab\there"_s << u"\"tab\there\""_s;
        QTest::addRow("line feed") << u"line\nfeed"_s << u"\"line\nfeed\""_s;
        QTest::addRow("vertical tab") << u"v\vtab"_s << u"\"v\vtab\""_s;
        QTest::addRow("quote") << u"a\"b"_s << u"\"a\\\"b\""_s;
        QTest::addRow("quoted words") << u"say \"hi\""_s << u"\"say \\\"hi\\\"\""_s;
        QTest::addRow("backslash before quote") << u"a\\\"b"_s << u"\"a\\\\\\\"b\""_s;
        QTest::addRow("backslash inside") << u"x \\y"_s << u"\"x \\y\""_s;
        QTest::addRow("trailing backslash") << u"C:\\my dir\\"_s << u"\"C:\\my dir\\\\\""_s;
        QTest::addRow("trailing backslashes") << u"a b\\\\"_s << u"\"a b\\\\\\\\\""_s;
    }

    void quoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(Privilege::quoteWindowsArgument(argument), quoted);
    }

    void commandLineReadsBack_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("none") << QStringList();
        QTest::addRow("plain and spaced")
                << QStringList{ u"--flag"_s, u"two words"_s, u"--tun-enabled"_s };
        QTest::addRow("empty in the middle") << QStringList{ u"a"_s, QString(), u"b"_s };
        QTest::addRow("quotes and backslashes")
                << QStringList{ u"\"\""_s, u"\\\""_s, u"end\\"_s, u"sp ace\\"_s,
                                u"\\\\server\\share"_s };
        QTest::addRow("whitespace kinds") << QStringList{ u"\t"_s, u" "_s, u"a\nb"_s, u"a\vb"_s };
        QTest::addRow("switch twice") << QStringList{ u"--tun-enabled"_s, u"--tun-enabled"_s };
    }

    void commandLineReadsBack()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(parseWindowsCommandLine(Privilege::windowsCommandLine(arguments)), arguments);
    }

    void commandLineSeparatesWithOneSpace()
    {
        QCOMPARE(Privilege::windowsCommandLine({ u"a b"_s, u"c"_s, QString() }),
                 u"\"a b\" c \"\""_s);
    }

    void elevationStateFollowsTheSeam()
    {
        Privilege::Testing::setElevated(false);
        QVERIFY(!Privilege::hasElevatedPrivileges());
        Privilege::Testing::setElevated(true);
        QVERIFY(Privilege::hasElevatedPrivileges());
        Privilege::Testing::setElevated(std::nullopt);
        QCOMPARE(Privilege::hasElevatedPrivileges(), ::geteuid() == 0);
    }

    // How this Linux machine grants root decides what the page offers and says; the text
    // never speaks of Windows.
    void routeOfTheMachine_data()
    {
        QTest::addColumn<bool>("pkexec");
        QTest::addColumn<bool>("polkit");
        QTest::addColumn<bool>("sudo");
        QTest::addColumn<Privilege::Route>("route");
        QTest::addColumn<QString>("explains");
        using R = Privilege::Route;
        QTest::addRow("desktop with polkit")
                << true << true << false << R::DesktopPrompt << u"The system will ask"_s;
        QTest::addRow("polkit preferred to sudo")
                << true << true << true << R::DesktopPrompt << u"The system will ask"_s;
        QTest::addRow("pkexec without polkit, sudo")
                << true << false << true << R::Password << u"Enter your password"_s;
        QTest::addRow("sudo only")
                << false << false << true << R::Password << u"Enter your password"_s;
        QTest::addRow("nothing (a build root)")
                << false << false << false << R::None << u"start it as root"_s;
        QTest::addRow("pkexec without polkit")
                << true << false << false << R::None << u"start it as root"_s;
    }

    void routeOfTheMachine()
    {
        QFETCH(bool, pkexec);
        QFETCH(bool, polkit);
        QFETCH(bool, sudo);
        QFETCH(Privilege::Route, route);
        QFETCH(QString, explains);
        Privilege::Testing::setMachine(Privilege::Machine{ pkexec, polkit, sudo });
        QCOMPARE(Privilege::chooseRoute({ pkexec, polkit, sudo }), route);
        QCOMPARE(Privilege::canRequestElevation(), route != Privilege::Route::None);
        QCOMPARE(Privilege::requiresPasswordInput(), route == Privilege::Route::Password);
        QVERIFY(!Privilege::usesNativeVpnApi());
        const QString text = Privilege::getElevationExplanation();
        QVERIFY2(text.contains(explains), qPrintable(text));
        QVERIFY2(text.contains(u"root"_s) && !text.contains(u"Windows"_s), qPrintable(text));
    }

    // Nothing can grant root: nothing starts, the process stays.
    void noRouteStartsNothing()
    {
        Privilege::Testing::setElevated(false);
        Privilege::Testing::setMachine(Privilege::Machine{});
        bool requested = true;
        bool withPassword = true;
        QCOMPARE(quitsDuring([&] {
                     requested = Privilege::requestElevation(u"r"_s);
                     withPassword = Privilege::requestElevationWithPassword(u"r"_s, u"pw"_s);
                 }),
                 0);
        QVERIFY(!requested);
        QVERIFY(!withPassword);
    }

    // The tool comes first, then the display for the window and the program with only the
    // switch: each an argument of its own, never a shell line.
    void elevatedCommand_data()
    {
        QTest::addColumn<Privilege::Route>("route");
        QTest::addColumn<QStringList>("expected");
        const QStringList tail{ u"/usr/bin/env"_s, u"DISPLAY=:0"_s,
                                u"XAUTHORITY=/home/u/x y/.Xauthority"_s, u"/opt/app"_s,
                                u"--tun-enabled"_s };
        QTest::addRow("desktop prompt")
                << Privilege::Route::DesktopPrompt << QStringList{ u"/usr/bin/pkexec"_s } + tail;
        QTest::addRow("password")
                << Privilege::Route::Password
                << QStringList{ u"/usr/bin/sudo"_s, u"-S"_s, u"-k"_s, u"-b"_s, u"-p"_s,
                                QString(),          u"--"_s }
                        + tail;
        QTest::addRow("none") << Privilege::Route::None << QStringList();
    }

    void elevatedCommand()
    {
        QFETCH(Privilege::Route, route);
        QFETCH(QStringList, expected);
        QCOMPARE(Privilege::elevatedCommand(
                         route, u"/opt/app"_s, { u"--tun-enabled"_s },
                         { u"DISPLAY=:0"_s, u"XAUTHORITY=/home/u/x y/.Xauthority"_s }),
                 expected);
    }

    // The password path hands the password to the tool and restarts only when it was taken.
    void passwordPath_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addRow("accepted") << true;
        QTest::addRow("refused") << false;
    }

    void passwordPath()
    {
        QFETCH(bool, accepted);
        Privilege::Testing::setElevated(false);
        Privilege::Testing::setMachine(Privilege::Machine{ false, false, true });
        QStringList seen;
        Privilege::Testing::setPasswordLauncher(
                [&](const QString &program, const QStringList &arguments, const QString &password) {
                    seen = QStringList{ program } + arguments + QStringList{ password };
                    return accepted;
                });
        bool result = !accepted;
        QCOMPARE(quitsDuring([&] {
                     result = Privilege::requestElevationWithPassword(u"r"_s, u"s3cret pw"_s);
                 }),
                 accepted ? 1 : 0);
        QCOMPARE(result, accepted);
        QCOMPARE(seen,
                 (QStringList{ QCoreApplication::applicationFilePath(), u"--tun-enabled"_s,
                               u"s3cret pw"_s }));
    }

    void restart_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<bool>("started");
        QTest::addRow("restart, started") << Entry::Restart << true;
        QTest::addRow("restart, declined") << Entry::Restart << false;
        QTest::addRow("request, started") << Entry::Request << true;
        QTest::addRow("request, declined") << Entry::Request << false;
        QTest::addRow("request with password, started") << Entry::RequestWithPassword << true;
        QTest::addRow("request with password, declined") << Entry::RequestWithPassword << false;
    }

    void restart()
    {
        QFETCH(Entry, entry);
        QFETCH(bool, started);
        // This process carries arguments of its own (see main); none of them is handed on.
        QVERIFY(QCoreApplication::arguments().size() > 2);

        QList<std::pair<QString, QStringList>> launches;
        Privilege::Testing::setLauncher([&](const QString &program, const QStringList &arguments) {
            launches.append({ program, arguments });
            return started;
        });
        QuitWatcher watcher;
        bool result = !started;
        QTimer::singleShot(0, [&] {
            const QString reason = u"Enable TUN mode for VPN connection"_s;
            switch (entry) {
            case Entry::Restart:
                result = Privilege::restartWithElevation(reason);
                break;
            case Entry::Request:
                result = Privilege::requestElevation(reason);
                break;
            case Entry::RequestWithPassword:
                result = Privilege::requestElevationWithPassword(reason, u"pw"_s);
                break;
            }
            QCoreApplication::exit();
        });
        QCoreApplication::exec();

        QCOMPARE(result, started);
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launches.first().first, QCoreApplication::applicationFilePath());
        QCOMPARE(launches.first().second, QStringList{ u"--tun-enabled"_s });
        QCOMPARE(watcher.quits, started ? 1 : 0);
    }
};

int main(int argc, char *argv[])
{
    // The application sees extra arguments, as a client started with Qt options would.
    std::vector<char *> arguments(argv, argv + argc);
    char tunSwitch[] = "--tun-enabled";
    char option[] = "-platformpluginpath";
    char value[] = "/tmp/plugins";
    arguments.insert(arguments.end(), { tunSwitch, option, value });
    int count = int(arguments.size());
    QCoreApplication app(count, arguments.data());
    TestPrivilege test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_privilege.moc"
