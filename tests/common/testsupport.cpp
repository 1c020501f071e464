#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSslCertificate>
#include <QSslConfiguration>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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
bool leaveStaleSocket(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (fd < 0 || size_t(native.size()) >= sizeof address.sun_path)
        return false;
    qstrcpy(address.sun_path, native.constData());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace TestSupport
