// Build settings of a test executable: every remote host is the loopback fake backend on the
// port assigned to this test. Compiled once; each executable defines its port
// (appclient_use_test_settings in tests/CMakeLists.txt).
#include "buildsettings.h"

using namespace Qt::StringLiterals;

extern const unsigned short appclientTestPort;

namespace BuildSettings {
QString backendHost()
{
    return u"127.0.0.1:%1"_s.arg(appclientTestPort);
}
QString adminAssetHost()
{
    return u"admin."_s + backendHost();
}
QString cdnHost()
{
    return backendHost();
}
QString connectivityCheckUrl()
{
    return u"https://127.0.0.1:%1/generate_204"_s.arg(appclientTestPort);
}
QString dnsRemote()
{
    return u"https://127.0.0.1/dns-query"_s;
}
QString dnsLocal()
{
    return u"127.0.0.1"_s;
}
} // namespace BuildSettings

namespace TestSupport {
quint16 backendPort()
{
    return appclientTestPort;
}
} // namespace TestSupport
