#pragma once

#include <QString>
#include <QStringList>

// The country table behind cluster labels: ISO codes, English and Chinese names, region ranks.
namespace Countries {

// Lower-case two-letter code of a cluster label: any two ASCII letters but "ss" (the label of
// nameless Shadowsocks links), or a Chinese country name of the table; empty when the label is
// not recognised.
QString isoCodeForLabel(const QString &label);
// Upper-case code of a Chinese country label (trimmed, exact), or empty.
QString isoCodeForChineseLabel(const QString &label);
// Names of a table code (trimmed, any letter case), or empty.
QString englishForIsoCode(const QString &code);
QString chineseForIsoCode(const QString &code);
// 0 North America, 1 Asia, 2 Europe, 3 anything else or unrecognised.
int countryRegionRank(const QString &label);

// "qrc:/flags/<code>.png" for a recognised label (whether or not the image exists), else empty.
QString flagIconPath(const QString &label);
// The country's name in the interface language ("zh" and "zh-…" Chinese, anything else
// English), or the label itself when it names no table country.
QString displayName(const QString &label, const QString &language);

// The upper-case codes of the country table, in table order.
QStringList tableCodes();

} // namespace Countries
