#pragma once

class QObject;

// Built into the rest benchmark's client only: brings the client into the state named by
// APPCLIENT_REST_STATE ("signedout", "connected", "otherpage", "minimised", or "signout": signed
// in to the 20,000-server account and out again), lets it settle, and prints what it costs at
// rest over APPCLIENT_REST_SECONDS (default 30): CPU time, wake-ups (context switches of all its
// threads) and frames, per second, and its resident memory; then quits.
// APPCLIENT_REST_DRIFT_MS sets the hero's drift step (0: every frame) to compare candidates;
// APPCLIENT_REST_STEP_PICTURES=1 prints what one step changes on screen, and
// APPCLIENT_REST_PICTURE names a file for a picture of the window at rest, and
// APPCLIENT_REST_PICTURE_STEPS (lengths in ms, by commas) adds one beside it after each of those
// drift steps.
namespace RestReport {
void watch(QObject *rootObject);
} // namespace RestReport
