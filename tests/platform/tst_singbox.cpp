/*
 * Runs a control server inside the test process through start() and stop() and checks its HTTP
 * API, its configuration checks and its handling of connections. Both calls return text, empty on
 * success and a reason otherwise. A test takes the port picked by init(), builds a configuration
 * with baseConfig(), changes it with patched() where needed, writes it to a temporary file and
 * passes the path to start(). Requests then go through call() when ordinary HTTP will do, or
 * through raw sockets when the bytes or the timing matter. The running server is state shared by
 * the whole process, so cleanup() stops it before the next test or data row begins.
 */
#include "singbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// A change of the base configuration: the value at a "/"-separated path ("-" appends to an
// array); an undefined value removes the member.
using Patches = QList<std::pair<QString, QJsonValue>>;
// Lets a whole patch list be a test data column. The alias is needed here too: the comma inside
// the pair's template arguments would split the macro's argument.
Q_DECLARE_METATYPE(Patches)

namespace {

// Works on copies and rebuilds the tree on the way back up, so the caller's node stays as it was
// and the result has to be used. For outbounds/4/default the recursion goes object, array, object,
// and each level stores the changed child again. A member missing along the way is created as an
// object, even when the last step is a removal.
QJsonValue patched(const QJsonValue &node, QStringList path, const QJsonValue &value)
{
    // End of the path: the value takes the place of whatever node was here.
    if (path.isEmpty())
        return value;
    const QString key = path.takeFirst();
    // Removal happens one level above the target, because a container has to drop the entry
    // itself. Further up, an undefined value is just handed down.
    const bool remove = path.isEmpty() && value.isUndefined();
    // In an array the key is an index that must already exist, unless it is "-". Removing an entry
    // shifts the later ones down, which matters to a list of patches applied in turn.
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        if (key == "-"_L1)
            array.append(patched({}, path, value));
        else if (remove)
            array.removeAt(key.toInt());
        else
            array[key.toInt()] = patched(array.at(key.toInt()), path, value);
        return array;
    }
    QJsonObject object = node.toObject();
    if (remove)
        object.remove(key);
    else
        object[key] = patched(object.value(key), path, value);
    return object;
}

// The group members are left out when the list is empty, so a plain outbound has no "outbounds"
// member at all. A group with an empty list has to be made by patching.
QJsonObject outbound(const QString &type, const QString &tag, const QStringList &members = {})
{
    QJsonObject object{ { u"type"_s, type }, { u"tag"_s, tag } };
    if (!members.isEmpty())
        object.insert(u"outbounds"_s, QJsonArray::fromStringList(members));
    return object;
}

// A valid configuration that the tests damage one spot at a time. An undefined secret leaves the
// member out, which differs from a secret that is present but empty.
QJsonObject baseConfig(quint16 port, const QJsonValue &secret)
{
    QJsonObject clashApi{ { u"external_controller"_s, u"127.0.0.1:%1"_s.arg(port) } };
    if (!secret.isUndefined())
        clashApi.insert(u"secret"_s, secret);
    // The order is part of the contract, since patches address outbounds by index: 0 to 2 are a, b
    // and c, 3 is proxy, 4 is auto pick, 5 is urltest and 6 is direct. Member c is in auto pick
    // but not in proxy, which gives the tests an outbound that exists and still cannot be selected
    // there.
    const QJsonArray outbounds{ outbound(u"shadowsocks"_s, u"a"_s),
                                outbound(u"vless"_s, u"b"_s),
                                outbound(u"hysteria2"_s, u"c"_s),
                                outbound(u"selector"_s, u"proxy"_s, { u"a"_s, u"b"_s }),
                                outbound(u"selector"_s, u"auto pick"_s, { u"b"_s, u"c"_s }),
                                outbound(u"urltest"_s, u"urltest"_s, { u"a"_s, u"b"_s, u"c"_s }),
                                outbound(u"direct"_s, u"direct"_s) };
    const QJsonObject mixed{ { u"type"_s, u"mixed"_s },
                             { u"tag"_s, u"mixed-in"_s },
                             { u"listen"_s, u"127.0.0.1"_s },
                             { u"listen_port"_s, 1080 } };
    return { { u"outbounds"_s, outbounds },
             { u"log"_s, QJsonObject{ { u"level"_s, u"info"_s } } },
             { u"dns"_s, QJsonObject() },
             { u"inbounds"_s, QJsonArray{ mixed } },
             { u"route"_s, QJsonObject{ { u"final"_s, u"proxy"_s } } },
             { u"experimental"_s, QJsonObject{ { u"clash_api"_s, clashApi } } } };
}

// Counts the descriptors of this process, which holds both the test's sockets and the server's.
// Listing the directory may itself use a descriptor, so the number is meant for differences
// between two calls. The System filter is needed because links to sockets and pipes do not lead to
// ordinary files.
qsizetype openDescriptors()
{
    return QDir(u"/proc/self/fd"_s)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
            .size();
}

