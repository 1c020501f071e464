#include "service.h"

#include "appsettings.h"
#include "auth/authHandler.h"
#include "auth/credentialStore.h"
#include "core/databaseHandler.h"
#include "core/privilege.h"
#include "core/secureStore.h"
#include "coreconfig/configBuilder.h"
#include "coreconfig/jsonText.h"
#include "coreconfig/linkParser.h"
#include "log.h"
#include "ownFiles.h"
#include "logCategories.h"
#include "network/networkHandler.h"
#include "singbox.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"

#include <QScopedValueRollback>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <cstring>
#include <string>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
const QString SecretKey = u"Service/clashSecret"_s;
const QString PendingKey = u"Service/pendingConnectSubscription"_s;
constexpr std::chrono::milliseconds SecondPushDelay{ 600 };

// The core's answer: an empty text is success; a null pointer counts as a failure.
bool coreSucceeded(const char *result)
{
    return result != nullptr && *result == '\0';
}

// False, with the reason logged under prefix, when the platform's VPN API needs no elevation
// or the process already holds it.
bool needsElevation(const char *prefix)
{
    if (Privilege::usesNativeVpnApi()) {
        qCDebug(lcConnection).noquote().nospace()
                << prefix << "Platform uses native VPN API, no elevation needed";
        return false;
    }
    if (Privilege::hasElevatedPrivileges()) {
        qCDebug(lcConnection).noquote().nospace() << prefix << "Already have elevated privileges";
        return false;
    }
    return true;
}

// A sign-in the sign-out could not remove from the settings file, told rather than taken as gone.
std::optional<FileAccess::Problem> keptSignIn()
{
    const QString settings = CredentialStore::fileName();
    if (!CredentialStore::fileHoldsSignIn(settings))
        return std::nullopt;
    const CredentialStore::SaveFailure failure = CredentialStore::saveFailure();
    QString why = u"the file cannot be saved"_s;
    const FilePlace settingsPlace = examinePlace(settings);
    if (settingsPlace.kind == FilePlace::SecondName)
        why = u"the file has another name"_s;
    else if (settingsPlace.kind == FilePlace::Foreign)
        why = u"the file is another owner's ("_s + FileAccess::ownerOf(settings) + u')';
    else if (failure.cause == CredentialStore::SaveFailure::ReadOnly)
        why = failure.folder + u" is read-only"_s;
    else if (failure.cause == CredentialStore::SaveFailure::Full)
        why = u"the disk of "_s + failure.folder + u" is full"_s;
#ifndef Q_OS_WIN
    // The key stays where it could not be forgotten (a link to a file the app may not change):
    // whatever the file holds still opens.
    const QString key = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                .filePath(u"secretbox.key"_s);
    if (const FilePlace keyPlace = examinePlace(key); keyPlace.kind == FilePlace::Unusable
        || keyPlace.kind == FilePlace::NotAFile || keyPlace.kind == FilePlace::Foreign)
        why += u"; its key "_s + key
                + u" cannot be changed either, so the next start signs in again"_s;
#endif
    Logger() << "the sign-in could not be removed from " << settings.toStdString() << " ("
             << why.toStdString() << ")";
    return FileAccess::Problem{ FileAccess::Problem::SignInKept, settings, why, QString() };
}

