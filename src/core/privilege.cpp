#include "privilege.h"

#include "logCategories.h"
#include "ownFiles.h"
#include "programEnvironment.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <algorithm>

#ifdef Q_OS_WIN
#include "privilege_windows.h"
#else
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>
#ifdef APPCLIENT_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif
#endif

using namespace Qt::StringLiterals;

namespace {
std::optional<bool> g_elevated;
Privilege::Testing::Launcher g_launcher;
Privilege::Testing::PasswordLauncher g_passwordLauncher;
std::optional<Privilege::Machine> g_machine;

#ifndef Q_OS_WIN
bool isExecutable(const char *path)
{
    return ::access(path, X_OK) == 0;
}

bool inAdminGroup()
{
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (const char *name : { "sudo", "wheel" }) {
        const struct group *entry = ::getgrnam(name);
        if (!entry)
            continue;
        if (::getegid() == entry->gr_gid)
            return true;
        for (int i = 0; i < count; ++i) {
            if (groups[i] == entry->gr_gid)
                return true;
        }
    }
    return false;
}

bool polkitOnSystemBus()
{
#ifdef APPCLIENT_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = u"org.freedesktop.PolicyKit1"_s;
    return bus.interface()->isServiceRegistered(name).value()
            || bus.interface()->activatableServiceNames().value().contains(name);
#else
    return false;
#endif
}

Privilege::Machine currentMachine()
{
    if (g_machine)
        return *g_machine;
    if (g_launcher)
        return { true, true, false };
    Privilege::Machine machine;
    machine.pkexec = isExecutable("/usr/bin/pkexec");
    machine.polkit = machine.pkexec && polkitOnSystemBus();
    machine.sudo = isExecutable("/usr/bin/sudo") && inAdminGroup();
    return machine;
}

#endif

bool launch(const QString &program, const QStringList &arguments)
{
    if (g_launcher)
        return g_launcher(program, arguments);
#ifdef Q_OS_WIN
    const unsigned long error
            = PrivilegeWin32::runElevated(QDir::toNativeSeparators(program).toStdWString(),
                                          Privilege::windowsCommandLine(arguments).toStdWString());
    if (error == 0)
        return true;
    if (error == PrivilegeWin32::Cancelled)
        qCDebug(lcPrivilege) << "[Privilege] User cancelled UAC prompt";
    else
        qCWarning(lcPrivilege) << "[Privilege] ShellExecuteEx failed with error:" << error;
    return false;
#else
    const Privilege::Route route = Privilege::currentRoute();
    if (route != Privilege::Route::DesktopPrompt)
        return false;
    QStringList command = Privilege::elevatedCommand(route, program, arguments,
                                                     Privilege::sessionEnvironment());
    // own-files: the client itself, elevated, whose file work goes through the file rules
    QProcess prompt;
    prompt.setProgram(command.takeFirst());
    prompt.setArguments(command);
    prompt.setProcessEnvironment(ProgramEnvironment::forPrograms());
    if (prompt.startDetached())
        return true;
    qCWarning(lcPrivilege).noquote() << "[Privilege] Failed to start" << prompt.program();
    return false;
#endif
}

#ifndef Q_OS_WIN
// sudo reads the password from its input, checks it, starts the program in the background and
// ends: its exit status tells whether the password was accepted.
bool launchWithPassword(const QString &program, const QStringList &arguments,
                        const QString &password)
{
    if (g_passwordLauncher)
        return g_passwordLauncher(program, arguments, password);
    if (Privilege::currentRoute() != Privilege::Route::Password)
        return false;
    QStringList command = Privilege::elevatedCommand(Privilege::Route::Password, program, arguments,
                                                     Privilege::sessionEnvironment());
    // own-files: the client itself, elevated, whose file work goes through the file rules
    QProcess sudo;
    sudo.setProgram(command.takeFirst());
    sudo.setArguments(command);
    sudo.setProcessEnvironment(ProgramEnvironment::forPrograms());
    sudo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sudo.start();
    if (!sudo.waitForStarted(5000))
        return false;
    sudo.write(password.toUtf8() + '\n');
    sudo.closeWriteChannel();
    if (!sudo.waitForFinished(30000)) {
        sudo.kill();
        sudo.waitForFinished(1000);
        return false;
    }
    return sudo.exitStatus() == QProcess::NormalExit && sudo.exitCode() == 0;
}
#endif
} // namespace

