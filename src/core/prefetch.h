#pragma once

#include <QList>

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

// Passes over many small objects spread across the heap (100,000 tags, each its own
// allocation) wait on a cache miss per object; asking for the objects a few places ahead hides
// most of that wait.
namespace Prefetch {

// How many elements ahead a pass asks for.
constexpr qsizetype Distance = 8;

// A hint that the memory at address is about to be read or written; no effect where the
// compiler offers none.
inline void touch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char *>(address), _MM_HINT_T0);
#else
    Q_UNUSED(address);
#endif
}

// Asks for the text of the element some places after i.
template<typename T>
inline void ahead(const QList<T> &list, qsizetype i)
{
    if (i + Distance < list.size())
        touch(list.at(i + Distance).constData());
}

} // namespace Prefetch
