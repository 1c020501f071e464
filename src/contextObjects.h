#pragma once

#include <QVariantMap>

class QQmlContext;
class TrayHandler;
class service;

namespace ContextObjects {
// Checks the data files and tells AppInfo what is wrong with them (FileAccess::check). Start-up
// calls it before anything reads the settings file, which it may move aside.
void checkFiles();
// Publishes the nine handlers under the names Main.qml reads.
void publish(QQmlContext *context, service *connectionService, TrayHandler *tray);
// The published handlers as the window's required properties (authObject, serviceObject, …).
QVariantMap windowProperties(const QQmlContext *context);
} // namespace ContextObjects
