#pragma once

#include <QString>

namespace TestSupport {
// The loopback port that this test executable's build settings name as the backend.
quint16 backendPort();
// Makes this process trust the test-only certificate of the fake backend.
void trustTestCertificate();
} // namespace TestSupport
