#pragma once

#include "coreconfig/subscription.h"

#include <QByteArrayView>

#include <optional>

// The proxy outbounds and tags of a stored configuration document: the elements of its
// "outbounds" array that are objects whose "type" (in any letter case) is none of "selector",
// "urltest", "direct", "block" and "dns"; tags are their non-empty tags, each once. Empty when
// "outbounds" is not an array; nothing when the text is not a JSON object.
std::optional<Subscription> readStoredConfig(QByteArrayView json);
