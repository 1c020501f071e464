#include "appinfo.h"
#include "core/databaseHandler.h"
#include "fileAccess.h"
#include "core/privilege.h"
#include "core/programEnvironment.h"
#include "core/secureStore.h"
#include "core/singleInstance.h"
#include "log.h"
#include "programRecorder.h"
#include "smallDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <QThreadPool>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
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

using Changes = QList<std::pair<QString, QString>>;

// The user a root copy of the test acts for (nobody: a user every system has).
constexpr uint kUser = 65534;

// An environment of NAME=value entries.
QProcessEnvironment environmentOf(const QStringList &entries)
{
    QProcessEnvironment environment;
    for (const QString &entry : entries)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    return environment;
}

// Root of the machine, not of a user namespace: other users' ids can be taken.
bool rootOfTheMachine()
{
    QFile map(u"/proc/self/uid_map"_s);
    return ::geteuid() == 0 && map.open(QIODevice::ReadOnly)
            && map.readAll().simplified() == "0 0 4294967295";
}

// Whether every thread of this process reads and writes files as uid (the file user's id on
// each task's "Uid:" line): setfsuid holds for the thread that calls it and those it starts.
bool everyThreadActsFor(uint uid)
{
    const QDir tasks(u"/proc/self/task"_s);
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile status(tasks.filePath(id + u"/status"_s));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 5 && fields[0] == "Uid:" && fields[4].toUInt() != uid)
                return false;
        }
    }
    return !ids.isEmpty();
}

// What a root copy started by sudo does at start, in the child process rootCopyKeepsToItsUser
// starts: takes the user's folders, writes the settings, a protected secret, the log, the
// database and the single-instance channel, and checks its folders as the window's start does.
int runAsRootCopy(int argc, char *argv[])
{
    const auto fail = [](const char *what) {
        std::fprintf(stderr, "root copy: %s\n", what);
        return 1;
    };
    if (!Privilege::actForInvokingUser())
        return fail("did not act for the invoking user");
    // A program the copy starts works with root's file rights (an exec takes them back), as a
    // desktop's helpers do (a session bus, a settings service): what it makes is root's, and so
    // would be the user's folders it makes on the way.
    if (std::system("mkdir -p \"$HOME/.config/helper\" \"$HOME/.local/share/helper\" "
                    "\"$HOME/.cache/helper\"")
        != 0)
        return fail("the helper did not run");
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    if (!SecureStore::writeSecret(u"Auth/token"_s, u"root copy"_s))
        return fail("the secret was not saved");
    Logger() << "written by the root copy";
    if (!DatabaseHandler::getInstance()->initializeDatabase())
        return fail("no database");
    const QString channel = SingleInstance::channelName();
    SingleInstanceServer server(channel);
    if (channel.isEmpty() || !server.listen())
        return fail("no single-instance channel");
    if (!FileAccess::check().isEmpty())
        return fail("its own folders were named as unusable");
    if (SecureStore::readSecret(u"Auth/token"_s) != u"root copy"_s)
        return fail("the secret does not read back");
    if (::geteuid() != 0 || !Privilege::hasElevatedPrivileges())
        return fail("root's rights were lost");
    // The threads that touch files: Qt's pool (the database's checkpoints), one of its own, and
    // the log written from both.
    QThreadPool::globalInstance()->start([] { Logger() << "written from the pool"; });
    DatabaseHandler::getInstance()->checkpointSoon();
    std::unique_ptr<QThread> thread(QThread::create([] { Logger() << "written from a thread"; }));
    thread->start();
    thread->wait();
    // Done, the pool's threads stay a while for more work, and are seen.
    QThreadPool::globalInstance()->waitForDone();
    if (!everyThreadActsFor(kUser))
        return fail("a thread reads and writes files with root's rights");
    std::printf("%s\n", QFile::encodeName(channel).constData());
    return 0;
}

