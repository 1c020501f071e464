#pragma once

#include <QtGlobal>

class QByteArray;
class QNetworkReply;

// The backend's time as its replies tell it (their "Date" header): expiry is judged by it, so a
// computer clock set wrong never ends a plan or a login early. GUI thread only.
namespace BackendClock {

// Notes the "Date" header of a finished reply from the backend; replies of other hosts (the
// proxy core, the version manifest, share-link downloads elsewhere) and replies without a
// readable date change nothing.
void noteReply(QNetworkReply *reply);

// Notes a "Date" header value received when this computer's clock read localMsecs.
void noteDate(const QByteArray &httpDate, qint64 localMsecs);

// How far the backend's clock is ahead of this computer's, in milliseconds; 0 until a reply
// carried a date.
qint64 offsetMsecs();

// The backend's time now, in milliseconds since the epoch.
qint64 nowMsecs();

// Forgets the offset.
void reset();

} // namespace BackendClock
