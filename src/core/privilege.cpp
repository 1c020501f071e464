#include "privilege.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <algorithm>

#ifdef Q_OS_WIN
#include "privilege_windows.h"
#else
#include <QProcess>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
std::optional<bool> g_elevated;
Privilege::Testing::Launcher g_launcher;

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
        qDebug() << "[Privilege] User cancelled UAC prompt";
    else
        qWarning() << "[Privilege] ShellExecuteEx failed with error:" << error;
    return false;
#else
    if (QProcess::startDetached(program, arguments))
        return true;
    qWarning().noquote() << "[Privilege] Failed to start" << program;
    return false;
#endif
}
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

bool canRequestElevation()
{
    return true;
}

QString getElevationExplanation()
{
    return QObject::tr("TUN mode requires administrator privileges to create a virtual network "
                       "adapter.\n\nWindows will ask for your permission to run this app as "
                       "administrator.");
}

bool usesNativeVpnApi()
{
    return false;
}

bool requiresPasswordInput()
{
    return false;
}

bool restartWithElevation(const QString &reason)
{
    Q_UNUSED(reason);
    const QString program = QCoreApplication::applicationFilePath();
    // Only the switch is handed on: other arguments (Qt's own options among them) could make
    // the elevated process load code from the user's folders.
    const QStringList arguments{ u"--tun-enabled"_s };
    qDebug().noquote() << "[Privilege] Requesting UAC elevation for:" << program;
    if (!launch(program, arguments))
        return false;
    qDebug() << "[Privilege] UAC elevation granted, restarting";
    QCoreApplication::quit();
    return true;
}

bool requestElevation(const QString &reason)
{
    return restartWithElevation(reason);
}

bool requestElevationWithPassword(const QString &reason, const QString &password)
{
    Q_UNUSED(password);
    return restartWithElevation(reason);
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
} // namespace Testing

} // namespace Privilege
