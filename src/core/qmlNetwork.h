#pragma once

#include <QUrl>

class QQmlEngine;

// What the QML engine may fetch: local content (files, resources, data URLs) and the remote
// images the application itself hands to QML. Anything else, such as an image named in an
// announcement's rich text, is refused before a connection is made.
namespace QmlNetwork {
void install(QQmlEngine *engine);
// Lets QML fetch this exact address (a payment-method icon, for example).
void allowRemoteImage(const QUrl &url);
// Takes the permission back: the address is no longer shown.
void forgetRemoteImage(const QUrl &url);
bool isAllowed(const QUrl &url);
} // namespace QmlNetwork
