#include "core/privilege.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTest>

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
} // namespace

class TestPrivilege : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        Privilege::Testing::setElevated(std::nullopt);
        Privilege::Testing::setLauncher({});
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

    void fixedAnswers()
    {
        QVERIFY(Privilege::canRequestElevation());
        QVERIFY(!Privilege::usesNativeVpnApi());
        QVERIFY(!Privilege::requiresPasswordInput());
        QCOMPARE(Privilege::getElevationExplanation(),
                 u"TUN mode requires administrator privileges to create a virtual network adapter."
                 "\n\nWindows will ask for your permission to run this app as administrator."_s);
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
