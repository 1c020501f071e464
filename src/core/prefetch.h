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

// Asks for the text and the header of the implicitly shared element some places after i.
template<typename T>
inline void ahead(const QList<T> &list, qsizetype i)
{
    if (i + Distance < list.size()) {
        // The header is where the allocation starts (d_ptr() only reads the pointer).
        auto &data = const_cast<typename T::DataPointer &>(list.at(i + Distance).data_ptr());
        touch(data.d_ptr());
        touch(data.data());
    }
}

// Whether the lists hold equal elements in the same order.
template<typename T>
bool equal(const QList<T> &a, const QList<T> &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        ahead(a, i);
        ahead(b, i);
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

// Empties the list. Elements it alone holds are let go of one by one, the ones ahead fetched
// first; a list shared with another is only dropped (its elements stay with the other).
template<typename T>
void release(QList<T> &list)
{
    if (list.isDetached()) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            ahead(list, i);
            list[i] = T();
        }
    }
    list = QList<T>();
}

} // namespace Prefetch
