// The lenient base64 decoder of share-link lists.
#include "coreconfig/linkParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray decoded = base64_decode(input);
    // Every four input bytes give at most three.
    if (decoded.size() > (input.size() / 4 + 1) * 3)
        std::abort();
    return 0;
}
