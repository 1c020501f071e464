#pragma once

#include <QList>
#include <QProcessEnvironment>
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

// The session variables the elevated copy gets on Linux (pkexec and sudo clear the
// environment): the display, the locale and the user's own folders, as NAME=value.
QStringList sessionEnvironment();

// The user who started a root process through sudo or pkexec, and that user's files.
struct Account
{
    uint uid = 0;
    uint gid = 0;
    QString name; // from the user database; empty when it has none
    QString home; // from the user database; empty when it has none
    QString runtime; // "/run/user/<uid>" when that folder exists, else empty
};
// The invoking user named by SUDO_UID (and SUDO_GID) or PKEXEC_UID; nothing when neither names
// a user other than root, or when the user database and the environment give no group.
std::optional<Account> invokingUser(const QProcessEnvironment &environment);
// The variables to change so that a root process started for user works in that user's folders:
// each name with its new value, a null value to remove it. HOME when unset or root's own, the XDG
// base folders that lie in root's home (their defaults then follow HOME), and the runtime folder
// when unset or root's (the user's, or none: the user's own copies then use Qt's stand-in).
QList<std::pair<QString, QString>> foldersForUser(const QProcessEnvironment &environment,
                                                  const Account &user, const QString &rootHome);
// Called first thing in main, before any thread starts: a root copy started by a user takes that
// user's folders and reads and writes files as that user (its threads inherit this), while it
// keeps root's rights for the network adapter. The user's configuration, data and cache folders
// are made as the user where they are missing. Returns the user acted for.
std::optional<Account> actForInvokingUser();
// The user id that files are created with and checked against: the invoking user's after
// actForInvokingUser, else the effective user's.
uint fileUserId();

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
