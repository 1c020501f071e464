// Build settings of a test executable: every remote host is the loopback fake backend on the
// port assigned to this test.
#include "buildsettings.h"

#ifndef APPCLIENT_TEST_PORT
#  error "APPCLIENT_TEST_PORT must be defined"
#endif

namespace BuildSettings {
QString backendHost() { return QStringLiteral("127.0.0.1:%1").arg(APPCLIENT_TEST_PORT); }
QString adminAssetHost() { return QStringLiteral("admin.") + backendHost(); }
QString cdnHost() { return backendHost(); }
QString connectivityCheckUrl() { return QStringLiteral("https://127.0.0.1:%1/generate_204").arg(APPCLIENT_TEST_PORT); }
QString dnsRemote() { return QStringLiteral("https://127.0.0.1/dns-query"); }
QString dnsLocal() { return QStringLiteral("127.0.0.1"); }
} // namespace BuildSettings

namespace TestSupport {
quint16 backendPort() { return APPCLIENT_TEST_PORT; }
} // namespace TestSupport
