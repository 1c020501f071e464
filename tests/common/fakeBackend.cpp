/*
 * Answers HTTP/1.1 requests over TLS on the loopback address with replies chosen by method and
 * path, and records the requests it parses. A socket's bytes gather in its Connection; process()
 * cuts one complete request off that buffer, records it, looks up its handler and gives the reply
 * to respond(), which parks it, delays it or passes it to write(). After an ordinary reply write()
 * clears the busy flag and calls process() again, so requests queued on one connection are
 * answered in order. Routes and recorded requests are guarded by m_lock, because after
 * serveBeside() the socket work runs on a second thread until serveHere() brings it back.
 */
#include "fakeBackend.h"

#include "testsupport.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

// Shared by the list of connections, the socket's slots and any held or delayed reply, so it can
// outlive its socket; the QPointer is then null, which respond() and write() check first.
struct FakeBackend::Connection
{
    QPointer<QSslSocket> socket;
    QByteArray buffer;
    bool busy = false; // a reply is pending; later requests on this connection wait
};

namespace {
// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // Any other status still gets a phrase: 418 goes out as "HTTP/1.1 418 Status".
    default:
        return "Status";
    }
}
} // namespace

// The first match wins, whatever its case. A missing header and an empty one both give an empty
// value; hasHeader() tells them apart.
QByteArray FakeBackend::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeBackend::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject FakeBackend::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Only arrays and objects keep their content: a string, number or null passes through toObject()
// and is sent as {}.
FakeBackend::Reply FakeBackend::Reply::json(const QJsonValue &value, int status)
{
    const QJsonDocument document
            = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return text(document.toJson(QJsonDocument::Compact), status)
            .withHeader("Content-Type", "application/json");
}

FakeBackend::Reply FakeBackend::Reply::text(const QByteArray &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

FakeBackend::Reply FakeBackend::Reply::redirect(const QUrl &location, int status)
{
    return text({}, status).withHeader("Location", location.toEncoded());
}

FakeBackend::Reply FakeBackend::Reply::dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

// Appends without replacing, so a Content-Type added to a json() reply is sent as a second header
// line.
FakeBackend::Reply &FakeBackend::Reply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({ name, value });
    return *this;
}

FakeBackend::Reply &FakeBackend::Reply::delayed(int ms)
{
    delayMs = ms;
    return *this;
}

FakeBackend::Reply &FakeBackend::Reply::held()
{
    hold = true;
    return *this;
}

FakeBackend::Reply &FakeBackend::Reply::stalled(int afterBytes)
{
    stallAfterBytes = afterBytes;
    return *this;
}

FakeBackend::Reply &FakeBackend::Reply::trickled(int intervalMs)
{
    trickleMs = intervalMs;
    return *this;
}

// write() then marks the end of the body by closing the connection.
FakeBackend::Reply &FakeBackend::Reply::withoutLength()
{
    unannounced = true;
    return *this;
}

FakeBackend::Reply FakeBackend::success(const QJsonValue &data)
{
    return envelope(u"success"_s, data);
}

FakeBackend::Reply FakeBackend::envelope(const QString &msg, const QJsonValue &data, int status)
{
    return Reply::json(QJsonObject{ { u"msg"_s, msg }, { u"data"_s, data } }, status);
}

// The server is a child of the backend, so moveToThread() takes it along. A negative port means
// the test setup's port; 0 lets the system choose a free one, which port() then reports. A failed
// listen only warns, so isListening() has to be asked.
FakeBackend::FakeBackend(int port, QObject *parent)
    : QObject(parent), m_server(new QSslServer(this))
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(
            QSslCertificate(readFile(TestSupport::certificateFile()), QSsl::Pem));
    config.setPrivateKey(QSslKey(readFile(TestSupport::keyFile()), QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(config);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &FakeBackend::accept);
    const quint16 listenPort = port < 0 ? TestSupport::backendPort() : quint16(port);
    if (!m_server->listen(QHostAddress::LocalHost, listenPort))
        qWarning("FakeBackend: cannot listen on port %u: %s", unsigned(listenPort),
                 qPrintable(m_server->errorString()));
}

