#pragma once

#include <QVariantMap>

class QQmlContext;
class TrayHandler;
class service;

namespace ContextObjects {
// Publishes the nine handlers under the names Main.qml reads, and tells AppInfo what start-up
// found wrong with the data files.
void publish(QQmlContext *context, service *connectionService, TrayHandler *tray);
// The published handlers as the window's required properties (authObject, serviceObject, …).
QVariantMap windowProperties(const QQmlContext *context);
} // namespace ContextObjects
