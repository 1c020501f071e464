#pragma once

#include <QByteArrayList>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// The proxy core's configuration document for a subscription's outbounds and tags: "outbounds",
// "log", "dns", "inbounds", "route" and "experimental"; the empty object when tags is empty.
// An empty control-API address leaves "clash_api" out.
QJsonObject buildConfig(const QJsonArray &outbounds, const QStringList &tags,
                        const QString &clashApiAddress, const QString &clashSecret,
                        const QString &selectorTag, bool tunEnabled);

// The same document as compact JSON text, written directly from outbounds already in text form.
// tags are the outbounds' tags (as a Subscription holds them).
QByteArray buildConfigJson(const QByteArrayList &outbounds, const QStringList &tags,
                           const QString &clashApiAddress, const QString &clashSecret,
                           const QString &selectorTag, bool tunEnabled);
// The same text handed to write in pieces, in order, without a copy of the whole; stops and
// gives false as soon as write gives false.
bool writeConfigJson(const std::function<bool(QByteArrayView)> &write,
                     const QByteArrayList &outbounds, const QStringList &tags,
                     const QString &clashApiAddress, const QString &clashSecret,
                     const QString &selectorTag, bool tunEnabled);

QJsonObject createLog();
QJsonArray createInbounds(bool tunEnabled);
QJsonObject createTun();
QJsonObject createMixedProxy();
// The outbounds, then the selector, "urltest" and "direct", merged by tag: each tag once, at the
// position of its first occurrence, with the object of its last occurrence.
QJsonArray createOutbounds(const QJsonArray &outbounds, const QStringList &tags,
                           const QString &selectorTag);
QJsonObject createSelector(const QStringList &tags, const QString &tag);
QJsonObject createUrlTest(const QStringList &tags, const QString &tag);
QJsonObject createDirect();
QJsonObject createExperimental(const QString &clashApiAddress, const QString &clashSecret);

// The "dns" and "route" sections. Both copy the built-in rule sets into the data folder's
// "rules" folder when missing and name every "*.srs" file found there.
QJsonObject createDNS();
QJsonObject createRoute(const QString &finalTag);