void FakeBackend::useCertificate(const QString &certificateFile)
{
    QSslConfiguration config = m_server->sslConfiguration();
    config.setLocalCertificate(QSslCertificate(readFile(certificateFile), QSsl::Pem));
    m_server->setSslConfiguration(config);
    // Open connections keep the certificate they began with.
    const auto open = m_connections;
    // abort() can emit disconnected at once, and that slot removes the entry from m_connections;
    // the loop therefore walks a copy.
    for (const auto &connection : open) {
        if (connection->socket)
            connection->socket->abort();
    }
}

FakeBackend::~FakeBackend()
{
    // The second thread has to be finished before the members its slots use are destroyed.
    serveHere();
    // The sockets are deleted later, with the server, when m_connections is already gone; their
    // slots must not run then.
    for (const auto &connection : std::as_const(m_connections)) {
        if (connection->socket)
            connection->socket->disconnect(this);
    }
}

bool FakeBackend::isListening() const
{
    return m_server->isListening();
}

quint16 FakeBackend::port() const
{
    return m_server->serverPort();
}

QUrl FakeBackend::url(const QString &path) const
{
    return QUrl(u"https://127.0.0.1:%1%2"_s.arg(port()).arg(path));
}

void FakeBackend::on(const QByteArray &method, const QString &path, const Reply &reply)
{
    on(method, path, [reply](const Request &) { return reply; });
}

// The key is the method, a space and the decoded path without its query: a request for GET
// /a%20b?x=1 is looked up as "GET /a b".
void FakeBackend::on(const QByteArray &method, const QString &path, Handler handler)
{
    const QMutexLocker locker(&m_lock);
    m_routes.insert(method + ' ' + path.toUtf8(), std::move(handler));
}

void FakeBackend::clearRoutes()
{
    const QMutexLocker locker(&m_lock);
    m_routes.clear();
}

// Returns a copy, so the handler runs with the lock released and may itself add routes or read the
// requests. Without a match it is empty, which process() answers with 404.
FakeBackend::Handler FakeBackend::route(const Request &request) const
{
    const QMutexLocker locker(&m_lock);
    return m_routes.value(request.method + ' ' + request.path.toUtf8());
}

QList<FakeBackend::Request> FakeBackend::requests() const
{
    const QMutexLocker locker(&m_lock);
    return m_requests;
}

FakeBackend::Request FakeBackend::lastRequest() const
{
    const QMutexLocker locker(&m_lock);
    return m_requests.isEmpty() ? Request() : m_requests.last();
}

void FakeBackend::clearRequests()
{
    const QMutexLocker locker(&m_lock);
    m_requests.clear();
}

// Has to be called on the thread the backend lives in, since an object can only be pushed to
// another thread from its own. Handlers run on the new thread from then on.
void FakeBackend::serveBeside()
{
    if (m_beside)
        return;
    m_beside = std::make_unique<QThread>();
    m_beside->setObjectName(u"fake backend"_s);
    m_beside->start();
    moveToThread(m_beside.get());
}

// The move back must run on the second thread, so it is queued there while the caller blocks;
// calling this from that thread itself would deadlock. Only after the move is the thread stopped,
// and it is waited for because a running QThread must not be destroyed.
void FakeBackend::serveHere()
{
    if (!m_beside)
        return;
    QThread *here = QThread::currentThread();
    QMetaObject::invokeMethod(
            this, [this, here] { moveToThread(here); }, Qt::BlockingQueuedConnection);
    m_beside->quit();
    m_beside->wait();
    m_beside.reset();
}

QList<FakeBackend::Request> FakeBackend::requests(const QByteArray &method,
                                                  const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : requests()) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

// qWaitFor keeps the caller's event loop turning, so a backend living on that same thread can go
// on serving meanwhile.
bool FakeBackend::waitForRequests(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMs);
}

bool FakeBackend::waitForHeld(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_held.size() >= count; }, timeoutMs);
}

void FakeBackend::releaseHeld()
{
    // The list is emptied first: answering can start the next request on a connection, and if that
    // reply is held too it belongs to the new list.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &entry : held) {
        Reply reply = entry.reply;
        // Otherwise respond() would park it again. A delay set on the reply still applies, counted
        // from the release.
        reply.hold = false;
        respond(entry.connection, reply);
    }
}

