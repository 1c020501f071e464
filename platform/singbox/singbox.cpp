// Stand-in for the proxy core: validates config.json and serves the control API (selector
// switching) on the loopback address the file names. It carries no traffic.
#include "singbox.h"

#include "httpRequest.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Limits that keep a local peer without the secret from starving the control API.
constexpr int MaxConnections = 64; // the oldest is closed for a new one
constexpr std::chrono::milliseconds RequestTimeout{ 5000 }; // per request, from the last answer
constexpr qsizetype MaxUnsentBytes = 256 * 1024; // answers the peer has not read yet
constexpr qsizetype ReadChunk = 64 * 1024;

struct Outbound
{
    QString type;
    QStringList members; // selector and urltest only
    QString now; // the member in use, selector and urltest only
};

struct CoreConfig
{
    QHostAddress host;
    quint16 port = 0;
    QByteArray secret;
    QStringList order;
    QHash<QString, Outbound> outbounds;
};

bool switchSet(const char *name)
{
    const QByteArray value = qgetenv(name);
    return !value.isEmpty() && value != "0";
}

// "host:port" with a loopback host (an IP literal, "[::1]" or "localhost").
QString parseController(const QString &text, CoreConfig &config)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return u"external_controller must be host:port"_s;
    QString host = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return u"external_controller has an invalid port"_s;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost"))
        config.host = QHostAddress(QHostAddress::LocalHost);
    else
        config.host = QHostAddress(host);
    if (config.host.isNull() || !config.host.isLoopback())
        return u"external_controller must be a loopback address"_s;
    config.port = quint16(port);
    return {};
}

QString validateGroup(const QString &tag, const QJsonObject &object, const QSet<QString> &tags,
                      Outbound &outbound)
{
    const QJsonValue list = object.value(QLatin1String("outbounds"));
    if (!list.isArray() || list.toArray().isEmpty())
        return u"outbound %1 lists no members"_s.arg(tag);
    for (const QJsonValue &member : list.toArray()) {
        const QString name = member.toString();
        if (!member.isString() || !tags.contains(name) || name == tag)
            return u"outbound %1 lists an unknown member"_s.arg(tag);
        if (!outbound.members.contains(name))
            outbound.members.append(name);
    }
    outbound.now = outbound.members.first();
    const QJsonValue defaultMember = object.value(QLatin1String("default"));
    if (!defaultMember.isUndefined()) {
        if (!outbound.members.contains(defaultMember.toString()))
            return u"outbound %1 has an unknown default"_s.arg(tag);
        outbound.now = defaultMember.toString();
    }
    return {};
}

