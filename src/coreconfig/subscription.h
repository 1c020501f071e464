#pragma once

#include <QByteArrayList>
#include <QJsonArray>
#include <QStringList>

// A subscription's proxy outbounds (sing-box outbound objects) and their tags.
struct Subscription
{
    QByteArrayList outbounds; // each outbound object as compact JSON text, in stored order
    QStringList tags; // non-empty tags of outbounds, each once, in order of first appearance

    // The outbounds as JSON values (for callers that look inside them).
    QJsonArray outboundArray() const;
};
