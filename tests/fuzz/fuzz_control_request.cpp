// The control API's request parsing: bytes as one connection would deliver them.
#include "httpRequest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte splits the input into two deliveries, as two reads would.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.isEmpty() ? 0 : qsizetype(uchar(input.at(0))) % (input.size());
    QByteArray buffer;
    for (const QByteArray &part : { input.left(split), input.mid(split) }) {
        buffer += part;
        for (;;) {
            const qsizetype before = buffer.size();
            HttpRequest request;
            const HttpParse result = takeRequest(buffer, request);
            if (result != HttpParse::Complete) {
                if (buffer.size() != before)
                    std::abort(); // only a complete request takes bytes
                if (result != HttpParse::Incomplete)
                    return 0; // the connection would be closed
                break;
            }
            if (buffer.size() >= before || request.body.size() > MaxBodyBytes)
                std::abort();
        }
    }
    return 0;
}