// Port 0 makes the system choose. The listener closes on return, which releases the port for
// start() to bind; the number is not reserved in between. A result of 0 means that no port was
// found, and init() checks for it.
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// Result of one request. The status stays 0 when no HTTP status arrived, for example after a
// refused connection or a timeout, so it cannot be mistaken for a real answer.
struct Answer
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around every data row. A slot
// ending in _data fills the table for the test of the same name and runs before init() has picked
// the port for a row.
class TestSingbox : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Shared by all tests and needs a running event loop, which call() provides while it waits.
    QNetworkAccessManager m_nam;
    // Chosen anew by init() for each row; configurations, call() and the raw sockets all have to
    // use this one value.
    quint16 m_port = 0;
    int m_fileCount = 0;

    // Each call gets a new file name, so a second configuration can be written without touching
    // the one a running server was started from. The file is flushed and closed when it goes out
    // of scope, before the caller can pass the path on. A failed write gives an empty path.
    QString writeFile(const QByteArray &text)
    {
        const QString path = m_dir.filePath(u"config-%1.json"_s.arg(++m_fileCount));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        return path;
    }

    QString writeConfig(const QJsonObject &config)
    {
        return writeFile(QJsonDocument(config).toJson(QJsonDocument::Compact));
    }

    // Returns the text of start() as a string, so an accepted configuration compares equal to
    // QString(). If the file could not be written, start() gets an empty path and refuses it, and
    // the test sees that as a failed start. The temporary byte array lives until the full
    // expression ends, which covers the call.
    QString startWith(const QJsonObject &config)
    {
        return QString::fromUtf8(start(writeConfig(config).toUtf8().constData()));
    }

    // Probes with a real connection, which closes again when the socket goes out of scope. A port
    // without a listener on the loopback is normally refused at once, so the two seconds are just
    // an upper bound.
    bool listening()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        return socket.waitForConnected(2000);
    }

    // Sends one request and waits up to 20 seconds for it. Null and empty arguments differ: a null
    // authorization sends no header, and an empty but non-null body still gets its content type.
    // An HTTP error status is an ordinary result here, with its body read like that of a success.
    Answer call(const QByteArray &method, const QString &path, const QByteArray &authorization = {},
                const QByteArray &body = {})
    {
        // The path has to be filled in last. It may hold percent escapes such as %20, which a
        // further arg() call would take for a place marker.
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path)));
        if (!authorization.isNull())
            request.setRawHeader("Authorization", authorization);
        if (!body.isNull())
            request.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Waiting on a reply that has already finished would use up the whole timeout, as its
        // signal does not come again.
        if (!reply->isFinished())
            finished.wait(20000);
        Answer answer{ reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                       reply->readAll(), reply->error() };
        // Deleted later through the event loop, as Qt asks for replies; the answer already holds
        // its own copies of the data.
        reply->deleteLater();
        return answer;
    }

    // Reads the state of all outbounds, keyed by tag. The secret is fixed, so a test that calls
    // this has to start the server with s3cret. A status other than 200 gives an empty object, and
    // a lookup of a selected name in it yields an empty string.
    QJsonObject proxies()
    {
        const Answer answer = call("GET", u"/proxies"_s, "Bearer s3cret");
        if (answer.status != 200)
            return {};
        return QJsonDocument::fromJson(answer.body).object().value(u"proxies"_s).toObject();
    }

    // Raw bytes to the control API; returns everything it answers until it closes.
    QByteArray exchange(const QByteArray &bytes)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(2000))
            return {};
        socket.write(bytes);
        QByteArray received;
        // Ends when the server closes the connection or sends nothing for three seconds. The
        // blocking waits do not run this thread's event loop, so the server has to answer without
        // it.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
            received += socket.readAll();
        // Picks up bytes that arrived together with the close, after which the loop condition no
        // longer holds.
        return received + socket.readAll();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Keeps a proxy set up on the machine from getting between the tests and the loopback
        // address.
        m_nam.setProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        m_port = freePort();
        QVERIFY(m_port != 0);
    }

    // Also runs after a test that failed halfway. The switches are cleared first, because a fail
    // switch still set would make stop() refuse and leave the server running into the next test.
    // The result of stop() is ignored, as many tests have already stopped the server or had their
    // start refused.
    void cleanup()
    {
        qunsetenv("SINGBOX_FAIL_START");
        qunsetenv("SINGBOX_FAIL_STOP");
        qunsetenv("SINGBOX_HOLD_ANSWERS");
        stop();
    }

    // Rows that break two rules at once fix the order of the checks: the secret first (401), then
    // the path or group (404), then the body and the selection (400). Most rows vary one thing
    // against the accepted request that selects b in proxy.
    void controlApiAnswers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray bearer = "Bearer s3cret";
        const QByteArray unauthorized = R"({"message":"Unauthorized"})";
        const QByteArray notFound = R"({"message":"Resource not found"})";
        const QByteArray bodyInvalid = R"({"message":"Body invalid"})";
        const QByteArray notSelector = R"({"message":"Must be a Selector"})";
        const QByteArray noMember = R"({"message":"Selector update error: not found"})";
        const QByteArray selectB = R"({"name":"b"})";

        QTest::addRow("listed member") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                       << selectB << 204 << QByteArray();
        // The tag holds a space, so the server has to decode the path before it looks up the
        // group.
        QTest::addRow("group name percent-encoded")
                << QByteArray("PUT") << u"/proxies/auto%20pick"_s << bearer
                << QByteArray(R"({"name":"c"})") << 204 << QByteArray();
        QTest::addRow("no authorization") << QByteArray("PUT") << u"/proxies/proxy"_s
                                          << QByteArray() << selectB << 401 << unauthorized;
        QTest::addRow("wrong secret")
                << QByteArray("PUT") << u"/proxies/proxy"_s << QByteArray("Bearer wrong") << selectB
                << 401 << unauthorized;
        // The right secret cut short by one character; a comparison over the length of the shorter
        // text would accept it.
        QTest::addRow("secret prefix only")
                << QByteArray("PUT") << u"/proxies/proxy"_s << QByteArray("Bearer s3cre") << selectB
                << 401 << unauthorized;
        QTest::addRow("secret without Bearer")
                << QByteArray("PUT") << u"/proxies/proxy"_s << QByteArray("s3cret") << selectB
                << 401 << unauthorized;
        QTest::addRow("lower-case bearer")
                << QByteArray("PUT") << u"/proxies/proxy"_s << QByteArray("bearer s3cret")
                << selectB << 401 << unauthorized;
        QTest::addRow("secret checked before the group")
                << QByteArray("PUT") << u"/proxies/nope"_s << QByteArray() << selectB << 401
                << unauthorized;
        QTest::addRow("secret checked on reads")
                << QByteArray("GET") << u"/version"_s << QByteArray("Bearer wrong") << QByteArray()
                << 401 << unauthorized;
        QTest::addRow("unknown group")
                << QByteArray("PUT") << u"/proxies/nope"_s << bearer << selectB << 404 << notFound;
        // The body is invalid as well, so answering 400 here would mean that the body was looked
        // at too early.
        QTest::addRow("group checked before the body")
                << QByteArray("PUT") << u"/proxies/nope"_s << bearer << QByteArray("x") << 404
                << notFound;
        QTest::addRow("unknown path")
                << QByteArray("GET") << u"/nothing"_s << bearer << QByteArray() << 404 << notFound;
        QTest::addRow("body not JSON") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                       << QByteArray("name=b") << 400 << bodyInvalid;
        // An empty, non-null array, so call() still declares a JSON body of no bytes.
        QTest::addRow("empty body") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                    << QByteArray("") << 400 << bodyInvalid;
        QTest::addRow("body an array") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                       << QByteArray(R"(["b"])") << 400 << bodyInvalid;
        QTest::addRow("body without name") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                           << QByteArray("{}") << 400 << bodyInvalid;
        QTest::addRow("name not text") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                       << QByteArray(R"({"name":1})") << 400 << bodyInvalid;
        // Member b does belong to urltest, so the refusal is about the kind of group and not about
        // the name.
        QTest::addRow("url test group") << QByteArray("PUT") << u"/proxies/urltest"_s << bearer
                                        << selectB << 400 << notSelector;
        QTest::addRow("plain outbound")
                << QByteArray("PUT") << u"/proxies/a"_s << bearer << selectB << 400 << notSelector;
        // Outbound c exists and is a member of auto pick, but membership counts per group.
        QTest::addRow("member of another group")
                << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                << QByteArray(R"({"name":"c"})") << 400 << noMember;
        QTest::addRow("unknown member") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                        << QByteArray(R"({"name":"zzz"})") << 400 << noMember;
        QTest::addRow("selector itself") << QByteArray("PUT") << u"/proxies/proxy"_s << bearer
                                         << QByteArray(R"({"name":"proxy"})") << 400 << noMember;
        QTest::addRow("other method")
                << QByteArray("POST") << u"/proxies/proxy"_s << bearer << selectB << 405
                << QByteArray(R"({"message":"Method Not Allowed"})");
    }

    void controlApiAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);

        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
        // Taken from the same running server as the later reading, so a difference can come from
        // the request alone.
        const QJsonObject before = proxies();
        const Answer reply = call(method, path, authorization, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, answer);
        // The accepted rows are left out, since their purpose is to change the selection.
        if (status != 204)
            QCOMPARE(proxies(), before); // a refused request changes nothing
    }

    void selectionIsReported()
    {
        QJsonObject config = baseConfig(m_port, u"s3cret"_s);
        // Index 4 is auto pick, whose first member is b. With the default set to c, the reported
        // choice shows whether the default wins over the first member.
        config = patched(config, { u"outbounds"_s, u"4"_s, u"default"_s }, u"c"_s).toObject();
        QCOMPARE(startWith(config), QString());

        QJsonObject all = proxies();
        // One entry for each of the seven outbounds in baseConfig(), groups and plain ones alike.
        QCOMPARE(all.keys().size(), 7);
        QJsonObject proxy = all.value(u"proxy"_s).toObject();
        QCOMPARE(proxy.value(u"type"_s).toString(), u"Selector"_s);
        // This group has no default, so the first member is the selected one.
        QCOMPARE(proxy.value(u"now"_s).toString(), u"a"_s);
        QCOMPARE(proxy.value(u"all"_s).toArray(), QJsonArray({ u"a"_s, u"b"_s }));
        QCOMPARE(all.value(u"auto pick"_s).toObject().value(u"now"_s).toString(), u"c"_s);
        QCOMPARE(all.value(u"urltest"_s).toObject().value(u"type"_s).toString(), u"URLTest"_s);
        // A plain outbound has nothing to select, so the member has to be absent and not merely
        // empty.
        QVERIFY(!all.value(u"a"_s).toObject().contains(u"now"_s));

        QCOMPARE(call("PUT", u"/proxies/proxy"_s, "Bearer s3cret", R"({"name":"b"})").status, 204);
        QCOMPARE(proxies().value(u"proxy"_s).toObject().value(u"now"_s).toString(), u"b"_s);

        const Answer one = call("GET", u"/proxies/proxy"_s, "Bearer s3cret");
        QCOMPARE(one.status, 200);
        QCOMPARE(QJsonDocument::fromJson(one.body).object().value(u"now"_s).toString(), u"b"_s);

        const Answer version = call("GET", u"/version"_s, "Bearer s3cret");
        QCOMPARE(version.status, 200);
        QVERIFY(!QJsonDocument::fromJson(version.body)
                         .object()
                         .value(u"version"_s)
                         .toString()
                         .isEmpty());
    }

    // The two ways to leave the API without a secret: the member present but empty, and no member
    // at all.
    void emptySecretChecksNothing_data()
    {
        QTest::addColumn<QJsonValue>("secret");
        QTest::addRow("empty secret") << QJsonValue(QString());
        QTest::addRow("no secret member") << QJsonValue(QJsonValue::Undefined);
    }

    void emptySecretChecksNothing()
    {
        QFETCH(QJsonValue, secret);
        QCOMPARE(startWith(baseConfig(m_port, secret)), QString());
        QCOMPARE(call("PUT", u"/proxies/proxy"_s, {}, R"({"name":"b"})").status, 204);
        // An authorization that is sent although none is required must not cause a refusal.
        QCOMPARE(call("PUT", u"/proxies/proxy"_s, "Bearer anything", R"({"name":"a"})").status,
                 204);
        QCOMPARE(call("GET", u"/version"_s).status, 200);
    }

    // Each row gives the patches to the valid configuration and a piece of the expected message.
    // Matching the reason shows that the start failed on the damaged spot and not on something
    // else.
    void invalidConfigurationIsRefused_data()
    {
        QTest::addColumn<Patches>("patches");
        QTest::addColumn<QString>("reason");

        const auto remove = QJsonValue(QJsonValue::Undefined);
        // The port is not known yet while the table is filled, so the address keeps a %1 that the
        // test replaces. Addresses without the marker are used as they are.
        const auto controller = [](const QString &address) {
            return Patches{ { u"experimental/clash_api/external_controller"_s, address } };
        };
        QTest::addRow("no outbounds") << Patches{ { u"outbounds"_s, remove } } << u"outbounds"_s;
        QTest::addRow("outbounds not a list")
                << Patches{ { u"outbounds"_s, QJsonObject() } } << u"outbounds"_s;
        QTest::addRow("no inbounds") << Patches{ { u"inbounds"_s, remove } } << u"inbounds"_s;
        QTest::addRow("no route") << Patches{ { u"route"_s, remove } } << u"route"_s;
        QTest::addRow("no experimental")
                << Patches{ { u"experimental"_s, remove } } << u"experimental"_s;
        QTest::addRow("log not an object") << Patches{ { u"log"_s, u"info"_s } } << u"log"_s;
        QTest::addRow("inbound without type")
                << Patches{ { u"inbounds/0/type"_s, remove } } << u"inbound"_s;
        QTest::addRow("no clash_api")
                << Patches{ { u"experimental/clash_api"_s, remove } } << u"clash_api"_s;
        QTest::addRow("no controller")
                << Patches{ { u"experimental/clash_api/external_controller"_s, remove } }
                << u"external_controller"_s;
        QTest::addRow("secret not text")
                << Patches{ { u"experimental/clash_api/secret"_s, 5 } } << u"secret"_s;
        QTest::addRow("duplicate tag")
                << Patches{ { u"outbounds/-"_s, outbound(u"vless"_s, u"a"_s) } }
                << u"duplicate outbound tag: a"_s;
        QTest::addRow("outbound without tag")
                << Patches{ { u"outbounds/0/tag"_s, remove } } << u"without tag"_s;
        QTest::addRow("outbound without type")
                << Patches{ { u"outbounds/0/type"_s, remove } } << u"without tag or type"_s;
        QTest::addRow("selector member unknown")
                << Patches{ { u"outbounds/3/outbounds/-"_s, u"ghost"_s } }
                << u"proxy lists an unknown member"_s;
        QTest::addRow("selector lists itself")
                << Patches{ { u"outbounds/3/outbounds/-"_s, u"proxy"_s } }
                << u"proxy lists an unknown member"_s;
        QTest::addRow("selector without members")
                << Patches{ { u"outbounds/3/outbounds"_s, QJsonArray() } }
                << u"proxy lists no members"_s;
        // Outbound c exists, but proxy lists a and b, so a check against all tags would let this
        // pass.
        QTest::addRow("selector default not a member")
                << Patches{ { u"outbounds/3/default"_s, u"c"_s } } << u"unknown default"_s;
        QTest::addRow("url test member unknown")
                << Patches{ { u"outbounds/5/outbounds/0"_s, u"ghost"_s } }
                << u"urltest lists an unknown member"_s;
        // The order matters: removing index 4 and then 3 takes out auto pick and proxy. The other
        // way round, auto pick would move to 3 and index 4 would be urltest. The route's final
        // member has to go too, as it names proxy and would give a different reason.
        QTest::addRow("no selector") << Patches{
            { u"outbounds/4"_s, remove }, { u"outbounds/3"_s, remove }, { u"route/final"_s, remove }
        } << u"no selector"_s;
        QTest::addRow("route final unknown")
                << Patches{ { u"route/final"_s, u"ghost"_s } } << u"route final"_s;
        QTest::addRow("controller on every interface")
                << controller(u"0.0.0.0:%1"_s) << u"loopback"_s;
        QTest::addRow("controller on a LAN address")
                << controller(u"192.168.1.10:%1"_s) << u"loopback"_s;
        QTest::addRow("controller host name") << controller(u"example.com:%1"_s) << u"loopback"_s;
        QTest::addRow("controller without host") << controller(u":%1"_s) << u"loopback"_s;
        QTest::addRow("controller without port") << controller(u"127.0.0.1"_s) << u"port"_s;
        QTest::addRow("controller port zero") << controller(u"127.0.0.1:0"_s) << u"port"_s;
        // One past the rule of 16 bits: ports end at 65535, so the number must be checked before
        // it is narrowed.
        QTest::addRow("controller port too large") << controller(u"127.0.0.1:70000"_s) << u"port"_s;
    }

    void invalidConfigurationIsRefused()
    {
        QFETCH(Patches, patches);
        QFETCH(QString, reason);

        QJsonValue config = baseConfig(m_port, u"s3cret"_s);
        for (const auto &[path, value] : std::as_const(patches)) {
            // A value that is not a string converts to an empty one here, so objects, numbers and
            // removals pass through unchanged.
            const bool hasPort = value.toString().contains("%1"_L1);
            const QJsonValue filled = hasPort ? QJsonValue(value.toString().arg(m_port)) : value;
            config = patched(config, path.split(u'/'), filled);
        }
        const QString problem = startWith(config.toObject());
        QVERIFY2(problem.contains(reason), qPrintable(problem));
        // A refusal has to leave the control port closed and the state at not started, whichever
        // check failed.
        QVERIFY(!listening());
        QCOMPARE(QByteArray(stop()), QByteArray("not started"));

        // Nothing of the refused start stays behind.
        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
        // An empty result proves that the second start really was in effect, in contrast to the
        // stop after the refused one.
        QCOMPARE(QByteArray(stop()), QByteArray());
    }

    // Texts that fail before or right at the top level, where there is no member worth naming. The
    // test therefore asks just for some message and not for its wording.
    void unreadableConfigurationIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("empty file") << QByteArray("");
        QTest::addRow("not JSON") << QByteArray("{");
        QTest::addRow("JSON list") << QByteArray("[]");
        QTest::addRow("JSON null") << QByteArray("null");
        QTest::addRow("empty object") << QByteArray("{}");
    }

    void unreadableConfigurationIsRefused()
    {
        QFETCH(QByteArray, text);
        const QString path = writeFile(text);
        QVERIFY(!QByteArray(start(path.toUtf8().constData())).isEmpty());
        // A missing file, a null pointer and an empty path must also come back as messages. They
        // run in one go, so a refused start must not get in the way of the next.
        QVERIFY(!QByteArray(start(m_dir.filePath(u"missing.json"_s).toUtf8().constData()))
                         .isEmpty());
        QVERIFY(!QByteArray(start(nullptr)).isEmpty());
        QVERIFY(!QByteArray(start("")).isEmpty());
        QCOMPARE(QByteArray(stop()), QByteArray("not started"));
    }

    void controllerOnLocalhost()
    {
        const QJsonObject config
                = patched(baseConfig(m_port, u"s3cret"_s),
                          { u"experimental"_s, u"clash_api"_s, u"external_controller"_s },
                          u"localhost:%1"_s.arg(m_port))
                          .toObject();
        QCOMPARE(startWith(config), QString());
        QCOMPARE(call("PUT", u"/proxies/proxy"_s, "Bearer s3cret", R"({"name":"b"})").status, 204);
    }

    // The second configuration is valid and has another port and secret. If it took effect in
    // part, the reading with the old secret on the old port would fail or lose the selection of b.
    void secondStartIsRefusedWhileRunning()
    {
        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
        QCOMPARE(call("PUT", u"/proxies/proxy"_s, "Bearer s3cret", R"({"name":"b"})").status, 204);
        QCOMPARE(QByteArray(start(
                         writeConfig(baseConfig(freePort(), u"other"_s)).toUtf8().constData())),
                 QByteArray("already started"));
        // The first server runs on unchanged, selection included.
        QCOMPARE(proxies().value(u"proxy"_s).toObject().value(u"now"_s).toString(), u"b"_s);
        QCOMPARE(QByteArray(stop()), QByteArray());
        QCOMPARE(QByteArray(stop()), QByteArray("not started"));
    }

    // Repeats the cycle on one port and one file, so a stop that kept the port would make the next
    // round's start fail. Selecting b at the end of a round is what gives the next round's check
    // for a its meaning.
    void stopEndsTheServerAndStartsAgain()
    {
        const QString path = writeConfig(baseConfig(m_port, u"s3cret"_s));
        for (int round = 0; round < 5; ++round) {
            QCOMPARE(QByteArray(start(path.toUtf8().constData())), QByteArray());
            QVERIFY(listening());
            // Each start begins from the file again.
            QCOMPARE(proxies().value(u"proxy"_s).toObject().value(u"now"_s).toString(), u"a"_s);
            QCOMPARE(call("PUT", u"/proxies/proxy"_s, "Bearer s3cret", R"({"name":"b"})").status,
                     204);
            QCOMPARE(QByteArray(stop()), QByteArray());
            QVERIFY(!listening());
        }
    }

    // The connection has sent nothing, so no request is pending whose end could close it; stop()
    // has to do that. The retrying comparison runs the event loop, through which the socket learns
    // of the close.
    void stopClosesOpenConnections()
    {
        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(idle.waitForConnected(2000));
        QCOMPARE(QByteArray(stop()), QByteArray());
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
    }

    // The file is valid throughout, so a failure comes from the switch. The value 0 counts as off,
    // and the switches take effect on the next call without a restart.
    void failSwitches()
    {
        const QString path = writeConfig(baseConfig(m_port, u"s3cret"_s));
        qputenv("SINGBOX_FAIL_START", "1");
        QVERIFY(!QByteArray(start(path.toUtf8().constData())).isEmpty());
        QVERIFY(!listening());
        qputenv("SINGBOX_FAIL_START", "0");
        QCOMPARE(QByteArray(start(path.toUtf8().constData())), QByteArray());

        qputenv("SINGBOX_FAIL_STOP", "1");
        QVERIFY(!QByteArray(stop()).isEmpty());
        // A failed stop leaves the server fully running: it still listens and still accepts a
        // selection, and a later stop without the switch succeeds.
        QVERIFY(listening());
        QCOMPARE(call("PUT", u"/proxies/proxy"_s, "Bearer s3cret", R"({"name":"b"})").status, 204);
        qunsetenv("SINGBOX_FAIL_STOP");
        QCOMPARE(QByteArray(stop()), QByteArray());
        QVERIFY(!listening());
    }

    // The hold switch: while it is set a request gets no answer (the wait is the only way to see
    // that none comes); cleared, the held request is answered; a stop drops what is held.
    void holdSwitch()
    {
        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
        // The content length is that of {"name":"b"}, 12 bytes. A larger number would leave the
        // server waiting for the rest of the body, which would look just like a held answer.
        const QByteArray select = "PUT /proxies/proxy HTTP/1.1\r\nAuthorization: Bearer s3cret\r\n"
                                  "Content-Length: 12\r\n\r\n{\"name\":\"b\"}";
        qputenv("SINGBOX_HOLD_ANSWERS", "1");
        QTcpSocket held;
        held.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(held.waitForConnected(2000));
        held.write(select);
        QVERIFY(!held.waitForReadyRead(500));
        // Nothing more is sent on the connection, so clearing the switch has to be enough to
        // release the answer.
        qunsetenv("SINGBOX_HOLD_ANSWERS");
        QVERIFY(held.waitForReadyRead(10000));
        QVERIFY(held.readAll().startsWith("HTTP/1.1 204 "));
        QCOMPARE(proxies().value(u"proxy"_s).toObject().value(u"now"_s).toString(), u"b"_s);

        qputenv("SINGBOX_HOLD_ANSWERS", "1");
        // Uses the same connection again, which also requires that the first answer left it open.
        held.write(select);
        QVERIFY(!held.waitForReadyRead(500));
        QCOMPARE(QByteArray(stop()), QByteArray());
        QTRY_COMPARE(held.state(), QAbstractSocket::UnconnectedState);
        // The held answer must not be sent out on the way down either: the connection closes
        // without a byte.
        QCOMPARE(held.readAll(), QByteArray());
        qunsetenv("SINGBOX_HOLD_ANSWERS");
    }

    // Another program's listener on the control port, on the loopback or on every address: the
    // start fails in the real core's words, with the address.
    void portInUse_data()
    {
        QTest::addColumn<QHostAddress>("listenOn");
        QTest::addRow("loopback") << QHostAddress(QHostAddress::LocalHost);
        QTest::addRow("every address") << QHostAddress(QHostAddress::Any);
    }

    // The message is compared in full, as its wording is part of what is tested. Once the other
    // listener is gone the same port must work, so the failed attempt may not leave anything
    // bound.
    void portInUse()
    {
        QFETCH(QHostAddress, listenOn);
        QTcpServer other;
        QVERIFY(other.listen(listenOn, m_port));
        const QString problem = startWith(baseConfig(m_port, u"s3cret"_s));
        QCOMPARE(
                problem,
                u"control API cannot listen on 127.0.0.1:%1: address already in use"_s.arg(m_port));
        QCOMPARE(QByteArray(stop()), QByteArray("not started"));
        other.close();
        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
    }

    // Raw requests that an HTTP client class would not send, each with the start of the expected
    // status line.
    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        // A valid request follows the broken one, so a server that read on would send a second
        // answer.
        QTest::addRow("no protocol version")
                << QByteArray("GET /version\r\n\r\nGET /version HTTP/1.1\r\n\r\n")
                << QByteArray("HTTP/1.1 400 ");
        QTest::addRow("header without colon")
                << QByteArray("GET /version HTTP/1.1\r\nbroken\r\n\r\n")
                << QByteArray("HTTP/1.1 400 ");
        QTest::addRow("bad content length")
                << QByteArray("PUT /proxies/proxy HTTP/1.1\r\nContent-Length: x\r\n\r\n")
                << QByteArray("HTTP/1.1 400 ");
        QTest::addRow("chunked body") << QByteArray(
                "PUT /proxies/proxy HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                      << QByteArray("HTTP/1.1 400 ");
        // The declared length is far above what is sent. The refusal has to come from the header,
        // without waiting for the body.
        QTest::addRow("body too large")
                << QByteArray("PUT /proxies/proxy HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n")
                        + QByteArray(4096, '{')
                << QByteArray("HTTP/1.1 413 ");
        // The header has no end, so the limit must apply while it is still arriving.
        QTest::addRow("endless header")
                << QByteArray("GET /version HTTP/1.1\r\nX: ") + QByteArray(20000, 'x')
                << QByteArray("HTTP/1.1 431 ");
        // Here the end of the header is present and may arrive with the rest, so finding it must
        // not bypass the size limit.
        QTest::addRow("whole oversized header in one write")
                << QByteArray("GET /version HTTP/1.1\r\nX: ") + QByteArray(60 * 1024, 'x')
                        + "\r\n\r\n"
                << QByteArray("HTTP/1.1 431 ");
    }

    void malformedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        // Started with an empty secret: these requests carry no authorization, and a 401 would
        // hide the status that is being tested.
        QCOMPARE(startWith(baseConfig(m_port, QString())), QString());
        const QByteArray answer = exchange(request);
        QVERIFY2(answer.startsWith(statusLine), answer.constData());
        QVERIFY(answer.contains("Connection: close\r\n"));
        QCOMPARE(answer.count("HTTP/1.1 "), 1); // what follows on that connection is not read
        // The server goes on serving others.
        QCOMPARE(call("GET", u"/version"_s).status, 200);
    }

    // Idle and half-sent connections without the secret: the oldest are closed for newer ones,
    // the rest after the request timeout, and the client's selection still gets through.
    void floodOfIdleConnectionsLeavesRoomForTheClient()
    {
        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
        const qsizetype before = openDescriptors();
        constexpr int Flood = 400;
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < Flood; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(socket->waitForConnected(2000));
            // Every second socket sends the start of a request and breaks off inside the header;
            // the others stay silent. Both kinds have to be closed.
            if (i % 2)
                socket->write("PUT /proxies/proxy HTTP/1.1\r\nAuthorization: Bea");
            // Hands the bytes to the system now, since this loop does not return to the event loop
            // between sockets.
            socket->flush();
            flood.push_back(std::move(socket));
        }
        // The core's side of the flood stays at its cap (each flood socket here is one more).
        QTRY_VERIFY2_WITH_TIMEOUT(openDescriptors() - before - Flood <= 64 + 4,
                                  qPrintable(QString::number(openDescriptors() - before - Flood)),
                                  5000);

        // Sent without first waiting for the flood to be closed, so a place has to be found for
        // this client at the cap.
        QCOMPARE(call("PUT", u"/proxies/proxy"_s, "Bearer s3cret", R"({"name":"b"})").status, 204);
        QCOMPARE(proxies().value(u"proxy"_s).toObject().value(u"now"_s).toString(), u"b"_s);

        // Whatever was left open is closed once its request timed out.
        const auto closed = [&flood] {
            return std::count_if(flood.cbegin(), flood.cend(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        // The sockets notice the close while the macro runs the event loop between its tries. All
        // 400 have to end up closed, the silent ones as well as the half-sent ones.
        QTRY_COMPARE_WITH_TIMEOUT(closed(), Flood, 10000);
    }

    // A peer that sends requests without reading the answers: the core stops reading from it
    // instead of keeping the answers in memory.
    void unreadAnswersStopTheReading()
    {
        QCOMPARE(startWith(baseConfig(m_port, QString())), QString());
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // A fixed, small send buffer keeps the system from taking in much data on its own, which
        // would blur how much the server has read.
        const int sendBuffer = 64 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

        // Whole requests of 25 bytes each, repeated until the chunk reaches 64 KiB: 2622 of them
        // make 65550 bytes. It therefore ends on a request boundary and can be sent again and
        // again.
        QByteArray chunk;
        while (chunk.size() < 64 * 1024)
            chunk += "GET /version HTTP/1.1\r\n\r\n";
        qsizetype offset = 0; // the stream stays whole across partial sends
        // Sends until the socket takes no more and returns the number of bytes accepted, 0 when it
        // was full from the start. A partial send may stop inside a request; the offset remembers
        // the place, and the next send goes on from there. Without it the server would see a
        // broken request and answer 400.
        const auto push = [&] {
            qint64 sent = 0;
            for (;;) {
                // The flag turns a connection closed by the server into an error return instead of
                // a signal that would end the test program.
                const ssize_t n = ::send(fd, chunk.constData() + offset,
                                         size_t(chunk.size() - offset), MSG_NOSIGNAL);
                if (n <= 0)
                    return sent;
                sent += n;
                offset = (offset + n) % chunk.size();
            }
        };
        // Well above the 16 MiB allowed below, so a server that reads without limit is seen to
        // exceed it. The time limit ends an attempt that is merely slow.
        constexpr qint64 Attempt = 64 * 1024 * 1024;
        qint64 accepted = 0;
        QElapsedTimer clock;
        clock.start();
        // Push until the connection stalls for good: a stall that still lasts after half a
        // second (the core's side had time to read more) ends the attempt.
        while (accepted < Attempt && clock.elapsed() < 20000) {
            const qint64 sent = push();
            accepted += sent;
            if (sent == 0) {
                QTest::qWait(500);
                const qint64 more = push();
                accepted += more;
                if (more == 0)
                    break;
            }
        }
        // The accepted bytes include what sits in the system's buffers on both sides, so the bound
        // is generous and not an exact limit of the server.
        QVERIFY2(accepted < 16 * 1024 * 1024, qPrintable(QString::number(accepted)));

        // The answers are all there for a peer that reads them.
        char head[16];
        // Peeking leaves the bytes in place, so every try sees the stream from its beginning. The
        // 16 bytes are exactly the length of the status line compared next, up to its carriage
        // return.
        QTRY_VERIFY(::recv(fd, head, sizeof head, MSG_PEEK) == sizeof head);
        QCOMPARE(QByteArray(head, sizeof head), QByteArray("HTTP/1.1 200 OK\r"));
        ::close(fd);
    }

    // Both requests go out in one write, so the server has to find the end of the first body by
    // its length and treat the rest as the next request. The answers must come in order, and the
    // second must already show the selection made by the first.
    void pipelinedRequestsOnOneConnection()
    {
        QCOMPARE(startWith(baseConfig(m_port, u"s3cret"_s)), QString());
        const QByteArray body = R"({"name":"b"})";
        const QByteArray answer = exchange(
                "PUT /proxies/proxy HTTP/1.1\r\nAuthorization: Bearer s3cret\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body
                + "GET /proxies/proxy HTTP/1.1\r\nAuthorization: Bearer s3cret\r\nConnection: "
                  "close\r\n\r\n");
        // The blank line directly after the first status line means that the 204 carries no
        // headers; the next answer follows at once. The last request asks for the close, which
        // lets exchange() return without waiting out its timeout.
        QVERIFY2(answer.startsWith("HTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 200 OK\r\n"),
                 answer.constData());
        QVERIFY(answer.contains(R"("now":"b")"));
    }
};

// Supplies main() with a core application, which gives the network classes their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestSingbox)
#include "tst_singbox.moc"
