// Every share-link parser, reached through the scheme dispatch, one line at a time.
#include "coreconfig/linkParser.h"

#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonArray outbounds;
    QList<QString> tags;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype before = outbounds.size();
        const bool accepted = parseShareLink(line, outbounds, tags);
        // An accepted link adds exactly one outbound with a type; a refused one adds nothing.
        if (outbounds.size() != before + (accepted ? 1 : 0))
            std::abort();
        if (accepted
            && outbounds.last().toObject().value(QLatin1String("type")).toString().isEmpty())
            std::abort();
    }
    return 0;
}
