/*
 * Keeps one process-wide difference between the backend's clock and this computer's. noteReply()
 * lets through only replies from the backend's own origin and hands their date, with the local
 * time, to noteDate(), which replaces the stored difference. nowMsecs() adds it to the local
 * clock, so until a date is noted it returns plain local time.
 */
#include "network/backendClock.h"

#include "log.h"
#include "network/apiEndpoints.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QNetworkReply>
#include <QTimeZone>
#include <QUrl>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace BackendClock {

namespace {

// Below this the difference is the reply's travel time and the header's whole seconds.
constexpr qint64 NoticeableOffsetMsecs = 60 * 1000;

qint64 &offset()
{
    static qint64 value = 0;
    return value;
}

bool fromBackend(const QUrl &url)
{
    // An explicit ":443" and no port at all compare equal.
    static const QUrl base(ApiEndpoints::BaseURL);
    return url.scheme() == base.scheme() && url.host() == base.host()
            && url.port(443) == base.port(443);
}

// An HTTP date in its preferred form, "Sun, 06 Nov 1994 08:49:37 GMT".
QDateTime parseHttpDate(const QByteArray &text)
{
    QDateTime parsed = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                               u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    if (!parsed.isValid())
        return {};
    // The quoted 'GMT' is matched as mere text, so the zone is set here; the clock reading stays,
    // not converted.
    parsed.setTimeZone(QTimeZone::UTC);
    return parsed;
}

} // namespace

void noteReply(QNetworkReply *reply)
{
    if (!reply || !fromBackend(reply->url()) || !reply->hasRawHeader("Date"))
        return;
    noteDate(reply->rawHeader("Date"), QDateTime::currentMSecsSinceEpoch());
}

void noteDate(const QByteArray &httpDate, qint64 localMsecs)
{
    const QDateTime date = parseHttpDate(httpDate);
    if (!date.isValid())
        return;
    // Positive when this computer is behind: 08:50:00 received at local 08:48:00 gives 120000.
    const qint64 next = date.toMSecsSinceEpoch() - localMsecs;
    // Taken before the overwrite, so only crossing the threshold logs: 0, 90000, 95000 logs once.
    const bool wasOff = std::llabs(offset()) >= NoticeableOffsetMsecs;
    const bool isOff = std::llabs(next) >= NoticeableOffsetMsecs;
    offset() = next;
    if (isOff && !wasOff)
        Logger() << "this computer's clock differs from the backend's by " << next / 1000
                 << " s; expiry is judged by the backend's time";
}

qint64 offsetMsecs()
{
    return offset();
}

qint64 nowMsecs()
{
    return QDateTime::currentMSecsSinceEpoch() + offset();
}

void reset()
{
    offset() = 0;
}

} // namespace BackendClock
