#include "networkError.h"

#include <QJsonDocument>
#include <QJsonObject>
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
} // namespace

NetworkError::NetworkError(QNetworkReply *reply)
    : m_errorCode(reply->error()),
      m_statusCode(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()),
      m_clockError(m_errorCode == QNetworkReply::SslHandshakeFailedError
                   && reply->property(CertificateDatesProperty).toBool())
{
    // A reply aborted by its time-out is closed and has nothing left to read.
    const QByteArray body = reply->isReadable() ? reply->readAll() : QByteArray();
    const QString message
            = body.isEmpty() ? reply->errorString() : messageFromBody(body, &m_hasServerMessage);
    m_message = message.toStdString();
}

NetworkError::NetworkError(QNetworkReply::NetworkError errorCode, const QString &message,
                           int httpStatusCode)
    : m_errorCode(errorCode), m_statusCode(httpStatusCode), m_message(message.toStdString())
{ }

void NetworkError::watchCertificateDates(QNetworkReply *reply)
{
    QObject::connect(
            reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &errors) {
                const bool datesOnly = !errors.isEmpty()
                        && std::all_of(errors.cbegin(), errors.cend(), [](const QSslError &error) {
                               return error.error() == QSslError::CertificateNotYetValid
                                       || error.error() == QSslError::CertificateExpired;
                           });
                reply->setProperty(CertificateDatesProperty, datesOnly);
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
    if (m_hasServerMessage)
        return message();
    if (m_statusCode == 429)
        return u"Too many requests"_s;
    return fallback;
}