QString loadConfig(const char *path, CoreConfig &config)
{
    if (!path || !*path)
        return u"no configuration path"_s;
    // Never waits on what is not a regular file (a pipe, a device).
    // own-files: the core reads what the client handed it, the file its door opened
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return u"cannot read configuration: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return u"cannot read configuration: not a regular file"_s;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return u"cannot read configuration: %1"_s.arg(file.errorString());
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return u"configuration is not JSON: %1"_s.arg(parseError.errorString());
    if (!document.isObject())
        return u"configuration is not a JSON object"_s;
    const QJsonObject root = document.object();

    for (const char *name : { "outbounds", "inbounds" }) {
        if (!root.value(QLatin1String(name)).isArray())
            return u"missing section: %1"_s.arg(QLatin1String(name));
    }
    for (const char *name : { "route", "experimental" }) {
        if (!root.value(QLatin1String(name)).isObject())
            return u"missing section: %1"_s.arg(QLatin1String(name));
    }
    for (const char *name : { "log", "dns" }) {
        const QJsonValue value = root.value(QLatin1String(name));
        if (!value.isUndefined() && !value.isObject())
            return u"section %1 is not an object"_s.arg(QLatin1String(name));
    }

    for (const QJsonValue &inbound : root.value(QLatin1String("inbounds")).toArray()) {
        if (!inbound.toObject().value(QLatin1String("type")).isString())
            return u"inbound without type"_s;
    }

    const QJsonArray outbounds = root.value(QLatin1String("outbounds")).toArray();
    QSet<QString> tags;
    for (const QJsonValue &value : outbounds) {
        const QJsonObject object = value.toObject();
        const QString tag = object.value(QLatin1String("tag")).toString();
        const QString type = object.value(QLatin1String("type")).toString();
        if (tag.isEmpty() || type.isEmpty())
            return u"outbound without tag or type"_s;
        if (tags.contains(tag))
            return u"duplicate outbound tag: %1"_s.arg(tag);
        tags.insert(tag);
        config.order.append(tag);
        config.outbounds.insert(tag, Outbound{ type, {}, {} });
    }
    bool hasSelector = false;
    for (const QJsonValue &value : outbounds) {
        const QJsonObject object = value.toObject();
        const QString tag = object.value(QLatin1String("tag")).toString();
        Outbound &outbound = config.outbounds[tag];
        if (outbound.type != QLatin1String("selector") && outbound.type != QLatin1String("urltest"))
            continue;
        hasSelector = hasSelector || outbound.type == QLatin1String("selector");
        if (const QString error = validateGroup(tag, object, tags, outbound); !error.isEmpty())
            return error;
    }
    if (!hasSelector)
        return u"no selector outbound"_s;

    const QJsonValue final
            = root.value(QLatin1String("route")).toObject().value(QLatin1String("final"));
    if (!final.isUndefined() && !final.toString().isEmpty() && !tags.contains(final.toString()))
        return u"route final names an unknown outbound"_s;

    const QJsonValue clashApi = root.value(QLatin1String("experimental"))
                                        .toObject()
                                        .value(QLatin1String("clash_api"));
    if (!clashApi.isObject())
        return u"missing section: experimental.clash_api"_s;
    const QJsonValue controller = clashApi.toObject().value(QLatin1String("external_controller"));
    const QJsonValue secret = clashApi.toObject().value(QLatin1String("secret"));
    if (!controller.isString() || (!secret.isUndefined() && !secret.isString()))
        return u"clash_api needs external_controller and a text secret"_s;
    config.secret = secret.toString().toUtf8();
    return parseController(controller.toString(), config);
}

QByteArray messageBody(const char *message)
{
    return QJsonDocument(QJsonObject{ { u"message"_s, QLatin1String(message) } })
            .toJson(QJsonDocument::Compact);
}

struct Reply
{
    int status = 200;
    QByteArray body;
};