// 32 bytes of the system's secure generator as 64 lower-case hexadecimal characters.
QString newSecret()
{
    QByteArray bytes(32, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

// Writes the configuration as compact JSON through a temporary file that replaces the old one
// only when complete, so a failed write (a full disk, a folder in the way) keeps the earlier
// file; a link in its place is saved through as every file of the client's is, and one whose
// target cannot be used is left as it is and refused. The file holds the control-API secret, so
// a file the client makes is kept to its owner. content(write) hands the text to write in pieces,
// so that a large one is never copied whole. False, with the reason in *reason, when the file
// could not be written.
template<typename Content>
bool writeConfig(const QString &path, Content content, QString *reason)
{
    const auto save = [&content](QIODevice &file) {
        // Written until done or refused, so that a failed write keeps the system's reason ("No
        // space left on device"; a short write alone gives none).
        const auto writeAll = [&file](QByteArrayView bytes) {
            while (!bytes.isEmpty()) {
                const qint64 count = file.write(bytes.data(), bytes.size());
                if (count <= 0)
                    return false;
                bytes = bytes.sliced(count);
            }
            return true;
        };
        // Small pieces are gathered into one buffer, used again for every chunk.
        constexpr qsizetype ChunkSize = 256 * 1024;
        JsonText::Buffer chunk(ChunkSize);
        const auto flush = [&] {
            const bool flushed = writeAll(QByteArrayView(chunk.constData(), chunk.size()));
            chunk.clear();
            return flushed;
        };
        const bool written = content([&](QByteArrayView piece) {
            if (chunk.size() + piece.size() > ChunkSize && !flush())
                return false;
            if (piece.size() >= ChunkSize)
                return writeAll(piece);
            chunk.append(piece);
            return true;
        });
        return written && flush();
    };
    if (!saveFile(path, save, reason)) {
        qCWarning(lcConnection).noquote() << "Failed to write config.json:" << *reason;
        Logger() << "the connection settings could not be written to " << path.toStdString() << ": "
                 << reason->toStdString();
        return false;
    }
    qCDebug(lcConnection) << "Config updated successfully";
    return true;
}

bool writeConfig(const QString &path, const QByteArray &config, QString *reason)
{
    return writeConfig(
            path, [&config](const auto &write) { return write(QByteArrayView(config)); }, reason);
}

// The user id of the program listening on the IPv4 "host:port" address, from /proc/net/tcp;
// nothing where it cannot be found.
std::optional<uint> listenerUserId(const QString &address)
{
    const QUrl url(u"http://"_s + address);
    bool ok = false;
    const quint32 host = QHostAddress(url.host()).toIPv4Address(&ok);
    if (!ok || url.port() <= 0)
        return std::nullopt;
    // As the kernel prints it: the address's bytes in network order read as a native number,
    // then the port.
    const QByteArray local
            = QByteArray::number(qToBigEndian(host), 16).rightJustified(8, '0').toUpper() + ':'
            + QByteArray::number(url.port(), 16).rightJustified(4, '0').toUpper();
    QFile table(u"/proc/net/tcp"_s);
    // own-files: the system's table of sockets, no file of the user's
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr QByteArrayView Listening = "0A";
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 7 && fields[1] == local && fields[3] == Listening)
            return fields[7].toUInt();
    }
    return std::nullopt;
}

// Whether another program listens on the control API's "host:port" address.
bool controlAddressTaken(const QString &address)
{
    const QUrl url(u"http://"_s + address);
    const QHostAddress host(url.host());
    if (!url.isValid() || host.isNull() || url.port() <= 0)
        return false;
    QTcpServer probe;
    if (probe.listen(host, quint16(url.port())))
        return false;
    return probe.serverError() == QAbstractSocket::AddressInUseError;
}
} // namespace

service::service(QObject *parent) : QObject(parent), m_clashApiAddress(u"127.0.0.1:9090"_s)
{
    m_clashSecret = SecureStore::readSecret(SecretKey);
    if (m_clashSecret.isEmpty()) {
        m_clashSecret = newSecret();
        SecureStore::writeSecret(SecretKey, m_clashSecret);
    }
    m_secondPush.setSingleShot(true);
    m_secondPush.setTimerType(Qt::PreciseTimer);
    m_secondPush.setInterval(SecondPushDelay);
    connect(&m_secondPush, &QTimer::timeout, this, [this] {
        if (m_isConnected && m_proxyTags.contains(m_secondPushTag))
            pushProxySelection(m_secondPushTag);
    });
    m_selectorTag = u"proxy"_s;
    try {
        m_configFile = QDir(ensureAppDataDir()).filePath(u"config.json"_s);
        qCDebug(lcConnection).noquote().nospace()
                << "[Service][Constructor]: " << "configFile set to " << m_configFile;
    } catch (const std::exception &error) {
        qCDebug(lcConnection).noquote().nospace() << "[Service][Constructor]: " << error.what();
    }
    const AuthHandler *auth = AuthHandler::getInstance();
    if (auth->isLoggedIn())
        m_sessionAccount = auth->userEmail();
    connect(auth, &AuthHandler::isLoggedInChanged, this, &service::followSession);
    connect(SubscribeHandler::getInstance(), &SubscribeHandler::nodesFetched, this,
            &service::followSubscriptionList);
}

