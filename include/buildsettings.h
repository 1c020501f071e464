#pragma once

#include <QString>

// Values fixed when the program is built. The production definitions are generated from the
// CMake cache; test executables link their own definitions instead.
namespace BuildSettings {
QString backendHost(); // host[:port] of the operator's backend, reached over HTTPS
QString adminAssetHost(); // host of the operator's administration site (payment icons)
QString cdnHost(); // host of the content network that serves the version manifest
QString connectivityCheckUrl();
QString dnsRemote();
QString dnsLocal();
} // namespace BuildSettings
