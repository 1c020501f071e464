#pragma once

#include "network/failure.h"

#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <exception>
#include <string>

// The failure of a request: transport error, HTTP status and a message taken from the reply.
// Thrown by value from synchronous requests and handed to the error callback of asynchronous ones.
class NetworkError : public std::exception
{
public:
    // Reads a finished, failed reply (consumes its body).
    explicit NetworkError(QNetworkReply *reply);
    NetworkError(QNetworkReply::NetworkError errorCode, const QString &message, int httpStatusCode);
    ~NetworkError() override = default;

    // A reply longer than the request allowed, left unread.
    static NetworkError tooLarge();
    bool isTooLarge() const { return m_tooLarge; }

    const char *what() const noexcept override;

    QNetworkReply::NetworkError errorCode() const { return m_errorCode; }
    int httpStatusCode() const { return m_statusCode; }
    QString message() const;

    bool isConnectionError() const;
    bool isTimeoutError() const;
    bool isAuthError() const;
    bool isServerError() const;
    // The TLS handshake failed only because the certificate is not yet valid or has expired at
    // this computer's time: most often a clock set wrong.
    bool isClockError() const { return m_clockError; }

    // Records on the reply whether its certificate is refused for its dates alone, for the error
    // built from it; call before the reply can report SSL errors.
    static void watchCertificateDates(QNetworkReply *reply);
    // Whether a handshake's errors come from this computer's clock alone: a certificate outside
    // its dates, and any issuer left unfound (or a self-signed certificate itself) is a trusted
    // one that the clock puts out of date.
    static bool refusedForDatesOnly(const QList<QSslError> &errors,
                                    const QList<QSslCertificate> &trusted);

    // The kind of failure: an expired login (HTTP 401 or 403), a time-out, a certificate refused
    // for this computer's clock, no connection (also any other transport failure), a refusal the
    // backend explained (its "msg", or HTTP 429), else unknown (a server error, an unreadable
    // reply).
    Failure::Kind kind() const;

    // A short English text for the user.
    QString userMessage() const;
    // The text a failure signal carries: userMessage() for a classified failure, else the
    // server's "msg", else fallback; never a raw body or Qt's transport text.
    QString userText(const QString &fallback = QStringLiteral("Request failed")) const;

    // True when message() is the server's "msg" taken from a JSON error body.
    bool hasServerMessage() const { return m_hasServerMessage; }

private:
    QNetworkReply::NetworkError m_errorCode = QNetworkReply::NoError;
    int m_statusCode = 0;
    std::string m_message;
    bool m_hasServerMessage = false;
    bool m_clockError = false;
    bool m_tooLarge = false;
};