// The subscription ended or was removed: nothing on the page would stop its tunnel any more, so
// it stops here and says why. Only a list that arrived whole says so; a failed or unfinished
// refresh leaves the connection running.
void service::followSubscriptionList()
{
    const SubscriptionListModel *list = SubscribeHandler::getInstance()->subscriptionModel();
    if (!m_isConnected || list->indexOfUrl(m_selectedSubscription) >= 0)
        return;
    const char *result = ::stop();
    if (!coreSucceeded(result)) {
        qCWarning(lcConnection).noquote() << "[Service][SubscriptionGone]: Failed to stop the core:"
                                          << (result ? result : "(no answer)");
        return;
    }
    qCDebug(lcConnection).noquote().nospace()
            << "[Service][SubscriptionGone]: " << "the connected subscription is not listed";
    applyDisconnectedState();
    setStopReason(u"connection_subscription_gone"_s);
}

void service::setResumeFailed(const QString &subscriptionUrl)
{
    if (subscriptionUrl == m_resumeFailed)
        return;
    m_resumeFailed = subscriptionUrl;
    emit resumeFailedChanged();
}

void service::setStopReason(const QString &reason)
{
    if (reason == m_stopReason)
        return;
    m_stopReason = reason;
    emit stopReasonChanged();
}

// Nothing of an account outlives its session: a sign-out, a session that could not be renewed
// or a sign-in as someone else forgets the previous account's connection and subscriptions.
void service::followSession()
{
    const AuthHandler *auth = AuthHandler::getInstance();
    // A session whose e-mail is not known yet (a sign-in saved without it) goes on: the account's
    // information names it.
    if (auth->isLoggedIn() && auth->userEmail().isEmpty())
        return;
    const QString account = auth->isLoggedIn() ? auth->userEmail() : QString();
    const bool ended = account.isEmpty()
            || (!m_sessionAccount.isEmpty()
                && account.compare(m_sessionAccount, Qt::CaseInsensitive) != 0);
    m_sessionAccount = account;
    if (!ended && !m_leftoversKept)
        return;
    QList<FileAccess::Problem> kept = forgetAccount();
    if (account.isEmpty()) {
        if (const auto signIn = keptSignIn())
            kept.append(*signIn);
    }
    if (!kept.isEmpty())
        emit accountDataNotRemoved(FileAccess::forWindow(kept));
}

QVariantList service::removeAccountLeftovers()
{
    DatabaseHandler *database = DatabaseHandler::getInstance();
    // A table that cannot be read (a database that did not open) holds nothing to remove.
    const int rows = qMax(0, database->storedRowCount());
    const int copies = int(database->movedAsideCopies().size());
    // An empty file behind a link is what a sign-out saved there.
    const QFileInfo configFile(m_configFile);
    const bool config = configFile.exists() && (configFile.size() > 0 || !configFile.isSymLink());
    const auto settings = openAppSettings();
    bool choices = settings->contains(PendingKey);
    settings->beginGroup(u"Service/LastSelection"_s);
    choices = choices || !settings->allKeys().isEmpty();
    settings->endGroup();
    if (rows == 0 && copies == 0 && !config && !choices)
        return {};
    Logger() << "a start without a saved session found what a signed-out account left (" << rows
             << " stored subscriptions, " << copies << " moved-aside database copies"
             << (config ? ", " + m_configFile.toStdString() : std::string())
             << (choices ? ", remembered choices" : "") << "); removing it";
    const QList<FileAccess::Problem> kept = forgetAccount();
    if (kept.isEmpty())
        Logger() << "what the signed-out account left is removed";
    return FileAccess::forWindow(kept, FileAccess::Logged::Already);
}

