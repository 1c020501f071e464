#include "testsupport.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace TestSupport {
void trustTestCertificate()
{
    auto config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QStringLiteral(APPCLIENT_TEST_CERT));
    QSslConfiguration::setDefaultConfiguration(config);
}

QString certificateFile()
{
    return QStringLiteral(APPCLIENT_TEST_CERT);
}

QString keyFile()
{
    return QStringLiteral(APPCLIENT_TEST_KEY);
}

QString notYetValidCertificateFile()
{
    return QStringLiteral(APPCLIENT_TEST_CERT_NOT_YET_VALID);
}

QString expiredCertificateFile()
{
    return QStringLiteral(APPCLIENT_TEST_CERT_EXPIRED);
}

QString farAheadCertificateFile()
{
    return QStringLiteral(APPCLIENT_TEST_CERT_FAR_AHEAD);
}

QString expiredAuthorityFile()
{
    return QStringLiteral(APPCLIENT_TEST_CA_EXPIRED);
}

QString selfSignedFarAheadCertificateFile()
{
    return QStringLiteral(APPCLIENT_TEST_CERT_SELF_SIGNED_FAR_AHEAD);
}
} // namespace TestSupport
