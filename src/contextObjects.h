#pragma once

class QQmlContext;
class TrayHandler;
class service;

namespace ContextObjects {
// Publishes the nine handlers and the appInfo map under the names Main.qml reads.
void publish(QQmlContext *context, service *connectionService, TrayHandler *tray);
} // namespace ContextObjects
