#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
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

QString pngDataUrl(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
} // namespace TestSupport
