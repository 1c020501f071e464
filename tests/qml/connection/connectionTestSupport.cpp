#include "connectionTestSupport.h"

#include "../../subscriptions/shareLinks.h"
#include "connection/service.h"
#include "core/privilege.h"
#include "core/secureStore.h"
#include "fakeBackend.h"
#include "log.h"
#include "ownFiles.h"
#include "qmlTestSupport.h"
#include "smallDisk.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "testsupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString ListPath = u"/v1/public/user/subscribe"_s;
const QString DownloadPath = u"/api/subscribe"_s;

QString configPath()
{
    return QDir(ensureAppDataDir()).filePath(u"config.json"_s);
}

QJsonObject clashApi()
{
    QFile file(configPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
            .object()
            .value("experimental"_L1)
            .toObject()
            .value("clash_api"_L1)
            .toObject();
}
// One request to the running core's control API for its selector: PUT with a body changes it,
// GET reads every group. The HTTP status and the body.
std::pair<int, QByteArray> controlApi(const QByteArray &verb, const QByteArray &body)
{
    const QJsonObject api = clashApi();
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(u"http://"_s + api.value("external_controller"_L1).toString()
                                 + (verb == "GET" ? u"/proxies"_s : u"/proxies/proxy"_s)));
    request.setRawHeader("Authorization", "Bearer " + api.value("secret"_L1).toString().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}
} // namespace

ConnectionTestSupport::ConnectionTestSupport(FakeBackend &backend, QObject *parent)
    : QObject(parent), m_backend(backend)
{ }

ConnectionTestSupport::~ConnectionTestSupport() = default;

void ConnectionTestSupport::serveSubscriptions(const QVariantList &subscriptions)
{
    QJsonArray items;
    QHash<QString, FakeBackend::Reply> downloads;
    int id = 0;
    for (const QVariant &entry : subscriptions) {
        const QVariantMap map = entry.toMap();
        const QString token = map.value(u"token"_s).toString();
        ++id;
        items.append(QJsonObject{
                { u"id"_s, id },
                { u"token"_s, token },
                { u"expire_time"_s, 0 },
                { u"subscribe_id"_s, 100 + id },
                { u"subscribe"_s,
                  QJsonObject{ { u"id"_s, 100 + id },
                               { u"name"_s,
                                 map.value(u"name"_s, u"Plan %1"_s.arg(id)).toString() } } } });
        downloads.insert(
                token,
                FakeBackend::Reply::text(vlessBodyForTags(map.value(u"tags"_s).toStringList()),
                                         map.value(u"status"_s, 200).toInt()));
    }
    m_backend.on("GET", ListPath, FakeBackend::success(QJsonObject{ { u"list"_s, items } }));
    m_backend.on("GET", DownloadPath, [downloads](const FakeBackend::Request &request) {
        const auto found = downloads.constFind(request.query.queryItemValue(u"token"_s));
        return found == downloads.cend() ? FakeBackend::Reply::text("no such subscription", 404)
                                         : *found;
    });
}

bool ConnectionTestSupport::storeSubscription(const QString &token, const QStringList &tags)
{
    return SubscriptionHandler::getInstance()->addSubContent(QUrl(subscriptionUrl(token)),
                                                             vlessBodyForTags(tags));
}

QString ConnectionTestSupport::subscriptionUrl(const QString &token) const
{
    return u"https://127.0.0.1:%1/api/subscribe?token=%2"_s.arg(TestSupport::backendPort())
            .arg(token);
}

void ConnectionTestSupport::setElevated(const QVariant &elevated)
{
    if (!elevated.isValid() || elevated.isNull())
        Privilege::Testing::setElevated(std::nullopt);
    else
        Privilege::Testing::setElevated(elevated.toBool());
}

void ConnectionTestSupport::setRestartResult(bool started)
{
    Privilege::Testing::setLauncher([this, started](const QString &, const QStringList &) {
        ++m_restarts;
        return started;
    });
}

void ConnectionTestSupport::setNoWayToRoot()
{
    Privilege::Testing::setLauncher({});
    Privilege::Testing::setMachine(Privilege::Machine{});
}

