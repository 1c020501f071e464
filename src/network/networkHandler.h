#pragma once

#include "networkError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class NetworkRequest;

// The body a reply of this request layer brought, all of it that arrived; what was taken is not
// given again.
QByteArray takeReplyBody(QNetworkReply *reply);

// The URL as it appears in the log: display form with every query value masked.
QString loggedUrl(const QUrl &url);

// Holder of the one access manager through which every request of the program goes.
class NetworkHandler : public QObject
{
    Q_OBJECT

public:
    static NetworkHandler *getDirectInstance();
    ~NetworkHandler() override;

    // A request on this handler's manager with default settings.
    NetworkRequest request();

private:
    NetworkHandler();

    QNetworkAccessManager *m_manager;
};

// A request built with chained setters and sent synchronously (waiting in a nested event loop,
// throwing NetworkError on failure) or asynchronously (one callback in the context's thread).
// Every request writes one log line before it is sent and one after it has finished.
class NetworkRequest
{
public:
    using JsonCallback = std::function<void(const QJsonDocument &)>;
    using RawCallback = std::function<void(const QByteArray &)>;
    using ErrorCallback = std::function<void(const NetworkError &)>;

    explicit NetworkRequest(QNetworkAccessManager *manager);

    NetworkRequest &url(const QUrl &url);
    NetworkRequest &body(const QByteArray &body);
    NetworkRequest &header(const QByteArray &name, const QByteArray &value);
    NetworkRequest &headers(std::initializer_list<std::pair<QByteArray, QByteArray>> headers);
    // Sent as "Authorization: Bearer <token>"; a raw "Authorization" header wins over it.
    NetworkRequest &authToken(const QString &token);
    // Redirects are followed (never from HTTPS to HTTP); "Authorization" is not sent on to
    // another origin. When off, a redirect reply is the result.
    NetworkRequest &followRedirects(bool follow);
    // Transfer time-out in milliseconds: the longest time without data moving; 0 disables it.
    NetworkRequest &timeout(int milliseconds);
    // The longest reply body taken, in bytes, counted as it arrives; a longer one is left unread
    // and fails as too large (NetworkError::isTooLarge()) at once. 0: no bound.
    NetworkRequest &maximumReplySize(qint64 bytes);

    QJsonDocument get();
    QJsonDocument post();
    bool put();
    QByteArray getRaw();
    // Sends with the given verb and waits; the caller releases the returned reply (deleteLater)
    // and takes its body with takeReplyBody().
    QNetworkReply *execute(const QByteArray &verb);

    void getAsync(QObject *context, JsonCallback onSuccess, ErrorCallback onError);
    void postAsync(QObject *context, JsonCallback onSuccess, ErrorCallback onError);
    void getRawAsync(QObject *context, RawCallback onSuccess, ErrorCallback onError);
    void executeAsync(const QByteArray &verb, QObject *context, RawCallback onSuccess,
                      ErrorCallback onError, bool jsonContentType);

private:
    QNetworkRequest buildRequest(bool jsonContentType) const;
    QNetworkReply *perform(const QByteArray &verb, const QByteArray &body, bool jsonContentType);

    QNetworkAccessManager *m_manager;
    QUrl m_url;
    QByteArray m_body;
    QString m_authToken;
    QMap<QByteArray, QByteArray> m_headers;
    bool m_followRedirects = true;
    int m_timeout = 30000;
    qint64 m_maximumReplySize = 0;
};
