#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

// Facts about the machine and the build that requests carry. Read afresh on every call; never fail.
namespace Platform {
// "en", "zh" or "zh-Hant": the stored choice, else the system locale's language.
QString displayLanguage();
// The first IPv4 address of an interface that is up, running and not loopback; "127.0.0.1" if none.
QString publicIpAddress();
// "<display name>/<version> (windows)".
QString userAgent();

// One network interface as publicIpAddress() sees it.
struct InterfaceInfo
{
    QNetworkInterface::InterfaceFlags flags;
    QList<QHostAddress> addresses;
};

// The address rule of publicIpAddress() applied to interfaces in the order the system lists them.
QString firstIpv4Address(const QList<InterfaceInfo> &interfaces);
} // namespace Platform
