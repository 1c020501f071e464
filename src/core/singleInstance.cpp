#include "singleInstance.h"

#include "appinfo.h"
#include "log.h"
#include "logCategories.h"
#include "ownFiles.h"
#include "privilege.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>

using namespace Qt::StringLiterals;

namespace {
constexpr std::chrono::milliseconds RetryInterval{ 250 };
constexpr int StaleCheckAttempt = 8; // about two seconds: the predecessor has long quit by then
constexpr int MaxAttempts = 120; // thirty seconds

// The package identifier with every character outside [A-Za-z0-9._-] (and non-ASCII letters and
// numbers) replaced by "_", then "-single-instance".
QString baseName()
{
    QString name;
    for (const QChar c : QString::fromLatin1(AppInfo::PackageId)) {
        const bool asciiKept = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                || c == QLatin1Char('-') || c == QLatin1Char('_');
        const bool otherKept = c.unicode() > 0x7f && c.isLetterOrNumber();
        name.append(asciiKept || otherKept ? c : QLatin1Char('_'));
    }
    return name + u"-single-instance"_s;
}

#ifndef Q_OS_WIN
// A folder of the file user's own that nobody else may enter.
bool privateFolder(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == Privilege::fileUserId() && (info.st_mode & 077) == 0;
}

// Qt hands out the runtime folder only when it is a folder of this user with mode 0700. A root
// copy acting for its user takes that user's folder (Qt would refuse it as not root's), or,
// without one, the stand-in Qt gives that user's own copies.
QString runtimeFolder()
{
    const uint user = Privilege::fileUserId();
    if (user == ::geteuid())
        return qtRuntimeFolder();
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty()) {
        const passwd *entry = ::getpwuid(uid_t(user));
        if (!entry)
            return {};
        folder = QDir::tempPath() + u"/runtime-"_s + QFile::decodeName(entry->pw_name);
        makeFolder(folder);
    }
    if (!folder.startsWith(u'/') || !privateFolder(QFile::encodeName(folder)))
        return {};
    return folder;
}
#endif

bool answers(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    const bool connected = socket.waitForConnected(250);
    socket.abort();
    return connected;
}

// Writes "show\n" to the instance listening at name; false when none answers within 250 ms.
bool notifyAt(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(250))
        return false;
    socket.write("show\n");
    socket.flush();
    // The running instance may have closed the connection already: it has been woken then.
    if (socket.state() == QLocalSocket::ConnectedState && socket.bytesToWrite() > 0)
        socket.waitForBytesWritten(250);
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.disconnectFromServer();
    return true;
}

// The names the channel may be served at, in order: its own, and beside it one of the client's
// for a start that finds something not the client's at the first. A second start asks both.
QStringList channelNames(const QString &name)
{
#ifdef Q_OS_WIN
    return { name };
#else
    return { name, name + u"-2"_s };
#endif
}
} // namespace

namespace SingleInstance {

QString channelName()
{
#ifdef Q_OS_WIN
    return baseName();
#else
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    const QString name = folder + QLatin1Char('/') + baseName();
    // Qt takes a path of at most 106 bytes (the socket address keeps room for its end): a
    // runtime folder below a long home path gets a short private stand-in in /tmp, one per
    // runtime folder. Room is kept for the name beside it (channelNames).
    if (QFile::encodeName(name).size() + 3 < qsizetype(sizeof(sockaddr_un::sun_path)))
        return name;
    const QByteArray hash
            = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256)
                      .toHex()
                      .left(16);
    const QByteArray shortFolder = "/tmp/" + QByteArray(AppInfo::ApplicationName) + '-'
            + QByteArray::number(Privilege::fileUserId()) + '-' + hash;
    makeFolder(QFile::decodeName(shortFolder));
    if (!privateFolder(shortFolder))
        return {};
    return QFile::decodeName(shortFolder) + QLatin1Char('/') + baseName();
#endif
}

bool notifyRunningInstance(const QString &name)
{
    // Only a socket of the user's own is asked: another user's never hears the wake-up.
    for (const QString &place : channelNames(name)) {
        if (examineSocketName(place) != SocketName::NotTheClients && notifyAt(place))
            return true;
    }
    return false;
}

} // namespace SingleInstance

SingleInstanceServer::SingleInstanceServer(const QString &name, QObject *parent)
    : QObject(parent), m_name(name)
{
    // Only this user may talk to the channel: on Linux its private folder sees to that (with an
    // access option Qt renames the socket into place, over the one of a running instance).
#ifdef Q_OS_WIN
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
#endif
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (m_server.hasPendingConnections())
            m_server.nextPendingConnection()->deleteLater();
        emit showRequested();
    });
    m_retry.setInterval(RetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &SingleInstanceServer::retry);
}

bool SingleInstanceServer::listen()
{
    const QString name = usableName();
    if (name.isEmpty())
        return false;
    if (listenLocal(m_server, name) || (removeLeftSocket(name) && listenLocal(m_server, name))) {
        served();
        return true;
    }
    refused(m_server.errorString());
    return false;
}

void SingleInstanceServer::listenWhenReleased()
{
    m_attempts = 0;
    const QString name = usableName();
    if (name.isEmpty())
        return;
    if (listenLocal(m_server, name))
        served();
    else
        m_retry.start();
}

void SingleInstanceServer::retry()
{
    ++m_attempts;
    const QString name = usableName();
    if (name.isEmpty()) {
        m_retry.stop();
        return;
    }
    bool listening = listenLocal(m_server, name);
    // A name that nobody answers was left by a process that ended without closing it.
    if (!listening && m_attempts == StaleCheckAttempt && !answers(name)) {
        removeLeftSocket(name);
        listening = listenLocal(m_server, name);
    }
    if (listening) {
        m_retry.stop();
        served();
    } else if (m_attempts >= MaxAttempts) {
        m_retry.stop();
        refused(m_server.errorString());
    }
}

QString SingleInstanceServer::usableName()
{
    QStringList inTheWay;
    for (const QString &name : channelNames(m_name)) {
        QString what;
        if (examineSocketName(name, &what) != SocketName::NotTheClients) {
            if (!inTheWay.isEmpty() && m_passedOver != inTheWay) {
                m_passedOver = inTheWay;
                tell(u"[Main] "_s + inTheWay.join(u"; "_s)
                     + u" (not the app's, left as it is): the single-instance channel is served at "_s
                     + name + u" instead"_s);
            }
            return name;
        }
        inTheWay.append(name + u" is "_s + what);
    }
    refused(inTheWay.join(u"; "_s) + u" (not the app's, left as it is)"_s);
    return {};
}

void SingleInstanceServer::served()
{
    m_refusal.clear();
    qCDebug(lcApp).noquote() << "[Main] Serving the single-instance channel at"
                             << m_server.fullServerName();
}

void SingleInstanceServer::refused(const QString &why)
{
    if (why == m_refusal)
        return;
    m_refusal = why;
    tell(u"[Main] Failed to create single-instance server: "_s + why
         + u"; a second start may open a second window"_s);
}

void SingleInstanceServer::tell(const QString &line)
{
    qCWarning(lcApp).noquote() << line;
    if (m_toLog)
        Logger() << line.toStdString();
    else
        m_held.append(line);
}

void SingleInstanceServer::logFromNowOn()
{
    m_toLog = true;
    for (const QString &line : std::exchange(m_held, {}))
        Logger() << line.toStdString();
}
