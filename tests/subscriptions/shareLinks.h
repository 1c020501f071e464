#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>

// A subscription download as the backend serves it: base64 of share links, one per line.
inline QByteArray shareLinkBody(const QStringList &links)
{
    return links.join(QLatin1Char('\n')).toUtf8().toBase64();
}

// One VLESS link per tag, tags in the fragment.
inline QByteArray vlessBodyForTags(const QStringList &tags)
{
    QStringList links;
    int port = 1000;
    for (const QString &tag : tags)
        links << QStringLiteral("vless://id@10.0.0.1:%1#").arg(++port)
                        + QString::fromLatin1(QUrl::toPercentEncoding(tag));
    return shareLinkBody(links);
}