// The client as the user started it, in the child process elevatedRestartGetsTheUsersEnvironment
// starts: the window's settings set first thing, as main does, then the elevated restart through
// what grants root on the machine ("prompt": pkexec, "password": sudo).
int restartAsStarted(int argc, char *argv[])
{
    ProgramEnvironment::setWindowSettings();
    QCoreApplication app(argc, argv);
    const bool prompt = qgetenv("APPCLIENT_TEST_RESTART_AS_STARTED") == "prompt";
    Privilege::Machine machine;
    machine.pkexec = machine.polkit = prompt;
    machine.sudo = !prompt;
    Privilege::Testing::setMachine(machine);
    const QString reason = u"Enable TUN mode for VPN connection"_s;
    return (prompt ? Privilege::requestElevation(reason)
                   : Privilege::requestElevationWithPassword(reason, u"pw"_s))
            ? 0
            : 1;
}

// Programs put into /usr/bin for this process and the processes it starts (an overlay on a
// small disk, in the mount namespace SmallDisk makes), so that the elevated restart starts them
// as pkexec and sudo. Needs what SmallDisk needs, and overlays; where refused, error() says why.
class ToolsInUsrBin
{
public:
    ToolsInUsrBin(const QString &folder, const QStringList &names, const QString &record)
        : m_disk(folder, 1024 * 1024)
    {
        if (!m_disk.isMounted()) {
            m_error = m_disk.error();
            return;
        }
        const QDir layer(folder);
        if (!layer.mkpath(u"upper"_s) || !layer.mkpath(u"work"_s)) {
            m_error = u"no room for the overlay's folders"_s;
            return;
        }
        for (const QString &name : names) {
            if (!ProgramRecorder::write(layer.filePath(u"upper/"_s + name), record)) {
                m_error = u"%1 not written"_s.arg(name);
                return;
            }
        }
        const QByteArray options
                = "lowerdir=/usr/bin,upperdir=" + QFile::encodeName(layer.filePath(u"upper"_s))
                + ",workdir=" + QFile::encodeName(layer.filePath(u"work"_s));
        // Overlayfs makes its work folder without permission bits and works in it as the one who
        // mounted it: that one needs the right to pass file modes too.
        if (!SmallDiskSetUp::mounting(
                    [&] {
                        return ::mount("overlay", "/usr/bin", "overlay", 0, options.constData())
                                == 0;
                    },
                    CAP_DAC_OVERRIDE)) {
            m_error = u"overlay not mounted: "_s + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~ToolsInUsrBin()
    {
        if (m_mounted)
            SmallDiskSetUp::mounting([] { return ::umount2("/usr/bin", MNT_DETACH) == 0; });
    }
    ToolsInUsrBin(const ToolsInUsrBin &) = delete;
    ToolsInUsrBin &operator=(const ToolsInUsrBin &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    SmallDisk m_disk;
    QString m_error;
    bool m_mounted = false;
};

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

    // pkexec and sudo clear the environment: the elevated copy is handed the display, the
    // locale and the user's own folders.
    void sessionEnvironment()
    {
        const QList<QByteArray> names{ "HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                       "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR",
                                       "DISPLAY" };
        const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
        const auto restore = qScopeGuard([&] {
            for (const QByteArray &name : names) {
                const QString key = QString::fromLatin1(name);
                if (before.contains(key))
                    qputenv(name.constData(), QFile::encodeName(before.value(key)));
                else
                    qunsetenv(name.constData());
            }
        });
        QStringList expected;
        for (const QByteArray &name : names) {
            const QString value = u"/home/ann/my "_s + QString::fromLatin1(name.toLower());
            qputenv(name.constData(), QFile::encodeName(value));
            expected.append(QString::fromLatin1(name) + u'=' + value);
        }
        const QStringList environment = Privilege::sessionEnvironment();
        for (const QString &entry : std::as_const(expected))
            QVERIFY2(environment.contains(entry), qPrintable(entry));
        // A value that would end the line is left out rather than cut.
        qputenv("XDG_STATE_HOME", "/home/ann/a\nDISPLAY=:9");
        QVERIFY(!Privilege::sessionEnvironment().join(u'|').contains(u"XDG_STATE_HOME"_s));
    }

    // Who started a root copy: sudo names the user and the group, pkexec only the user.
    void invokingUser_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("uid"); // -1: none
        QTest::addColumn<int>("gid");
        QTest::addColumn<QString>("home");
        QTest::addRow("sudo") << QStringList{ u"SUDO_UID=4242"_s, u"SUDO_GID=77"_s } << 4242 << 77
                              << QString();
        QTest::addRow("pkexec, known user")
                << QStringList{ u"PKEXEC_UID=65534"_s } << 65534 << 65534 << u"/nonexistent"_s;
        QTest::addRow("pkexec, unknown user: no group")
                << QStringList{ u"PKEXEC_UID=4242"_s } << -1 << 0 << QString();
        QTest::addRow("sudo by root")
                << QStringList{ u"SUDO_UID=0"_s, u"SUDO_GID=0"_s } << -1 << 0 << QString();
        QTest::addRow("not a number") << QStringList{ u"SUDO_UID=ann"_s } << -1 << 0 << QString();
        QTest::addRow("started by nobody") << QStringList() << -1 << 0 << QString();
    }

    void invokingUser()
    {
        QFETCH(QStringList, environment);
        QFETCH(int, uid);
        QFETCH(int, gid);
        QFETCH(QString, home);
        const QProcessEnvironment given = environmentOf(environment);
        const auto user = Privilege::invokingUser(given);
        QCOMPARE(user.has_value(), uid >= 0);
        if (!user)
            return;
        QCOMPARE(user->uid, uint(uid));
        QCOMPARE(user->gid, uint(gid));
        QCOMPARE(user->home, home);
    }

    // The folders a root copy works in: the user's, whether the restart handed them over or
    // sudo left root's home.
    void foldersForUser_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("userRuntime");
        QTest::addColumn<Changes>("changes");
        const QString home = u"/home/ann"_s;
        QTest::addRow("sudo from a terminal: root's home")
                << QStringList{ u"HOME=/root"_s } << u"/run/user/1000"_s
                << Changes{ { u"HOME"_s, home }, { u"XDG_RUNTIME_DIR"_s, u"/run/user/1000"_s } };
        QTest::addRow("pkexec: no home")
                << QStringList() << QString() << Changes{ { u"HOME"_s, home } };
        QTest::addRow("the restart hands the folders over")
                << QStringList{ u"HOME=/home/ann"_s, u"XDG_CONFIG_HOME=/home/ann/dots/config"_s,
                                u"XDG_RUNTIME_DIR=/run/user/1000"_s }
                << u"/run/user/1000"_s << Changes();
        QTest::addRow("root's own XDG folders are dropped")
                << QStringList{ u"HOME=/root/"_s,
                                u"XDG_DATA_HOME=/root/.local/share"_s,
                                u"XDG_CONFIG_HOME=/srv/config"_s,
                                u"XDG_CACHE_HOME=/root"_s,
                                u"XDG_STATE_HOME=/root/../root/state"_s,
                                u"XDG_RUNTIME_DIR=/run/user/0"_s }
                << QString()
                << Changes{ { u"HOME"_s, home },
                            { u"XDG_DATA_HOME"_s, QString() },
                            { u"XDG_CACHE_HOME"_s, QString() },
                            { u"XDG_STATE_HOME"_s, QString() },
                            { u"XDG_RUNTIME_DIR"_s, QString() } };
        QTest::addRow("a folder beside root's home is not in it")
                << QStringList{ u"HOME=/rootless"_s, u"XDG_RUNTIME_DIR=/run/user/1000"_s }
                << u"/run/user/1000"_s << Changes();
    }