QList<FileAccess::Problem> service::forgetAccount()
{
    static constexpr const char *Prefix = "[Service][SessionEnded]: ";
    if (m_isConnected) {
        const char *result = ::stop();
        if (coreSucceeded(result))
            applyDisconnectedState();
        else
            qCWarning(lcConnection).noquote()
                    << Prefix << "Failed to stop the core:" << (result ? result : "(no answer)");
    }
    setStopReason({});
    setResumeFailed({});
    clearPendingConnection();
    SubscribeHandler::getInstance()->forgetRememberedSelections();
    QList<FileAccess::Problem> kept;
    SubscriptionHandler *store = SubscriptionHandler::getInstance();
    // A folder or a pipe in the database's place (told at start) never held an account's rows.
    if (!store->removeAll()
        && examinePlace(DatabaseHandler::getInstance()->filePath()).kind != FilePlace::NotAFile) {
        const DatabaseHandler::Fault fault = store->removeFault();
        qCWarning(lcConnection).noquote()
                << Prefix << "Failed to remove the stored subscriptions:" << fault.text;
        Logger() << "the stored subscriptions of the signed-out account could not be removed: "
                 << fault.text.toStdString() << "; they are removed at the next start";
        const QString path = DatabaseHandler::getInstance()->filePath();
        kept.append(fault.cause == DatabaseHandler::Fault::Locked
                            ? FileAccess::Problem{ FileAccess::Problem::LeftoversLocked, path,
                                                   fault.holder, QString() }
                            : FileAccess::Problem{ FileAccess::Problem::LeftoversKept, path,
                                                   fault.text, QString() });
    }
    m_outbounds.clear();
    if (!m_proxyTags.isEmpty())
        setProxyTags({});
    if (!m_selectedSubscription.isEmpty())
        setSelectedSubscription({});
    setSelectedProxy({});
    setAutoRoute(false);
    // The configuration holds the servers' passwords; a core that did not stop already read it.
    // Behind a link the user keeps, an empty file is saved in its place and the link stays.
    QString reason;
    const FilePlace found = examinePlace(m_configFile);
    const FilePlace::Kind place = found.kind;
    // Something that is no file there (a folder, a pipe, a link to one, in a circle or to nothing)
    // never held the servers: told at start, not again.
    const bool holdsNothing = place == FilePlace::NotAFile
            || (place == FilePlace::Unusable
                && (found.why == PlaceReason::NotAFile || found.why == PlaceReason::Loop
                    || found.why == PlaceReason::NotThere));
    // Another owner's file is never removed: the save refuses it and says why.
    const auto remove = [&] {
        if (place == FilePlace::Linked || place == FilePlace::Unusable
            || place == FilePlace::Foreign)
            return saveFile(m_configFile, QByteArrayView(), &reason);
        if (removeOwnName(m_configFile))
            return true;
        reason = place == FilePlace::NotAFile ? u"not a file"_s
                                              : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    if (QFileInfo::exists(m_configFile) && !holdsNothing && !remove()) {
        // What the client leaves as it is (another owner's file, a link to what it may not
        // change) stays until that changes; only what failed by chance goes at the next start.
        const bool leftAsItIs = place == FilePlace::Foreign || place == FilePlace::Unusable;
        Logger() << "the connection settings of the signed-out account could not be removed: "
                 << m_configFile.toStdString() << " (" << reason.toStdString() << "); "
                 << (leftAsItIs ? "they stay, left as they are"
                                : "they are removed at the next start");
        if (!leftAsItIs) {
            kept.append({ FileAccess::Problem::LeftoversKept, m_configFile, reason, QString() });
        } else if (place == FilePlace::Foreign) {
            kept.append({ FileAccess::Problem::LeftoversStay, m_configFile,
                          FileAccess::ownerOf(m_configFile),
                          FileAccess::giveBackCommand(m_configFile) });
        } else {
            kept.append({ FileAccess::Problem::LeftoversStay, m_configFile, reason, QString() });
        }
    }
    m_leftoversKept = !kept.isEmpty();
    return kept;
}

void service::setIsConnected(bool connected)
{
    m_isConnected = connected;
    emit isConnectedChanged();
}

void service::setProxyTags(const QStringList &tags)
{
    m_proxyTags = tags;
    emit proxyTagsChanged();
}

void service::setSelectedSubscription(const QString &subscription)
{
    m_selectedSubscription = subscription;
    emit selectedSubscriptionChanged();
}

void service::setSelectedProxy(const QString &tag)
{
    if (tag == m_selectedProxy)
        return;
    m_selectedProxy = tag;
    emit selectedProxyChanged();
}

void service::setAutoRoute(bool autoRoute)
{
    if (m_autoRoute == autoRoute)
        return;
    m_autoRoute = autoRoute;
    emit autoRouteChanged();
}

QByteArray service::currentConfig() const
{
    return buildConfigJson(m_outbounds, m_proxyTags, m_clashApiAddress, m_clashSecret,
                           m_selectorTag, m_tunEnabled);
}

bool service::selectSubscription(const QString &name)
{
    const Subscription subscription = SubscriptionHandler::getInstance()->getSubscription(name);
    m_outbounds = subscription.outbounds;
    setProxyTags(subscription.tags);
    setSelectedSubscription(name);
    return writeCurrentConfig();
}

bool service::writeCurrentConfig()
{
    QString reason;
    const auto content = [this](const std::function<bool(QByteArrayView)> &write) {
        return writeConfigJson(write, m_outbounds, m_proxyTags, m_clashApiAddress, m_clashSecret,
                               m_selectorTag, m_tunEnabled);
    };
    if (!writeConfig(m_configFile, content, &reason)) {
        const QString file = m_configFile.isEmpty() ? u"config.json"_s
                                                    : QDir::toNativeSeparators(m_configFile);
        // A read-only folder is said as such: no disk space helps there.
        if (!m_configFile.isEmpty()
            && folderRefusal(QFileInfo(m_configFile).absolutePath()) != PlaceReason::None)
            setFailure(u"connection_config_read_only"_s, { file });
        else
            setFailure(u"connection_config_failed"_s, { file, reason });
        return false;
    }
    setFailure({});
    return true;
}

// A start that fails says why where that is known: the control address held by another
// program, or the core's own answer.
void service::startCore()
{
    static constexpr const char *Prefix = "[Service][Start]: ";
    const QByteArray path = m_configFile.toUtf8();
    // The core reads only a regular file the door opened: a pipe or a device in config.json's
    // place (or where its link leads) would hold the window's thread in the core's open.
    QFile config;
    if (m_configFile.isEmpty() || !openToRead(config, m_configFile)) {
        const int error = errno;
        QString why = m_configFile.isEmpty() ? u"no data folder"_s : readRefusal(m_configFile);
        if (why.isEmpty())
            why = QString::fromLocal8Bit(std::strerror(error));
        qCWarning(lcConnection).noquote().nospace()
                << Prefix << "The core was not started: " << m_configFile << " cannot be read ("
                << why << ')';
        Logger() << "the core was not started: " << path.toStdString()
                 << " is not a file the app can read (" << why.toStdString() << ")";
        setFailure(u"connection_config_unreadable"_s,
                   { QDir::toNativeSeparators(m_configFile.isEmpty() ? u"config.json"_s
                                                                     : m_configFile),
                     why });
        return;
    }
#ifdef Q_OS_LINUX
    // The file the door opened, whatever takes its name meanwhile.
    const QByteArray handed = "/proc/self/fd/" + QByteArray::number(config.handle());
#else
    config.close();
    const QByteArray &handed = path;
#endif
    const char *result = ::start(handed.constData());
    config.close();
    if (coreSucceeded(result)) {
        setFailure({});
        setStopReason({});
        setResumeFailed({});
        applyConnectedState();
        return;
    }
    const QString answer = result ? QString::fromUtf8(result) : QString();
    qCWarning(lcConnection).noquote().nospace()
            << Prefix << "The core did not start: " << (result ? answer : u"(no answer)"_s);
    Logger() << "the core did not start with " << path.toStdString() << ": "
             << (result ? answer.toStdString() : std::string("(no answer)"));
    if (controlAddressTaken(m_clashApiAddress)) {
        qCWarning(lcConnection).noquote().nospace()
                << Prefix << "Another program uses " << m_clashApiAddress;
        // A listener of another user of this computer is most likely that user's own copy of
        // the client, which this user cannot close.
        const std::optional<uint> owner = listenerUserId(m_clashApiAddress);
        if (owner && *owner != uint(::geteuid()) && *owner != uint(Privilege::fileUserId())) {
            const QString user = FileAccess::userName(*owner);
            Logger() << "another user (" << user.toStdString()
                     << ") has a program on the control address "
                     << m_clashApiAddress.toStdString();
            setFailure(u"connection_port_other_user"_s, { m_clashApiAddress, user });
            return;
        }
        Logger() << "another program uses the control address " << m_clashApiAddress.toStdString();
        setFailure(u"connection_port_in_use"_s, { m_clashApiAddress });
    } else if (!answer.isEmpty()) {
        setFailure(u"connection_core_refused"_s, { answer });
    } else {
        setFailure(u"connection_core_failed"_s);
    }
}

void service::setFailure(const QString &failure, const QStringList &arguments)
{
    if (failure == m_failure && arguments == m_failureArguments)
        return;
    m_failure = failure;
    m_failureArguments = arguments;
    emit failureChanged();
}

// A start waits on the core's control address with the event loop running: a toggle arriving
// then (a click, the tray) is ignored until the first one has ended.
void service::ToggleConnection()
{
    if (m_toggling)
        return;
    const QScopedValueRollback toggling(m_toggling, true);
    toggleConnectionDesktop();
}

void service::toggleConnectionDesktop()
{
    if (!m_isConnected) {
        startCore();
    } else if (coreSucceeded(::stop())) {
        setStopReason({});
        setResumeFailed({});
        applyDisconnectedState();
    }
}

void service::applyConnectedState()
{
    static constexpr const char *Prefix = "[Service][Connected]: ";
    setIsConnected(true);
    if (!m_proxyTags.isEmpty()) {
        chooseDefaultOutboundAfterConnect();
        qCDebug(lcConnection).noquote().nospace()
                << Prefix << "default outbound: " << m_selectedProxy
                << " auto: " << (m_autoRoute ? "true" : "false");
    } else {
        qCDebug(lcConnection).noquote().nospace() << Prefix << "proxy list is empty.";
    }
    qCDebug(lcConnection).noquote().nospace() << Prefix << "Connected";
}

void service::applyDisconnectedState()
{
    m_secondPush.stop();
    m_outbounds.clear();
    m_selectedProxy.clear();
    setIsConnected(false);
    setProxyTags({});
    setAutoRoute(false);
    emit selectedProxyChanged();
    qCDebug(lcConnection) << "[Service][Disconnected]: Disconnected";
}

void service::LoadSubscription(const QString &subUrl)
{
    static constexpr const char *Prefix = "[Service][LoadSubscription]: ";
    try {
        const QByteArray body
                = NetworkHandler::getDirectInstance()->request().url(QUrl(subUrl)).getRaw();
        Subscription links{ m_outbounds, m_proxyTags };
        parseShareLinkList(body, links, [this, &links](bool accepted) {
            if (accepted) {
                m_proxyTags.append(links.tags.constLast());
                emit proxyTagsChanged();
            } else {
                qCDebug(lcConnection) << "Cannot handle url: ";
            }
        });
        m_outbounds = links.outbounds;
        const QByteArray config = currentConfig();
        SubscriptionHandler::getInstance()->addSubJson(subUrl,
                                                       QJsonDocument::fromJson(config).object());
        QString reason;
        writeConfig(m_configFile, config, &reason);
    } catch (const NetworkError &error) {
        qCDebug(lcConnection).noquote().nospace()
                << Prefix << "Failed to load subscription: " << error.message();
        if (error.isTimeoutError())
            qCDebug(lcConnection).noquote().nospace() << Prefix << "Request timed out";
        else if (error.isConnectionError())
            qCDebug(lcConnection).noquote().nospace() << Prefix << "Connection error";
    }
}

bool service::pushProxySelection(const QString &tag)
{
    static constexpr const char *Prefix = "[Service][SelectProxy]: ";
    if (!m_proxyTags.contains(tag))
        return false;
    setSelectedProxy(tag);

    const QUrl url(u"http://"_s + m_clashApiAddress + u"/proxies/"_s + m_selectorTag);
    if (!url.isValid()) {
        qCDebug(lcConnection).noquote().nospace()
                << Prefix << "Invalid URL constructed from clash_api: " << m_clashApiAddress;
        return false;
    }
    const QByteArray body
            = QJsonDocument(QJsonObject{ { u"name"_s, tag } }).toJson(QJsonDocument::Compact);
    qCDebug(lcConnection).noquote().nospace() << Prefix << "URL: " << url.toDisplayString();
    qCDebug(lcConnection).noquote().nospace() << Prefix << "Body: " << body;

    try {
        const bool sent = NetworkHandler::getDirectInstance()
                                  ->request()
                                  .url(url)
                                  .authToken(m_clashSecret)
                                  .body(body)
                                  .put();
        if (!sent) {
            qCDebug(lcConnection).noquote().nospace() << Prefix << "Failed to select " << tag;
            return false;
        }
    } catch (const NetworkError &error) {
        qCDebug(lcConnection).noquote().nospace()
                << Prefix << "Failed to select proxy: " << error.message();
        if (error.isConnectionError())
            qCDebug(lcConnection).noquote().nospace()
                    << Prefix << "Connection error - is sing-box running?";
        return false;
    }
    qCDebug(lcConnection).noquote().nospace() << Prefix << "Proxy selected successfully: " << tag;
    return true;
}

bool service::serversChangedSinceStart() const
{
    if (!m_isConnected)
        return false;
    const Subscription stored
            = SubscriptionHandler::getInstance()->getSubscription(m_selectedSubscription);
    return stored.tags != m_proxyTags || stored.outbounds != m_outbounds;
}

bool service::switchProxy(const QString &tag, bool automatic)
{
    // The choice is remembered before the core is asked. The answer waits with the event loop
    // running, and what happens meanwhile (a stop, another subscription started, a change of
    // account) stands: a failed switch remembers nothing more.
    SubscribeHandler *subscriptions = SubscribeHandler::getInstance();
    if (m_isConnected && !serversChangedSinceStart() && m_proxyTags.contains(tag)) {
        // Only the subscription that asked waits; a change of account ends its wait at once.
        SubscriptionListModel *list = subscriptions->subscriptionModel();
        const QString asking = m_selectedSubscription;
        const quint64 wait = list->beginSwitch(asking);
        const bool switched = selectProxyAs(tag, automatic);
        list->endSwitch(asking, wait);
        return switched;
    }
    if (automatic)
        subscriptions->rememberAutoSelection(m_selectedSubscription);
    else
        subscriptions->rememberTagSelection(m_selectedSubscription, tag);
    return false;
}

bool service::selectProxyAs(const QString &tag, bool automatic)
{
    if (!m_proxyTags.contains(tag))
        return false;
    m_secondPush.stop();
    setAutoRoute(automatic);
    if (automatic)
        SubscribeHandler::getInstance()->rememberAutoSelection(m_selectedSubscription);
    else
        SubscribeHandler::getInstance()->rememberTagSelection(m_selectedSubscription, tag);

    if (m_isConnected)
        return pushProxySelection(tag);
    setSelectedProxy(tag);
    return true;
}

bool service::selectProxy(const QString &tag)
{
    return selectProxyAs(tag, false);
}

bool service::selectProxyAuto(const QString &tag)
{
    return selectProxyAs(tag, true);
}

void service::chooseDefaultOutboundAfterConnect()
{
    if (m_proxyTags.isEmpty())
        return;
    bool automatic = false;
    const QString tag = SubscribeHandler::getInstance()->chooseDefaultTagForSubscription(
            m_selectedSubscription, m_proxyTags, &automatic);
    if (tag.isEmpty())
        return;
    m_selectedProxy = tag;
    emit selectedProxyChanged();
    setAutoRoute(automatic);
    if (m_isConnected && m_proxyTags.contains(tag))
        pushProxySelection(tag);

    m_secondPushTag = tag;
    m_secondPush.start();
}

void service::setTunEnabled(bool enabled)
{
    if (enabled == m_tunEnabled)
        return;
    if (enabled && !getHasPrivileges()) {
        qCDebug(lcConnection) << "[Service] TUN mode requested but no privileges";
        return;
    }
    m_tunEnabled = enabled;
    emit tunEnabledChanged();
    if (!m_proxyTags.isEmpty())
        writeCurrentConfig();
}

bool service::getHasPrivileges() const
{
    return Privilege::usesNativeVpnApi() || Privilege::hasElevatedPrivileges();
}

bool service::getCanRequestPrivileges() const
{
    return Privilege::canRequestElevation();
}

QString service::getElevationExplanation() const
{
    return Privilege::getElevationExplanation();
}

bool service::getUsesNativeVpnApi() const
{
    return Privilege::usesNativeVpnApi();
}

bool service::getRequiresPasswordInput() const
{
    return Privilege::requiresPasswordInput();
}

bool service::requestPrivileges()
{
    static constexpr const char *Prefix = "[Service][RequestPrivileges]: ";
    if (!needsElevation(Prefix))
        return true;
    if (!Privilege::canRequestElevation()) {
        qCWarning(lcConnection).noquote() << Prefix << "Cannot request elevation on this platform";
        return false;
    }
    qCDebug(lcConnection).noquote().nospace() << Prefix << "Requesting privilege elevation";
    if (!Privilege::requestElevation(QObject::tr("Enable TUN mode for VPN connection")))
        return false;
    emit hasPrivilegesChanged();
    return true;
}

bool service::requestPrivilegesWithPassword(const QString &password)
{
    static constexpr const char *Prefix = "[Service][RequestPrivilegesWithPassword]: ";
    if (!needsElevation(Prefix))
        return true;
    qCDebug(lcConnection).noquote().nospace()
            << Prefix << "Requesting privilege elevation with password";
    if (!Privilege::requestElevationWithPassword(QObject::tr("Enable TUN mode for VPN connection"),
                                                 password))
        return false;
    emit hasPrivilegesChanged();
    return true;
}

// The pending connection holds the subscription key and its token, so it is kept protected.
void service::preparePendingConnection(const QString &subUrl)
{
    SecureStore::writeSecret(PendingKey, subUrl);
}

void service::clearPendingConnection()
{
    auto settings = openAppSettings();
    settings->remove(PendingKey);
    saveAppSettings(*settings);
}

void service::refusePendingConnection()
{
    const QString key = SecureStore::readSecret(PendingKey);
    clearPendingConnection();
    setFailure(u"connection_resume_no_rights"_s);
    setResumeFailed(key.isEmpty() ? appSettingsFilePath() : key);
}

bool service::resumePendingConnection()
{
    static constexpr const char *Prefix = "[Service][ResumePendingConnection]: ";
    const QString key = SecureStore::readSecret(PendingKey);
    clearPendingConnection();
    if (key.isEmpty()) {
        // A run that keeps its settings in memory could not keep the connection the click before
        // the restart asked for.
        if (keptForThisRun(SettingsFile::Settings)) {
            const QString settings = appSettingsFilePath();
            qCWarning(lcConnection).noquote()
                    << Prefix << "No pending connection could be kept in" << settings;
            setFailure(u"connection_resume_not_kept"_s, { QDir::toNativeSeparators(settings) });
            setResumeFailed(settings);
        }
        return false;
    }

    // Never a start on an empty configuration: the subscription may have gone with its account,
    // or a database kept in memory did not keep it across the restart.
    if (!SubscriptionHandler::getInstance()->subscriptionNames().contains(key)) {
        qCWarning(lcConnection).noquote() << Prefix << "Pending subscription is not stored";
        setFailure(u"connection_resume_not_stored"_s);
        setResumeFailed(key);
        return false;
    }
    qCDebug(lcConnection).noquote().nospace()
            << Prefix << "Resuming pending connection for: " << loggedUrl(QUrl(key));
    if (!selectSubscription(key)) {
        qCWarning(lcConnection).noquote() << Prefix << "Failed to restore subscription";
        setResumeFailed(key);
        return false;
    }
    emit pendingConnectionResumeStarted(key);
    if (!m_isConnected)
        toggleConnectionDesktop();
    if (!m_isConnected)
        setResumeFailed(key);
    return m_isConnected;
}
