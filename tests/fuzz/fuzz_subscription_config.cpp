// A downloaded subscription body to the core's configuration document and its JSON text.
#include "coreconfig/configBuilder.h"
#include "coreconfig/linkParser.h"

#include <QJsonDocument>
#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonArray outbounds;
    QList<QString> tags;
    parseShareLinkList(body, outbounds, tags);
    // Each tag is the one its outbound carries, and no two are alike: the core refuses a
    // configuration whose selector names a missing or repeated tag.
    if (tags.size() != outbounds.size()
        || QSet<QString>(tags.cbegin(), tags.cend()).size() != tags.size())
        std::abort();
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (outbounds.at(i).toObject().value("tag"_L1).toString() != tags.at(i))
            std::abort();
    }
    const QJsonObject config
            = buildConfig(outbounds, tags, u"127.0.0.1:9090"_s, u"secret"_s, u"proxy"_s, true);
    const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
    // The text reads back as the same document.
    if (!tags.isEmpty() && QJsonDocument::fromJson(json).object() != config)
        std::abort();
    return 0;
}