    void foldersForUser()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, userRuntime);
        QFETCH(Changes, changes);
        const QProcessEnvironment given = environmentOf(environment);
        const Privilege::Account user{ 1000, 1000, u"ann"_s, u"/home/ann"_s, userRuntime };
        const Changes result = Privilege::foldersForUser(given, user, u"/root"_s);
        QCOMPARE(result, changes);
        // A null value removes the variable; an empty one would name no folder at all.
        for (qsizetype i = 0; i < result.size(); ++i)
            QCOMPARE(result.at(i).second.isNull(), changes.at(i).second.isNull());
    }

    // A root copy started by sudo for a user (real root; a user namespace cannot take another
    // user's id): everything it writes in the user's home and runtime folder is the user's, with
    // the modes a copy of the user's own would give, and root's rights stay. The user's folders
    // are the user's also where a program the copy starts (with root's file rights) makes its own
    // files in them first, on an account that had none yet.
    void rootCopyKeepsToItsUser()
    {
        if (!rootOfTheMachine())
            QSKIP("needs root of the machine (scripts/test and the host checks as root run it)");
        QTemporaryDir top(u"/tmp/appclient-rootcopy.XXXXXX"_s);
        QVERIFY(top.isValid());
        QVERIFY(QFile::setPermissions(top.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              | QFile::ExeGroup | QFile::ExeOther));
        const QString home = top.filePath(u"home"_s);
        const QString runtime = top.filePath(u"run"_s);
        for (const QString &folder : { home, runtime }) {
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kUser, kUser), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : { u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s,
                                     u"XDG_STATE_HOME"_s, u"TMPDIR"_s })
            environment.remove(name);
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        environment.insert(u"SUDO_UID"_s, QString::number(kUser));
        environment.insert(u"SUDO_GID"_s, QString::number(kUser));
        environment.insert(u"APPCLIENT_TEST_ROOT_COPY"_s, u"1"_s);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 errors.constData());
        const QString channel = QFile::decodeName(child.readAllStandardOutput().trimmed());
        QVERIFY2(channel.startsWith(runtime + u'/'), qPrintable(channel));

        QStringList notTheUsers;
        for (const QString &folder : { home, runtime }) {
            QDirIterator it(folder,
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                struct stat info;
                const QString path = it.next();
                // What the root helper made for itself is root's, and rightly so.
                if (path.contains(u"/helper"_s))
                    continue;
                if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != kUser
                    || info.st_gid != kUser)
                    notTheUsers.append(path);
            }
        }
        QCOMPARE(notTheUsers, QStringList());

        const QString app = QString::fromLatin1(AppInfo::OrganizationName) + u'/'
                + QString::fromLatin1(AppInfo::ApplicationName);
        const QString data = home + u"/.local/share/"_s + app;
        const QString settings = home + u"/.config/"_s + app + u".ini"_s;
        const QList<std::pair<QString, int>> expected{
            { data, 0700 },
            { data + u"/secretbox.key"_s, 0600 },
            { data + u"/log.txt"_s, 0600 },
            { data + u"/db/app.db"_s, 0600 },
            { QFileInfo(settings).path(), 0700 },
            { settings, 0600 },
        };
        for (const auto &[path, mode] : expected) {
            struct stat info;
            QVERIFY2(::stat(QFile::encodeName(path).constData(), &info) == 0, qPrintable(path));
            QCOMPARE(int(info.st_mode & 07777), mode);
        }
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

    // The elevated restart's tool (pkexec, or sudo with the password) gets the environment the
    // user started the client with, not the platform settings of the client's own window.
    void elevatedRestartGetsTheUsersEnvironment_data()
    {
        ProgramRecorder::addRows({ u"prompt"_s, u"password"_s });
    }

    void elevatedRestartGetsTheUsersEnvironment()
    {
        QFETCH(QString, route);
        QFETCH(ProgramRecorder::Variables, user);
        QTemporaryDir dir;
        const QString record = dir.filePath(u"environment"_s);
        const ToolsInUsrBin tools(dir.filePath(u"tools"_s), { u"pkexec"_s, u"sudo"_s }, record);
        if (!tools.isMounted())
            QSKIP(qPrintable(u"cannot put programs into /usr/bin here: "_s + tools.error()));

        QProcessEnvironment environment = ProgramRecorder::userEnvironment(user);
        environment.insert(u"APPCLIENT_TEST_RESTART_AS_STARTED"_s, route);
        const auto client = ProgramRecorder::runClient({}, environment);
        QVERIFY2(client.succeeded, client.errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        const QString differing
                = ProgramRecorder::differingSetting(ProgramRecorder::recorded(record), user);
        QVERIFY2(differing.isEmpty(), qPrintable(differing));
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
    if (qEnvironmentVariableIsSet("APPCLIENT_TEST_ROOT_COPY"))
        return runAsRootCopy(argc, argv);
    if (qEnvironmentVariableIsSet("APPCLIENT_TEST_RESTART_AS_STARTED"))
        return restartAsStarted(argc, argv);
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