void ConnectionTestSupport::setCoreStartFails(bool fails)
{
    if (fails)
        qputenv("SINGBOX_FAIL_START", "1");
    else
        qunsetenv("SINGBOX_FAIL_START");
}

void ConnectionTestSupport::setCoreStopFails(bool fails)
{
    if (fails)
        qputenv("SINGBOX_FAIL_STOP", "1");
    else
        qunsetenv("SINGBOX_FAIL_STOP");
}

void ConnectionTestSupport::afterNextSelection(QObject *connection, const QJSValue &step)
{
    connect(
            qobject_cast<service *>(connection), &service::selectedProxyChanged, this,
            [this, step] { QTimer::singleShot(0, this, [step] { QJSValue(step).call(); }); },
            Qt::SingleShotConnection);
}

void ConnectionTestSupport::setCoreAnswersHeld(bool held)
{
    if (held)
        qputenv("SINGBOX_HOLD_ANSWERS", "1");
    else
        qunsetenv("SINGBOX_HOLD_ANSWERS");
}

QString ConnectionTestSupport::coreSelection() const
{
    return QJsonDocument::fromJson(controlApi("GET", {}).second)
            .object()
            .value("proxies"_L1)
            .toObject()
            .value("proxy"_L1)
            .toObject()
            .value("now"_L1)
            .toString();
}

int ConnectionTestSupport::setCoreSelection(const QString &tag) const
{
    return controlApi("PUT", QJsonDocument(QJsonObject{ { u"name"_s, tag } }).toJson()).first;
}

bool ConnectionTestSupport::configWritten() const
{
    return QFileInfo(configPath()).isFile() && QFileInfo(configPath()).size() > 0;
}

QString ConnectionTestSupport::pendingConnection() const
{
    return SecureStore::readSecret(u"Service/pendingConnectSubscription"_s);
}

QString ConnectionTestSupport::rememberedSelection(const QString &subscriptionUrl) const
{
    return SubscribeHandler::getInstance()->recallSelectionForSubscription(subscriptionUrl);
}

void ConnectionTestSupport::remember(const QString &subscriptionUrl, const QString &value)
{
    SubscribeHandler::getInstance()->rememberSelection(subscriptionUrl, value);
}

void ConnectionTestSupport::blockConfigFile(bool blocked)
{
    QFile::remove(configPath());
    QDir(configPath()).removeRecursively();
    if (blocked)
        QDir().mkpath(configPath());
}

QString ConnectionTestSupport::putDataFolderOnReadOnlyDisk()
{
    m_dataDisk = std::make_unique<SmallDisk>(ensureAppDataDir());
    QString why = m_dataDisk->error();
    if (m_dataDisk->isMounted() && !m_dataDisk->makeReadOnly())
        why = u"the disk could not be made read-only"_s;
    if (!why.isEmpty())
        m_dataDisk.reset();
    return why;
}

bool ConnectionTestSupport::occupyControlPort(bool occupied)
{
    delete m_controlPortHolder;
    m_controlPortHolder = nullptr;
    if (!occupied)
        return true;
    m_controlPortHolder = new QTcpServer(this);
    return m_controlPortHolder->listen(QHostAddress::LocalHost, 9090);
}

bool ConnectionTestSupport::occupyControlPortAsAnotherUser()
{
    occupyControlPort(false);
    constexpr uid_t Nobody = 65534;
    if (::geteuid() != 0 || ::seteuid(Nobody) != 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool restored = ::seteuid(0) == 0;
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9090);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!restored || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    m_controlPortHolder = new QTcpServer(this);
    return m_controlPortHolder->setSocketDescriptor(fd);
}

QString ConnectionTestSupport::configFilePath() const
{
    return QDir::toNativeSeparators(configPath());
}

void ConnectionTestSupport::reset()
{
    m_dataDisk.reset();
    setCoreStartFails(false);
    setCoreStopFails(false);
    setCoreAnswersHeld(false);
    occupyControlPort(false);
    Privilege::Testing::setElevated(true);
    Privilege::Testing::setLauncher({});
    Privilege::Testing::setMachine(std::nullopt);
    m_restarts = 0;
    blockConfigFile(false);
}

bool ConnectionTestSupport::saveScreenshot(QObject *window, const QString &name) const
{
    return QmlTest::saveScreenshot(window, name);
}
