#pragma once

class QObject;

// Built into the start-up benchmark's client only: prints the time from process start to the
// window's first frame and, 5 s later, the resident memory, in the lines the bare-window baseline
// prints, then quits.
namespace StartupReport {
void markProcessStart();
void watch(QObject *rootObject);
} // namespace StartupReport