void FakeBackend::releaseHeld(const Reply &reply)
{
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &entry : held) {
        Reply answer = reply;
        answer.hold = false;
        respond(entry.connection, answer);
    }
}

void FakeBackend::accept()
{
    // One signal may stand for several waiting connections.
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        m_connections.append(connection);
        connect(socket, &QSslSocket::readyRead, this, [this, connection] {
            connection->buffer += connection->socket->readAll();
            process(connection);
        });
        connect(socket, &QSslSocket::disconnected, this, [this, connection] {
            m_connections.removeOne(connection);
            // Deleted later because the socket is still emitting this signal.
            connection->socket->deleteLater();
        });
        // Bytes that came before readyRead was connected may bring no further signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0) {
            connection->buffer += socket->readAll();
            process(connection);
        }
    }
}

// Handles at most one request per call. An incomplete one stays in the buffer and is parsed afresh
// when more bytes arrive.
void FakeBackend::process(const std::shared_ptr<Connection> &connection)
{
    if (connection->busy)
        return;
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');

    Request request;
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const qsizetype queryStart = target.indexOf('?');
    // Decoded only after the query is cut off, so an encoded %3F in the path does not start a
    // query.
    request.path
            = QUrl::fromPercentEncoding(target.first(queryStart < 0 ? target.size() : queryStart));
    if (queryStart >= 0)
        request.query = QUrlQuery(QString::fromUtf8(target.mid(queryStart + 1)));
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        request.headers.append({ name, value });
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    // With the blank line's four bytes at 100 and a Content-Length of 20, the body starts at 104
    // and 124 bytes are needed.
    if (connection->buffer.size() < bodyStart + contentLength)
        return;
    request.body = connection->buffer.mid(bodyStart, contentLength);
    connection->buffer.remove(0, bodyStart + contentLength);

    {
        // Locked for the append alone: route() takes the same lock below, and slots of the signal
        // may read the requests.
        const QMutexLocker locker(&m_lock);
        m_requests.append(request);
    }
    emit requestReceived(request);
    const Handler handler = route(request);
    // Set before respond(), because write() may clear it again within that call.
    connection->busy = true;
    respond(connection, handler ? handler(request) : Reply::text({}, 404));
}

void FakeBackend::respond(const std::shared_ptr<Connection> &connection, const Reply &reply)
{
    if (!connection->socket)
        return;
    // Holding goes before delaying.
    if (reply.hold) {
        m_held.append({ connection, reply });
    } else if (reply.delayMs > 0) {
        // With the socket as context, the reply is dropped if the socket is deleted before the
        // time is up.
        QTimer::singleShot(reply.delayMs, connection->socket,
                           [this, connection, reply] { write(connection, reply); });
    } else {
        write(connection, reply);
    }
}

void FakeBackend::write(const std::shared_ptr<Connection> &connection, const Reply &reply)
{
    QSslSocket *socket = connection->socket;
    if (!socket)
        return;
    if (reply.drop) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
            + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (reply.unannounced) {
        socket->write(head + "Connection: close\r\n\r\n" + reply.body);
        // Closes only once the bytes written above have been sent.
        socket->disconnectFromHost();
        return;
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";

    // Content-Length names the whole body: stalled at 5 of 20 bytes, the client goes on waiting
    // for 15. Zero sends the head alone.
    if (reply.stallAfterBytes >= 0) {
        // The connection stays busy: nothing more is ever sent on it.
        socket->write(head + reply.body.left(reply.stallAfterBytes));
        return;
    }
    if (reply.trickleMs > 0 && !reply.body.isEmpty()) {
        socket->write(head);
        // Owned by the socket, so the trickle ends with it.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket,
                [this, connection, timer, sent, body = reply.body] {
                    // One byte per tick: a body of 3 bytes at 10 ms takes about 30 ms, and the
                    // third tick ends the reply.
                    connection->socket->write(body.mid((*sent)++, 1));
                    if (*sent < body.size())
                        return;
                    timer->deleteLater();
                    connection->busy = false;
                    process(connection);
                });
        timer->start(reply.trickleMs);
        return;
    }
    socket->write(head + reply.body);
    // Cleared before process(), which would otherwise return at once; the next request may already
    // be in the buffer, with no readyRead to come for it.
    connection->busy = false;
    process(connection);
}
