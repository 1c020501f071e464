#pragma once

// A scriptable HTTPS server on 127.0.0.1 standing in for the operator's backend in tests.
//
//   FakeBackend backend;                     // listens on TestSupport::backendPort()
//   backend.on("POST", u"/v1/auth/login"_s,
//              FakeBackend::success(QJsonObject{{u"token"_s, u"abc"_s}}));
//   backend.on("GET", u"/slow"_s, FakeBackend::Reply::text("late").delayed(200));
//   backend.on("GET", u"/v1/x"_s, [](const FakeBackend::Request &r) { return ...; });
//   ... run the code under test ...
//   QCOMPARE(backend.requests().size(), 1);
//   QCOMPARE(backend.lastRequest().header("Authorization"), "abc");
//
// Routes match the exact method and path (the query is not part of the match); a later on() for
// the same method and path replaces the earlier one; an unmatched request gets 404 with an empty
// body. Replies may be delayed, held until released by the test, stalled after part of the body,
// trickled byte by byte, or dropped (connection closed without a reply). Every request is
// recorded. The server uses the test certificate; call TestSupport::trustTestCertificate() so the
// client trusts it. Runs on the thread that creates it, so synchronous requests of the client
// (nested event loops) are served too; serveBeside() moves it to a thread of its own, where what
// it costs (TLS included) is not the caller's: routes and recorded requests stay the caller's to
// set and read, the held replies and the certificate are for a backend served here.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

class QSslServer;
class QSslSocket;
class QThread;

class FakeBackend : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QList<std::pair<QByteArray, QByteArray>> headers; // in the order received
        QByteArray body;

        // Value of a header, names compared case-insensitively; empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        QJsonObject json() const; // the body as a JSON object (empty when it is not one)
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers; // Content-Length is added
        int delayMs = 0; // wait before answering
        bool hold = false; // keep the request until releaseHeld()
        int stallAfterBytes = -1; // >= 0: send the head and that many body bytes, then go silent
        int trickleMs = 0; // > 0: send the body one byte per interval
        bool drop = false; // close the connection without answering
        bool unannounced = false; // no Content-Length: the body ends where the connection closes

        static Reply json(const QJsonValue &objectOrArray, int status = 200);
        static Reply text(const QByteArray &body, int status = 200);
        static Reply redirect(const QUrl &location, int status = 302);
        static Reply dropped();

        Reply &withHeader(const QByteArray &name, const QByteArray &value);
        Reply &delayed(int ms);
        Reply &held();
        Reply &stalled(int afterBytes = 0);
        Reply &trickled(int intervalMs);
        Reply &withoutLength();
    };

    using Handler = std::function<Reply(const Request &)>;

    // The backend's reply envelope: {"msg": msg, "data": data}.
    static Reply success(const QJsonValue &data = QJsonObject());
    static Reply envelope(const QString &msg, const QJsonValue &data = QJsonObject(),
                          int status = 200);

    // Listens at once on the given port (TestSupport::backendPort() by default; 0 picks one).
    explicit FakeBackend(int port = -1, QObject *parent = nullptr);
    ~FakeBackend() override;

    // Serves this certificate (PEM, for the test key) from the next connection on; open
    // connections are closed.
    void useCertificate(const QString &certificateFile);

    bool isListening() const;
    quint16 port() const;
    QUrl url(const QString &path) const; // https://127.0.0.1:<port><path>

    void on(const QByteArray &method, const QString &path, const Reply &reply);
    void on(const QByteArray &method, const QString &path, Handler handler);
    void clearRoutes();

    QList<Request> requests() const;
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    Request lastRequest() const;
    void clearRequests();
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    int heldCount() const { return int(m_held.size()); }
    bool waitForHeld(int count = 1, int timeoutMs = 5000) const;
    // Connections whose clients have not closed them yet.
    int openConnections() const { return int(m_connections.size()); }
    void releaseHeld(); // answers every held request, oldest first
    void releaseHeld(const Reply &reply); // the same, with this reply instead of the held one

    // Serves from a thread of its own from now on, or again from the calling thread.
    void serveBeside();
    void serveHere();

signals:
    void requestReceived(const FakeBackend::Request &request);

private:
    struct Connection;
    struct Held
    {
        std::shared_ptr<Connection> connection;
        Reply reply;
    };

    void accept();
    void process(const std::shared_ptr<Connection> &connection);
    void respond(const std::shared_ptr<Connection> &connection, const Reply &reply);
    void write(const std::shared_ptr<Connection> &connection, const Reply &reply);

    Handler route(const Request &request) const;

    QSslServer *m_server;
    mutable QMutex m_lock; // the routes and the requests, set and read from the caller's thread
    QHash<QByteArray, Handler> m_routes; // "METHOD path"
    QList<Request> m_requests;
    std::unique_ptr<QThread> m_beside;
    QList<Held> m_held;
    QList<std::shared_ptr<Connection>> m_connections;
};