Reply errorReply(int status, const char *message)
{
    return { status, messageBody(message) };
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

class ControlApi
{
public:
    explicit ControlApi(CoreConfig config) : m_config(std::move(config)) { }

    void serve(QTcpSocket *socket)
    {
        if (m_connections.size() >= size_t(MaxConnections)) {
            QTcpSocket *oldest = m_connections.front();
            m_connections.pop_front();
            oldest->abort();
            oldest->deleteLater();
        }
        m_connections.push_back(socket);
        // Qt stops reading from the peer while this much waits unread.
        socket->setReadBufferSize(ReadChunk);

        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        timeout->setInterval(RequestTimeout);
        QObject::connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timeout->start();

        // Looks again while a test holds the answers.
        auto *held = new QTimer(socket);
        held->setSingleShot(true);
        held->setInterval(10);

        auto buffer = std::make_shared<QByteArray>();
        const auto pump = [this, socket, buffer, timeout, held] {
            process(socket, *buffer, *timeout, *held);
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, pump);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        QObject::connect(held, &QTimer::timeout, socket, pump);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }

private:
    // Answers the complete requests in the buffer and reads more, pausing while the peer leaves
    // too many answers unread. While SINGBOX_HOLD_ANSWERS is set nothing is answered (nor timed
    // out): what was asked waits for the switch to be cleared, or goes with a stop.
    void process(QTcpSocket *socket, QByteArray &buffer, QTimer &timeout, QTimer &held)
    {
        while (socket->state() == QAbstractSocket::ConnectedState) {
            if (socket->bytesToWrite() > MaxUnsentBytes)
                return; // resumed by bytesWritten
            if (switchSet("SINGBOX_HOLD_ANSWERS")) {
                timeout.stop();
                held.start();
                return;
            }
            if (!timeout.isActive())
                timeout.start(); // after a hold
            HttpRequest request;
            switch (takeRequest(buffer, request)) {
            case HttpParse::Complete:
                send(socket, handle(request), request.keepAlive);
                if (!request.keepAlive) {
                    socket->disconnectFromHost();
                    return;
                }
                timeout.start();
                continue;
            case HttpParse::BadRequest:
                return fail(socket, buffer, errorReply(400, "Bad Request"));
            case HttpParse::HeaderTooLarge:
                return fail(socket, buffer, errorReply(431, "Request Header Fields Too Large"));
            case HttpParse::BodyTooLarge:
                return fail(socket, buffer, errorReply(413, "Payload Too Large"));
            case HttpParse::Incomplete:
                break;
            }
            if (socket->bytesAvailable() == 0)
                return;
            buffer.append(socket->read(ReadChunk));
        }
        buffer.clear();
    }

    void fail(QTcpSocket *socket, QByteArray &buffer, const Reply &reply)
    {
        buffer.clear();
        send(socket, reply, false);
        socket->disconnectFromHost();
    }

    static void send(QTcpSocket *socket, const Reply &reply, bool keepAlive)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                + reasonPhrase(reply.status) + "\r\n";
        if (reply.status != 204) {
            head += "Content-Type: application/json; charset=utf-8\r\n";
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        }
        if (!keepAlive)
            head += "Connection: close\r\n";
        socket->write(head + "\r\n" + (reply.status == 204 ? QByteArray() : reply.body));
    }

    Reply handle(const HttpRequest &request)
    {
        if (!m_config.secret.isEmpty()
            && !sameBytes(request.authorization, "Bearer " + m_config.secret))
            return errorReply(401, "Unauthorized");

        QByteArray path = request.path;
        if (const qsizetype query = path.indexOf('?'); query >= 0)
            path.truncate(query);
        const bool isGet = request.method == "GET";

        if (path == "/version") {
            if (!isGet)
                return errorReply(405, "Method Not Allowed");
            const QJsonObject version{ { u"version"_s, u"singbox stand-in"_s },
                                       { u"premium"_s, true },
                                       { u"meta"_s, true } };
            return { 200, QJsonDocument(version).toJson(QJsonDocument::Compact) };
        }
        if (path == "/proxies") {
            if (!isGet)
                return errorReply(405, "Method Not Allowed");
            QJsonObject proxies;
            for (const QString &tag : std::as_const(m_config.order))
                proxies.insert(tag, describe(tag));
            return { 200,
                     QJsonDocument(QJsonObject{ { u"proxies"_s, proxies } })
                             .toJson(QJsonDocument::Compact) };
        }
        if (!path.startsWith("/proxies/"))
            return errorReply(404, "Resource not found");

        const QByteArray encodedName = path.mid(int(sizeof("/proxies/")) - 1);
        const QString name = QUrl::fromPercentEncoding(encodedName);
        if (encodedName.contains('/') || !m_config.outbounds.contains(name))
            return errorReply(404, "Resource not found");
        if (isGet)
            return { 200, QJsonDocument(describe(name)).toJson(QJsonDocument::Compact) };
        if (request.method != "PUT")
            return errorReply(405, "Method Not Allowed");
        return select(name, request.body);
    }

    Reply select(const QString &group, const QByteArray &body)
    {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        const QJsonValue member = document.object().value(QLatin1String("name"));
        if (parseError.error != QJsonParseError::NoError || !document.isObject()
            || !member.isString())
            return errorReply(400, "Body invalid");
        Outbound &outbound = m_config.outbounds[group];
        if (outbound.type != QLatin1String("selector"))
            return errorReply(400, "Must be a Selector");
        if (!outbound.members.contains(member.toString()))
            return errorReply(400, "Selector update error: not found");
        outbound.now = member.toString();
        return { 204, {} };
    }

    QJsonObject describe(const QString &tag) const
    {
        static const QHash<QString, QString> typeNames{ { u"selector"_s, u"Selector"_s },
                                                        { u"urltest"_s, u"URLTest"_s },
                                                        { u"direct"_s, u"Direct"_s } };
        const Outbound outbound = m_config.outbounds.value(tag);
        QJsonObject object{ { u"name"_s, tag },
                            { u"type"_s, typeNames.value(outbound.type, outbound.type) },
                            { u"history"_s, QJsonArray() } };
        if (!outbound.members.isEmpty()) {
            object.insert(u"now"_s, outbound.now);
            object.insert(u"all"_s, QJsonArray::fromStringList(outbound.members));
        }
        return object;
    }

    CoreConfig m_config;
    std::list<QTcpSocket *> m_connections; // in the order they were accepted
};