namespace Privilege {

bool hasElevatedPrivileges()
{
    if (g_elevated)
        return *g_elevated;
#ifdef Q_OS_WIN
    return PrivilegeWin32::tokenIsElevated();
#else
    return ::geteuid() == 0;
#endif
}

Route chooseRoute(const Machine &machine)
{
    if (machine.pkexec && machine.polkit)
        return Route::DesktopPrompt;
    if (machine.sudo)
        return Route::Password;
    return Route::None;
}

Route currentRoute()
{
#ifdef Q_OS_WIN
    return Route::DesktopPrompt;
#else
    return chooseRoute(currentMachine());
#endif
}

QStringList elevatedCommand(Route route, const QString &program, const QStringList &arguments,
                            const QStringList &displayEnvironment)
{
    QStringList command;
    switch (route) {
    case Route::None:
        return {};
    case Route::DesktopPrompt:
        command = QStringList{ u"/usr/bin/pkexec"_s };
        break;
    case Route::Password:
        // -S: password from the input; -k: never a cached login; -b: the program in the
        // background; -p "": no prompt text on the input's terminal.
        command = QStringList{ u"/usr/bin/sudo"_s, u"-S"_s, u"-k"_s, u"-b"_s, u"-p"_s,
                               QString(),          u"--"_s };
        break;
    }
    command << u"/usr/bin/env"_s << displayEnvironment << program << arguments;
    return command;
}

QStringList sessionEnvironment()
{
    QStringList result;
#ifndef Q_OS_WIN
    for (const char *name : { "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "LANG",
                              "LC_ALL", "LC_MESSAGES", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                              "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty() && !value.contains(u'\n'))
            result.append(QString::fromLatin1(name) + u'=' + value);
    }
#endif
    return result;
}

std::optional<Account> invokingUser(const QProcessEnvironment &environment)
{
#ifdef Q_OS_WIN
    Q_UNUSED(environment);
    return std::nullopt;
#else
    bool ok = false;
    const bool sudo = environment.contains(u"SUDO_UID"_s);
    const uint uid = environment.value(sudo ? u"SUDO_UID"_s : u"PKEXEC_UID"_s).toUInt(&ok);
    if (!ok || uid == 0)
        return std::nullopt;
    Account user;
    user.uid = uid;
    const passwd *entry = ::getpwuid(uid_t(uid));
    if (entry) {
        user.name = QFile::decodeName(entry->pw_name);
        user.home = QFile::decodeName(entry->pw_dir);
    }
    if (const QString runtime = u"/run/user/"_s + QString::number(uid); QFileInfo(runtime).isDir())
        user.runtime = runtime;
    bool gidOk = false;
    user.gid = environment.value(u"SUDO_GID"_s).toUInt(&gidOk);
    if (!sudo || !gidOk) {
        if (!entry)
            return std::nullopt;
        user.gid = uint(entry->pw_gid);
    }
    return user;
#endif
}

QList<std::pair<QString, QString>> foldersForUser(const QProcessEnvironment &environment,
                                                  const Account &user, const QString &rootHome)
{
    const auto inRootHome = [&](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        return !rootHome.isEmpty() && (clean == rootHome || clean.startsWith(rootHome + u'/'));
    };
    QList<std::pair<QString, QString>> changes;
    const QString home = environment.value(u"HOME"_s);
    if (!user.home.isEmpty() && (home.isEmpty() || inRootHome(home)))
        changes.append({ u"HOME"_s, user.home });
    for (const QString &name :
         { u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_STATE_HOME"_s }) {
        if (environment.contains(name) && inRootHome(environment.value(name)))
            changes.append({ name, QString() });
    }
    const QString runtime = environment.value(u"XDG_RUNTIME_DIR"_s);
    if (runtime.isEmpty() || QDir::cleanPath(runtime) == u"/run/user/0"_s) {
        if (!user.runtime.isEmpty())
            changes.append({ u"XDG_RUNTIME_DIR"_s, user.runtime });
        else if (!runtime.isEmpty())
            changes.append({ u"XDG_RUNTIME_DIR"_s, QString() });
    }
    return changes;
}

std::optional<Account> actForInvokingUser()
{
#ifdef Q_OS_WIN
    return std::nullopt;
#else
    if (::geteuid() != 0)
        return std::nullopt;
    const auto user = invokingUser(QProcessEnvironment::systemEnvironment());
    if (!user)
        return std::nullopt;
    const passwd *root = ::getpwuid(0);
    const QString rootHome = QDir::cleanPath(root ? QFile::decodeName(root->pw_dir) : u"/root"_s);
    const auto changes = foldersForUser(QProcessEnvironment::systemEnvironment(), *user, rootHome);
    for (const auto &[name, value] : changes) {
        if (value.isNull())
            qunsetenv(name.toLatin1().constData());
        else
            qputenv(name.toLatin1().constData(), QFile::encodeName(value));
    }
    // The group first: its change needs rights that the user switch keeps anyway.
    ::setfsgid(gid_t(user->gid));
    ::setfsuid(uid_t(user->uid));
    if (fileUserId() != user->uid)
        return std::nullopt;
    // The user's own folders, made as the user now: a program this copy starts works with root's
    // file rights (a session bus, a desktop's settings service), and would make them root's.
    for (const auto location :
         { QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
           QStandardPaths::GenericCacheLocation }) {
        if (const QString folder = QStandardPaths::writableLocation(location); !folder.isEmpty())
            makeFolder(folder);
    }
    return user;
#endif
}

uint fileUserId()
{
#ifdef Q_OS_WIN
    return 0;
#else
    // An id that cannot be set leaves the current one and returns it.
    return uint(::setfsuid(uid_t(-1)));
#endif
}

bool canRequestElevation()
{
    return currentRoute() != Route::None;
}

QString getElevationExplanation()
{
#ifdef Q_OS_WIN
    return QObject::tr("TUN mode requires administrator privileges to create a virtual network "
                       "adapter.\n\nWindows will ask for your permission to run this app as "
                       "administrator.");
#else
    switch (currentRoute()) {
    case Route::DesktopPrompt:
        return QObject::tr("TUN mode requires root privileges to create a virtual network "
                           "adapter.\n\nThe system will ask for an administrator's password and "
                           "then start this app again as root.");
    case Route::Password:
        return QObject::tr("TUN mode requires root privileges to create a virtual network "
                           "adapter.\n\nEnter your password to start this app again as root.");
    case Route::None:
        break;
    }
    return QObject::tr("TUN mode requires root privileges to create a virtual network adapter, "
                       "and nothing on this computer can grant them to this app.\n\nQuit the "
                       "app and start it as root to connect (from a source checkout: sudo "
                       "scripts/run).");
#endif
}

bool usesNativeVpnApi()
{
    return false;
}

bool requiresPasswordInput()
{
    return currentRoute() == Route::Password;
}

bool restartWithElevation(const QString &reason)
{
    Q_UNUSED(reason);
    const QString program = QCoreApplication::applicationFilePath();
    // Only the switch is handed on: other arguments (Qt's own options among them) could make
    // the elevated process load code from the user's folders.
    const QStringList arguments{ u"--tun-enabled"_s };
#ifdef Q_OS_WIN
    qCDebug(lcPrivilege).noquote() << "[Privilege] Requesting UAC elevation for:" << program;
#else
    qCDebug(lcPrivilege).noquote() << "[Privilege] Requesting root for:" << program;
#endif
    if (!launch(program, arguments))
        return false;
    qCDebug(lcPrivilege) << "[Privilege] Elevation granted, restarting";
    QCoreApplication::quit();
    return true;
}

bool requestElevation(const QString &reason)
{
    return restartWithElevation(reason);
}

bool requestElevationWithPassword(const QString &reason, const QString &password)
{
#ifdef Q_OS_WIN
    Q_UNUSED(password);
    return restartWithElevation(reason);
#else
    if (currentRoute() != Route::Password && !g_passwordLauncher)
        return restartWithElevation(reason);
    Q_UNUSED(reason);
    const QString program = QCoreApplication::applicationFilePath();
    qCDebug(lcPrivilege).noquote() << "[Privilege] Requesting root with a password for:" << program;
    if (!launchWithPassword(program, QStringList{ u"--tun-enabled"_s }, password))
        return false;
    qCDebug(lcPrivilege) << "[Privilege] Password accepted, restarting";
    QCoreApplication::quit();
    return true;
#endif
}

QString quoteWindowsArgument(const QString &argument)
{
    const auto special = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'"';
    };
    if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), special))
        return argument;

    QString quoted(1, u'"');
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\');
        else
            quoted += QString(backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

QString windowsCommandLine(const QStringList &arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString &argument : arguments)
        quoted.append(quoteWindowsArgument(argument));
    return quoted.join(u' ');
}

namespace Testing {
void setElevated(std::optional<bool> elevated)
{
    g_elevated = elevated;
}

void setLauncher(Launcher launcher)
{
    g_launcher = std::move(launcher);
}

void setMachine(std::optional<Machine> machine)
{
    g_machine = machine;
}

void setPasswordLauncher(PasswordLauncher launcher)
{
    g_passwordLauncher = std::move(launcher);
}
} // namespace Testing

} // namespace Privilege
