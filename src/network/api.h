#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Reading backend replies into plain records.
//
// A reply is the envelope {"msg": text, "data": payload}; the call succeeded exactly when "msg"
// equals SuccessMsg. Each record type is declared by its owner, with an explicit specialization
// of fromJson built from the member readers below, e.g.
//
//   template<> inline API::Plan API::fromJson<API::Plan>(const QJsonObject &o)
//   {
//       Plan plan;
//       plan.id = readInt64(o, "id");
//       plan.name = readString(o, "name");
//       plan.prices = readRecords<Price>(o, "prices");
//       plan.discount = readOptional<double>(o, "discount");
//       return plan;
//   }
//
// Reading never fails: a missing key or a value of another JSON type gives the member's default.
namespace API {
inline constexpr QLatin1StringView SuccessMsg("success");

template<typename T>
T fromJson(const QJsonObject &object);

// One record per element, in order; an element that is not an object gives a record of defaults.
template<typename T>
std::vector<T> arrayFromJson(const QJsonArray &array)
{
    std::vector<T> records;
    records.reserve(size_t(array.size()));
    for (const QJsonValue &element : array)
        records.push_back(fromJson<T>(element.toObject()));
    return records;
}

// One text per element, in order; an element that is not a string gives an empty text.
inline QStringList strArrayFromJson(const QJsonArray &array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue &element : array)
        texts.append(element.toString());
    return texts;
}

namespace detail {
// Numbers and numeric strings; a number beyond the 64-bit range gives the nearest end of it.
inline qint64 toInt64(const QJsonValue &value)
{
    constexpr double twoTo63 = 9223372036854775808.0;
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number >= twoTo63)
            return std::numeric_limits<qint64>::max();
        if (number <= -twoTo63)
            return std::numeric_limits<qint64>::min();
    }
    return value.toVariant().toLongLong();
}

template<typename T>
struct IsVector : std::false_type
{
};
template<typename T>
struct IsVector<std::vector<T>> : std::true_type
{
};

// One JSON value as a member of type T.
template<typename T>
T convert(const QJsonValue &value)
{
    if constexpr (std::is_same_v<T, QString>)
        return value.toString();
    else if constexpr (std::is_same_v<T, bool>)
        return value.toBool();
    else if constexpr (std::is_same_v<T, int>)
        return value.toInt(); // 0 also for a number with a fractional part
    else if constexpr (std::is_same_v<T, double>)
        return value.toDouble();
    else if constexpr (std::is_same_v<T, qint64>)
        return toInt64(value);
    else if constexpr (std::is_same_v<T, QStringList>)
        return strArrayFromJson(value.toArray());
    else if constexpr (IsVector<T>::value)
        return arrayFromJson<typename T::value_type>(value.toArray());
    else
        return fromJson<T>(value.toObject());
}
} // namespace detail

inline QString readString(const QJsonObject &object, const char *key)
{
    return detail::convert<QString>(object.value(QLatin1StringView(key)));
}

inline int readInt(const QJsonObject &object, const char *key)
{
    return detail::convert<int>(object.value(QLatin1StringView(key)));
}

inline double readDouble(const QJsonObject &object, const char *key)
{
    return detail::convert<double>(object.value(QLatin1StringView(key)));
}

inline bool readBool(const QJsonObject &object, const char *key)
{
    return detail::convert<bool>(object.value(QLatin1StringView(key)));
}

inline qint64 readInt64(const QJsonObject &object, const char *key)
{
    return detail::convert<qint64>(object.value(QLatin1StringView(key)));
}

inline QStringList readStrings(const QJsonObject &object, const char *key)
{
    return detail::convert<QStringList>(object.value(QLatin1StringView(key)));
}

template<typename T>
T readRecord(const QJsonObject &object, const char *key)
{
    return detail::convert<T>(object.value(QLatin1StringView(key)));
}

template<typename T>
std::vector<T> readRecords(const QJsonObject &object, const char *key)
{
    return detail::convert<std::vector<T>>(object.value(QLatin1StringView(key)));
}

// The list envelope {"msg": text, "data": {"list": [records], "total": …, "page": …, "size": …}}:
// "msg", the records under listKey into the member List of Reply::Data, and the paging members
// that Reply::Data declares.
template<typename Reply, auto List = &Reply::Data::list>
Reply listReplyFromJson(const QJsonObject &json, const char *listKey = "list")
{
    using Records = std::remove_reference_t<decltype(std::declval<typename Reply::Data>().*List)>;
    Reply reply;
    reply.msg = readString(json, "msg");
    const QJsonObject data = json.value(QLatin1StringView("data")).toObject();
    reply.data.*List = detail::convert<Records>(data.value(QLatin1StringView(listKey)));
    if constexpr (requires { reply.data.total; })
        reply.data.total = detail::convert<decltype(reply.data.total)>(
                data.value(QLatin1StringView("total")));
    if constexpr (requires { reply.data.page; }) {
        reply.data.page = readInt(data, "page");
        reply.data.size = readInt(data, "size");
    }
    return reply;
}

// Present only when the key exists and its value is not null; then read as T (any type above).
template<typename T>
std::optional<T> readOptional(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return detail::convert<T>(value);
}
} // namespace API
