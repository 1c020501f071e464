#include "platform.h"

#include "appinfo.h"
#include "appsettings.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace Platform {

QString displayLanguage()
{
    const auto settings = openAppSettings();
    settings->beginGroup(u"Language"_s);
    QString stored = settings->value(u"language"_s).toString();
    const bool chosen = settings->value(u"languagePreferenceSaved"_s, false).toBool();
    settings->endGroup();

    if (stored != QLatin1String("zh") && stored != QLatin1String("en")
        && stored != QLatin1String("zh-Hant"))
        stored.clear();
    // Older builds stored "en" as a default without the marker: that is not a choice.
    if (!stored.isEmpty() && (stored != QLatin1String("en") || chosen))
        return stored;

    const QString locale
            = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
    if (!locale.startsWith(QLatin1String("zh")))
        return u"en"_s;
    for (const char *traditional : { "tw", "hk", "mo", "hant" }) {
        if (locale.contains(QLatin1StringView(traditional)))
            return u"zh-Hant"_s;
    }
    return u"zh"_s;
}

QString firstIpv4Address(const QList<InterfaceInfo> &interfaces)
{
    for (const InterfaceInfo &candidate : interfaces) {
        const auto flags = candidate.flags;
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QHostAddress &address : candidate.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
        }
    }
    return u"127.0.0.1"_s;
}

QString publicIpAddress()
{
    QList<InterfaceInfo> interfaces;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : all) {
        InterfaceInfo info{ networkInterface.flags(), {} };
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            info.addresses.append(entry.ip());
        interfaces.append(info);
    }
    return firstIpv4Address(interfaces);
}

QString userAgent()
{
    return QString::fromUtf8(AppInfo::DisplayName) + QLatin1Char('/')
            + QString::fromUtf8(AppInfo::Version) + u" (windows)"_s;
}

} // namespace Platform
