// Build settings of a test executable: every remote host is the loopback fake backend on the
// port assigned to this test. Compiled once; each executable defines its port
// (appclient_use_test_settings in tests/CMakeLists.txt).
#include "buildsettings.h"

extern const unsigned short appclientTestPort;

namespace BuildSettings {
QString backendHost()
{
    return QStringLiteral("127.0.0.1:%1").arg(appclientTestPort);
}
QString adminAssetHost()
{
    return QStringLiteral("admin.") + backendHost();
}
QString cdnHost()
{
    return backendHost();
}
QString connectivityCheckUrl()
{
    return QStringLiteral("https://127.0.0.1:%1/generate_204").arg(appclientTestPort);
}
QString dnsRemote()
{
    return QStringLiteral("https://127.0.0.1/dns-query");
}
QString dnsLocal()
{
    return QStringLiteral("127.0.0.1");
}
} // namespace BuildSettings

namespace TestSupport {
quint16 backendPort()
{
    return appclientTestPort;
}
} // namespace TestSupport