// Owns the control API's listening socket and event loop for the lifetime of one start.
class ControllerThread : public QThread
{
public:
    explicit ControllerThread(CoreConfig config) : m_config(std::move(config)) { }

    std::future<QString> listening() { return m_listening.get_future(); }

protected:
    void run() override
    {
        const QHostAddress host = m_config.host;
        const quint16 port = m_config.port;
        ControlApi api(std::move(m_config));
        QTcpServer server;
        if (!server.listen(host, port)) {
            // The real core's words for a port another program holds.
            const QString reason = server.serverError() == QAbstractSocket::AddressInUseError
                    ? u"address already in use"_s
                    : server.errorString();
            const QString address = host.protocol() == QAbstractSocket::IPv6Protocol
                    ? u"[%1]:%2"_s.arg(host.toString()).arg(port)
                    : u"%1:%2"_s.arg(host.toString()).arg(port);
            m_listening.set_value(u"control API cannot listen on %1: %2"_s.arg(address, reason));
            return;
        }
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                api.serve(socket);
        });
        m_listening.set_value(QString());
        exec();
    }

private:
    CoreConfig m_config;
    std::promise<QString> m_listening;
};

std::mutex g_mutex;
ControllerThread *g_running = nullptr;
std::string g_startResult;
std::string g_stopResult;

void stopRunning()
{
    if (!g_running)
        return;
    g_running->quit();
    g_running->wait();
    delete g_running;
    g_running = nullptr;
}

const char *result(std::string &holder, const QString &text)
{
    holder = text.toStdString();
    return holder.c_str();
}

} // namespace

extern "C" const char *start(const char *configPath)
{
    std::lock_guard lock(g_mutex);
    if (switchSet("SINGBOX_FAIL_START"))
        return result(g_startResult, u"start failed (SINGBOX_FAIL_START)"_s);
    if (g_running)
        return result(g_startResult, u"already started"_s);

    CoreConfig config;
    if (const QString problem = loadConfig(configPath, config); !problem.isEmpty())
        return result(g_startResult, problem);

    auto thread = std::make_unique<ControllerThread>(std::move(config));
    std::future<QString> listening = thread->listening();
    thread->start();
    if (const QString problem = listening.get(); !problem.isEmpty()) {
        thread->wait();
        return result(g_startResult, problem);
    }
    g_running = thread.release();

    // The server's event loop must end before the application's objects go away.
    static std::once_flag cleanupRegistered;
    std::call_once(cleanupRegistered, [] {
        qAddPostRoutine([] {
            std::lock_guard lock(g_mutex);
            stopRunning();
        });
    });
    return result(g_startResult, {});
}

extern "C" const char *stop()
{
    std::lock_guard lock(g_mutex);
    if (switchSet("SINGBOX_FAIL_STOP"))
        return result(g_stopResult, u"stop failed (SINGBOX_FAIL_STOP)"_s);
    if (!g_running)
        return result(g_stopResult, u"not started"_s);
    stopRunning();
    return result(g_stopResult, {});
}
