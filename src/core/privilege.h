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
void setLauncher(Launcher launcher);
} // namespace Testing
} // namespace Privilege
