#pragma once

#include <QVariantMap>

class QQmlContext;
class TrayHandler;
class service;

namespace ContextObjects {
// Publishes the nine handlers and the appInfo map under the names Main.qml reads.
void publish(QQmlContext *context, service *connectionService, TrayHandler *tray);
// The published handlers as the window's required properties (authObject, serviceObject, …).
QVariantMap windowProperties(const QQmlContext *context);
} // namespace ContextObjects
