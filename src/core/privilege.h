#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Administrator rights for TUN mode, and the restart that asks for them.
namespace Privilege {
bool hasElevatedPrivileges();
bool canRequestElevation();
QString getElevationExplanation();
bool usesNativeVpnApi();
bool requiresPasswordInput();

// Starts the program again with "--tun-enabled" as its only argument, elevated where the
// platform asks for consent, and quits this process's event loop. False when nothing started.
bool restartWithElevation(const QString &reason);
bool requestElevation(const QString &reason);
bool requestElevationWithPassword(const QString &reason, const QString &password);

// How a Linux machine starts a program as root for a normal user.
struct Machine
{
    bool pkexec = false; // /usr/bin/pkexec
    bool polkit = false; // polkit's authority on the system bus (its agents ask the user)
    bool sudo = false; // /usr/bin/sudo, and the user is in the group sudo or wheel
};
enum class Route { None, DesktopPrompt, Password };
Route chooseRoute(const Machine &machine);
Route currentRoute();
// The elevated command on Linux: the tool that grants root, then the program with its arguments
// and the display it needs (pkexec and sudo clear the environment).
QStringList elevatedCommand(Route route, const QString &program, const QStringList &arguments,
                            const QStringList &displayEnvironment);

// One argument in the form the Windows command-line parser reads back unchanged.
QString quoteWindowsArgument(const QString &argument);
// The arguments quoted and separated by one space.
QString windowsCommandLine(const QStringList &arguments);

namespace Testing {
// Answers hasElevatedPrivileges with this value instead of asking the system (nullopt: ask).
void setElevated(std::optional<bool> elevated);
// Receives the elevated launch instead of the system: the program and its arguments; returns
// whether it started. An empty function restores the real launch.
using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
// While a launcher is set and setMachine names none, the machine counts as one with a desktop
// prompt.
void setLauncher(Launcher launcher);
// Answers what this machine offers instead of looking (nullopt: look).
void setMachine(std::optional<Machine> machine);
// Receives the launch on the password path: program, arguments and the password; returns
// whether the password was accepted and the program started.
using PasswordLauncher = std::function<bool(const QString &program, const QStringList &arguments,
                                            const QString &password)>;
void setPasswordLauncher(PasswordLauncher launcher);
} // namespace Testing
} // namespace Privilege
