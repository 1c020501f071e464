#include "paymentIcons.h"

#include "buildsettings.h"
#include "network/backendCall.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString adminAssetBaseUrl()
{
    return u"https://"_s + BuildSettings::adminAssetHost();
}

QString publicUrlForPath(const QString &base, const QString &path)
{
    if (base.isEmpty())
        return {};
    return path.startsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path;
}

// The first label of the public host, without a leading "www.".
QString siteLabel(const QString &publicHost)
{
    QString host = publicHost;
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    return dot > 0 ? host.left(dot) : host;
}

QString resolveIconUrl(const QString &icon, const QString &base)
{
    const QString s = icon.trimmed();
    if (s.isEmpty())
        return {};
    if (s.startsWith(QLatin1String("//")))
        return u"https:"_s + s;
    const QUrl asUrl(s, QUrl::TolerantMode);
    if (asUrl.isValid() && !asUrl.scheme().isEmpty())
        return asUrl.toString();
    if (s.startsWith(QLatin1String("assets/")))
        return adminAssetBaseUrl() + QLatin1Char('/') + s;
    const QString publicHost = base.isEmpty() ? QString() : QUrl(base).host(QUrl::FullyDecoded);
    const QString label = siteLabel(publicHost);
    const QString labelPrefix = label + QLatin1Char('/');
    if (!label.isEmpty() && s.startsWith(labelPrefix, Qt::CaseInsensitive))
        return adminAssetBaseUrl() + QLatin1Char('/') + s.mid(labelPrefix.size());
    if (s.startsWith(BuildSettings::adminAssetHost() + QLatin1Char('/'), Qt::CaseInsensitive))
        return u"https://"_s + s;
    if (s.startsWith(QLatin1String("/assets/")))
        return adminAssetBaseUrl() + s;
    if (s.startsWith(QLatin1Char('/')))
        return publicUrlForPath(base, s);
    if ((!publicHost.isEmpty() && s.startsWith(publicHost + QLatin1Char('/'), Qt::CaseInsensitive))
        || s.startsWith(BuildSettings::backendHost() + QLatin1Char('/'), Qt::CaseInsensitive)) {
        return u"https://"_s + s;
    }
    return publicUrlForPath(base, s);
}

} // namespace

namespace PaymentIcons {

QString iconUrl(const QString &icon, const QString &publicBaseUrl)
{
    const QString url = resolveIconUrl(icon, publicBaseUrl);
    return BackendCall::isHttpsUrl(url) ? url : QString();
}

} // namespace PaymentIcons
