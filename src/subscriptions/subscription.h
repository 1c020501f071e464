#pragma once

#include <QJsonArray>
#include <QStringList>

// A subscription's proxy outbounds (sing-box outbound objects) and their tags.
struct Subscription
{
    QJsonArray outbounds;
    QStringList tags; // non-empty tags of outbounds, each once, in order of first appearance
};
