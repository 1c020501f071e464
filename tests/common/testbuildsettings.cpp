// Build settings of a test executable: every remote host is the loopback fake backend on the
// port assigned to this test. Compiled once; each executable defines its port
// (appclient_use_test_settings in tests/CMakeLists.txt), and a ctest entry that shares the
// executable with others run beside it names its own in APPCLIENT_TEST_PORT.
#include "buildsettings.h"

using namespace Qt::StringLiterals;

extern const unsigned short appclientTestPort;

namespace {
quint16 testPort()
{
    static const quint16 port = [] {
        bool ok = false;
        const uint named = qEnvironmentVariableIntValue("APPCLIENT_TEST_PORT", &ok);
        return ok && named > 0 && named < 65536 ? quint16(named) : quint16(appclientTestPort);
    }();
    return port;
}
} // namespace

namespace BuildSettings {
QString backendHost()
{
    return u"127.0.0.1:%1"_s.arg(testPort());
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
    return u"https://127.0.0.1:%1/generate_204"_s.arg(testPort());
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
    return testPort();
}
} // namespace TestSupport
