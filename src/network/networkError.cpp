#include "networkError.h"

#include "networkHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr char CertificateDatesProperty[] = "appclientCertificateDatesOnly";

// The server's "msg" when the body is a JSON object carrying a non-empty one, else the body.
QString messageFromBody(const QByteArray &body, bool *fromServer)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue msg = document.object().value(QLatin1String("msg"));
        if (msg.isString() && !msg.toString().isEmpty()) {
            *fromServer = true;
            return msg.toString();
        }
    }
    return QString::fromUtf8(body);
}

// Outside its dates by this computer's clock.
bool outOfDate(const QSslCertificate &certificate)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return certificate.expiryDate() < now || certificate.effectiveDate() > now;
}

// A trusted certificate that this computer's clock puts outside its dates: with the clock far
// ahead the roots have expired too, and Qt leaves expired roots out of the trust store, so the
// chain then ends at an issuer it cannot find.
bool trustedButOutOfDate(const QSslCertificate &certificate, const QList<QSslCertificate> &trusted)
{
    return std::any_of(trusted.cbegin(), trusted.cend(), [&](const QSslCertificate &ca) {
        const bool named
                = ca == certificate || ca.subjectDisplayName() == certificate.issuerDisplayName();
        return named && outOfDate(ca);
    });
}
} // namespace

bool NetworkError::refusedForDatesOnly(const QList<QSslError> &errors,
                                       const QList<QSslCertificate> &trusted)
{
    bool dates = false;
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::CertificateNotYetValid:
        case QSslError::CertificateExpired:
            dates = true;
            break;
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificateInChain:
            if (!trustedButOutOfDate(error.certificate(), trusted))
                return false;
            break;
        // A server whose own self-signed certificate is the trusted one (a build that trusts its
        // own, as the tests and the demo do), out of its dates: Qt left it out of the trust store
        // and names it self-signed. Only that very certificate counts, never one of the same name.
        case QSslError::SelfSignedCertificate:
            if (!trusted.contains(error.certificate()) || !outOfDate(error.certificate()))
                return false;
            break;
        default:
            return false;
        }
    }
    return dates;
}

NetworkError::NetworkError(QNetworkReply *reply)
    : m_errorCode(reply->error()),
      m_statusCode(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()),
      m_clockError(m_errorCode == QNetworkReply::SslHandshakeFailedError
                   && reply->property(CertificateDatesProperty).toBool())
{
    // A reply aborted by its time-out is closed and has nothing left to read.
    const QByteArray body = reply->isReadable() ? takeReplyBody(reply) : QByteArray();
    const QString message
            = body.isEmpty() ? reply->errorString() : messageFromBody(body, &m_hasServerMessage);
    m_message = message.toStdString();
}

NetworkError::NetworkError(QNetworkReply::NetworkError errorCode, const QString &message,
                           int httpStatusCode)
    : m_errorCode(errorCode), m_statusCode(httpStatusCode), m_message(message.toStdString())
{ }

NetworkError NetworkError::tooLarge()
{
    NetworkError error(QNetworkReply::UnknownContentError, u"Too large to show"_s, 0);
    error.m_tooLarge = true;
    return error;
}

void NetworkError::watchCertificateDates(QNetworkReply *reply)
{
    QObject::connect(
            reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &errors) {
                reply->setProperty(
                        CertificateDatesProperty,
                        refusedForDatesOnly(errors, reply->sslConfiguration().caCertificates()));
            });
}

const char *NetworkError::what() const noexcept
{
    return m_message.c_str();
}

QString NetworkError::message() const
{
    return QString::fromStdString(m_message);
}

bool NetworkError::isConnectionError() const
{
    switch (m_errorCode) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

bool NetworkError::isTimeoutError() const
{
    return m_errorCode == QNetworkReply::TimeoutError
            || m_errorCode == QNetworkReply::OperationCanceledError;
}

bool NetworkError::isAuthError() const
{
    return m_statusCode == 401 || m_statusCode == 403;
}

bool NetworkError::isServerError() const
{
    return m_statusCode >= 500 && m_statusCode <= 599;
}

Failure::Kind NetworkError::kind() const
{
    if (isAuthError())
        return Failure::ExpiredLogin;
    if (isTimeoutError())
        return Failure::Timeout;
    if (isClockError())
        return Failure::Clock;
    if (isConnectionError())
        return Failure::Network;
    if (isServerError())
        return Failure::Unknown;
    if (m_hasServerMessage || m_statusCode == 429)
        return Failure::Refused;
    // Transport failures below the content errors: proxy, TLS and the like.
    if (m_errorCode != QNetworkReply::NoError && m_errorCode < QNetworkReply::ContentAccessDenied)
        return Failure::Network;
    return Failure::Unknown;
}

QString NetworkError::userMessage() const
{
    if (isAuthError())
        return u"Authentication expired, please log in again"_s;
    if (isTimeoutError())
        return u"Connection timed out"_s;
    if (isConnectionError())
        return u"Unable to connect to server"_s;
    if (isServerError())
        return u"Server error, please try again later"_s;
    if (isClockError())
        return u"Secure connection refused. Please check your computer's date and time"_s;
    return message();
}

QString NetworkError::userText(const QString &fallback) const
{
    if (isAuthError() || isTimeoutError() || isConnectionError() || isServerError()
        || isClockError())
        return userMessage();
    if (m_hasServerMessage || m_tooLarge)
        return message();
    if (m_statusCode == 429)
        return u"Too many requests"_s;
    return fallback;
}
