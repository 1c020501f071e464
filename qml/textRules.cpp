/*
 * Text and date helpers that work on their arguments alone, apart from the clock and a counter of
 * font changes. unbrokenPaths() and withoutJoiners() belong together: the first adds word joiners
 * for layout, the second takes them out again.
 */
#include "textRules.h"

#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QTextDocument>
#include <QTimeZone>

#include <cmath>

namespace {

// White space as the engine's String.prototype.trim sees it.
bool isJsSpace(QChar c)
{
    // QChar::isSpace() does not count U+FEFF, which JavaScript trims.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

} // namespace

TextRules::TextRules(QObject *parent) : QObject(parent)
{
    // Without a GUI application there is nothing to listen to, and the counter stays 0.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
            ++m_fontGeneration;
            emit fontGenerationChanged();
        });
}

QString TextRules::trimmed(const QString &text) const
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isJsSpace(text.at(begin)))
        ++begin;
    while (end > begin && isJsSpace(text.at(end - 1)))
        --end;
    // For text of white space alone begin has reached end, and the result is empty.
    return text.sliced(begin, end - begin);
}

bool TextRules::hasText(const QString &text) const
{
    for (const QChar c : text) {
        if (!isJsSpace(c))
            return true;
    }
    return false;
}

QString TextRules::lower(const QString &text) const
{
    return text.toLower();
}

bool TextRules::containsIgnoringCase(const QString &text, const QString &part) const
{
    return text.contains(part, Qt::CaseInsensitive);
}

QString TextRules::replaced(const QString &text, const QString &before, const QString &after) const
{
    return QString(text).replace(before, after);
}

namespace {
constexpr QChar kWordJoiner(0x2060);
} // namespace

QString TextRules::unbrokenPaths(const QString &text) const
{
    QString result;
    // At most one joiner goes before each character, so twice the length is enough.
    result.reserve(text.size() * 2);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        const bool space = text.at(start).isSpace();
        // Runs alternate between white space and the rest: "see /a/b" gives "see", " " and "/a/b",
        // and only the last gets joiners, three between its four characters.
        while (end < text.size() && text.at(end).isSpace() == space)
            ++end;
        const QStringView run = QStringView(text).sliced(start, end - start);
        if (space || !run.contains(u'/')) {
            result += run;
        } else {
            for (qsizetype i = 0; i < run.size(); ++i) {
                // Never between the two halves of a surrogate pair.
                if (i > 0 && !run.at(i).isLowSurrogate())
                    result += kWordJoiner;
                result += run.at(i);
            }
        }
        start = end;
    }
    return result;
}

QString TextRules::withoutJoiners(const QString &text) const
{
    return QString(text).remove(kWordJoiner);
}

double TextRules::now() const
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

QString TextRules::wallClockAt(double ms, int offsetMinutes) const
{
    // A JavaScript date reaches 8.64e15 ms either side of the epoch.
    constexpr double kDateLimit = 8.64e15;
    // The offset is added to the instant and the sum read as UTC: ms 0 with an offset of 330 gives
    // 19800000, shown as "1970-01-01 05:30".
    const double shifted = std::trunc(ms + offsetMinutes * 60000.0);
    // This has to come before the conversion to qint64, which is undefined for NaN and for values
    // out of its range.
    if (!std::isfinite(shifted) || std::abs(shifted) > kDateLimit)
        return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(shifted), QTimeZone::UTC);
    const auto two
            = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QString::number(at.date().year()) + u'-' + two(at.date().month()) + u'-'
            + two(at.date().day()) + u' ' + two(at.time().hour()) + u':' + two(at.time().minute());
}

int TextRules::currentYear() const
{
    return QDate::currentDate().year();
}

QString TextRules::plainText(const QString &richText) const
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText().trimmed();
}
