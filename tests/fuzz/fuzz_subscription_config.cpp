// A downloaded subscription body to the core's configuration document and its JSON text.
#include "coreconfig/configBuilder.h"
#include "coreconfig/linkParser.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonArray outbounds;
    QList<QString> tags;
    parseShareLinkList(body, outbounds, tags);
    const QJsonObject config = buildConfig(outbounds, tags, QStringLiteral("127.0.0.1:9090"),
                                           QStringLiteral("secret"), QStringLiteral("proxy"), true);
    const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
    // The text reads back as the same document.
    if (!tags.isEmpty() && QJsonDocument::fromJson(json).object() != config)
        std::abort();
    return 0;
}
