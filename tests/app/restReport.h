#pragma once

class QObject;

// Built into the rest benchmark's client only: brings the client into the state named by
// APPCLIENT_REST_STATE ("signedout", "connected", "otherpage", "minimised"), lets it settle, and
// prints what it costs at rest over APPCLIENT_REST_SECONDS (default 30): CPU time, wake-ups
// (context switches of all its threads) and frames, per second; then quits.
// APPCLIENT_REST_DRIFT_MS sets the hero's drift step (0: every frame) to compare candidates.
namespace RestReport {
void watch(QObject *rootObject);
} // namespace RestReport
