/*
 * Passes a web or mail address to the first opener on this system that accepts it. open() checks
 * the address, asks currentDesktop() what is available and tries the routes in order until
 * openThrough() returns true. For the portal, the host's pipe and xdg-open, true means only that
 * the link was taken: their verdict arrives later through the event loop, and a failure is then
 * signalled by failed() without trying another route. The host route keeps state between links:
 * the status descriptor with its notifier, an unfinished line and the links still waiting for an
 * answer.
 */
#include "linkOpener.h"

#include "core/programObjects.h"
#include "logCategories.h"
#include "programEnvironment.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#ifdef APPCLIENT_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
std::function<LinkOpener::Desktop()> g_desktop;

constexpr auto PortalService = "org.freedesktop.portal.Desktop";

#ifdef Q_OS_UNIX
// The pipe is used only when it is a pipe of this user: anything else at that path is ignored.
bool isOwnPipe(const QString &path)
{
    struct stat info{};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0
            && S_ISFIFO(info.st_mode) && info.st_uid == ::geteuid();
}
#endif
} // namespace

LinkOpener::LinkOpener(QObject *parent) : QObject(parent) { }

LinkOpener::~LinkOpener()
{
    // The notifier goes before its descriptor is closed, because a closed number may be given to
    // another file while it is still being watched.
    delete m_statusNotifier;
    if (m_statusFd >= 0)
        ::close(m_statusFd);
}

LinkOpener *LinkOpener::getInstance()
{
    return ProgramObjects::one<LinkOpener>([] { return new LinkOpener; });
}

LinkOpener *LinkOpener::create(QQmlEngine *, QJSEngine *)
{
    LinkOpener *opener = getInstance();
    // Without this the QML engine could take the shared object as its own and delete it while C++
    // code still uses it.
    QJSEngine::setObjectOwnership(opener, QJSEngine::CppOwnership);
    return opener;
}

// Leaves out what is absent and keeps the order: a pipe path, no portal, no xdg-open and platform
// left at true give HostOpener, then Platform.
QList<LinkOpener::Route> LinkOpener::routes(const Desktop &desktop)
{
    QList<Route> result;
    if (desktop.portal)
        result.append(Route::Portal);
    if (!desktop.hostOpener.isEmpty())
        result.append(Route::HostOpener);
    if (!desktop.xdgOpen.isEmpty())
        result.append(Route::XdgOpen);
    if (desktop.platform)
        result.append(Route::Platform);
    return result;
}

LinkOpener::Desktop LinkOpener::currentDesktop()
{
    // A function set through setDesktop() answers alone; the bus, the environment and PATH are
    // then not consulted.
    if (g_desktop)
        return g_desktop();
    Desktop desktop;
#ifdef APPCLIENT_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        const QString name = QString::fromLatin1(PortalService);
        // A portal that is not running yet also counts if the bus can start it, which happens at
        // the first call.
        desktop.portal = bus.interface()->isServiceRegistered(name).value()
                || bus.interface()->activatableServiceNames().value().contains(name);
    }
#endif
#ifdef Q_OS_UNIX
    const QString pipe = qEnvironmentVariable("APPCLIENT_HOST_OPENER");
    if (isOwnPipe(pipe))
        desktop.hostOpener = pipe;
#endif
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    desktop.xdgOpen = QStandardPaths::findExecutable(u"xdg-open"_s);
#endif
    return desktop;
}

bool LinkOpener::isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "https"_L1 || scheme == "http"_L1) && !url.host().isEmpty();
}

bool LinkOpener::isOpenableUrl(const QUrl &url)
{
    if (isWebUrl(url))
        return true;
    // In a mailto address everything up to a question mark is the path, so the @ must be there:
    // mailto:?subject=x is refused.
    return url.isValid() && url.scheme().compare("mailto"_L1, Qt::CaseInsensitive) == 0
            && url.host().isEmpty() && url.path().contains(u'@');
}

bool LinkOpener::open(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Strict mode makes a malformed address invalid instead of repairing it, so isOpenableUrl()
    // refuses it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isOpenableUrl(url)) {
        qCWarning(lcLinks) << "[LinkOpener] Refused to open an address that is not a web address";
        return false;
    }
    const QList<Route> order = routes(currentDesktop());
    for (const Route route : order) {
        if (openThrough(route, url, trimmed))
            return true;
    }
    qCWarning(lcLinks) << "[LinkOpener] Nothing on this computer could open the link";
    return false;
}

bool LinkOpener::openThrough(Route route, const QUrl &url, const QString &text)
{
    switch (route) {
    case Route::Portal:
        return openThroughPortal(url, text);
    case Route::HostOpener: {
#ifdef Q_OS_UNIX
        const QString pipe = currentDesktop().hostOpener;
        // Watching starts before the link is written, so that the host finds a reader for its
        // answer.
        watchHostStatus(pipe);
        // Non-blocking: without a reader on the host side the open fails at once.
        // own-files: the host opener's pipe, written to and never made
        const int fd
                = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        // The encoded form has no raw line break, so one link is exactly one line.
        const QByteArray line = url.toEncoded() + '\n';
        const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
        ::close(fd);
        // Recording after the write is early enough, as readHostStatus() runs from the event loop
        // and not before this returns. The key is the encoded link because the status line repeats
        // it.
        if (written)
            m_hostPending.insert(url.toEncoded(), text);
        return written;
#else
        return false;
#endif
    }
    case Route::XdgOpen:
        return openThroughXdgOpen(currentDesktop().xdgOpen, url, text);
    case Route::Platform: {
        // What Qt starts for the link gets the user's environment, not the window's settings.
        const ProgramEnvironment::UserValues userValues;
        // userValues lives until the end of this block and so covers the whole call.
        return QDesktopServices::openUrl(url);
    }
    }
    return false;
}

void LinkOpener::watchHostStatus(const QString &linksPipe)
{
#ifdef Q_OS_UNIX
    // The status pipe sits in the same folder: /run/x/links gives /run/x/status.
    const QString path = QFileInfo(linksPipe).dir().filePath(u"status"_s);
    // An open pipe is kept along with its half-read line. After readHostStatus() has closed it the
    // descriptor is -1, so the same path is opened again.
    if (path == m_statusPath && m_statusFd >= 0)
        return;
    delete m_statusNotifier;
    m_statusNotifier = nullptr;
    if (m_statusFd >= 0)
        ::close(m_statusFd);
    m_statusFd = -1;
    m_statusPath = path;
    // The start of a line from the old pipe must not be joined to the first line of the new one.
    m_statusBuffer.clear();
    // A host side without the status pipe answers nothing; its links count as opened.
    if (!isOwnPipe(path))
        return;
    // own-files: the host's status pipe of this program's own (isOwnPipe), read without waiting
    m_statusFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_statusFd < 0)
        return;
    m_statusNotifier = new QSocketNotifier(m_statusFd, QSocketNotifier::Read, this);
    connect(m_statusNotifier, &QSocketNotifier::activated, this, &LinkOpener::readHostStatus);
#else
    Q_UNUSED(linksPipe);
#endif
}

void LinkOpener::readHostStatus()
{
#ifdef Q_OS_UNIX
    char buffer[4096];
    const ssize_t n = ::read(m_statusFd, buffer, sizeof buffer);
    // Nothing to read yet, or a signal interrupted the read: the notifier stays and fires again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        // No writer (the host's side has gone): watched again at the next link.
        m_statusNotifier->deleteLater();
        // The notifier is deleted later because this runs from its own signal; clearing the
        // pointer keeps watchHostStatus() and the destructor from deleting it again.
        m_statusNotifier = nullptr;
        ::close(m_statusFd);
        m_statusFd = -1;
        return;
    }
    // A read may end in the middle of a line; the rest waits in the buffer for the next read.
    m_statusBuffer.append(buffer, n);
    // One line per link: "<exit status> <link>".
    for (qsizetype end = m_statusBuffer.indexOf('\n'); end >= 0;
         end = m_statusBuffer.indexOf('\n')) {
        const QByteArray line = m_statusBuffer.left(end);
        m_statusBuffer.remove(0, end + 1);
        // For the line "4 LINK" the space is at 1, the status is 4 and the key starts at index 2.
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        bool ok = false;
        const int status = line.left(space).toInt(&ok);
        const auto pending = m_hostPending.constFind(line.mid(space + 1));
        if (!ok || pending == m_hostPending.cend())
            continue;
        // The text is copied first, since erasing the entry invalidates the iterator.
        const QString text = *pending;
        m_hostPending.erase(pending);
        // Status 0 means opened: the entry is already gone and no signal follows.
        if (status == 0)
            continue;
        qCWarning(lcLinks).noquote()
                << "[LinkOpener] The host's xdg-open did not open the link, exit status" << status;
        emit failed(text);
    }
#endif
}

// xdg-open exits with a status once it has handed the link on (or found nothing to take it,
// for example no browser configured); that status decides, not the start alone.
bool LinkOpener::openThroughXdgOpen(const QString &program, const QUrl &url, const QString &text)
{
    // own-files: the system's opener, which hands a link on and changes no file of the client's
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({ QString::fromUtf8(url.toEncoded()) });
    process->setProcessEnvironment(ProgramEnvironment::forPrograms());
    // A browser started by xdg-open can outlive it and inherit its streams, so these lead to the
    // null device and not to the client's.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this, process, text](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                // A crash counts as a failure whatever the exit code says, and is logged as -1.
                if (status == QProcess::NormalExit && exitCode == 0)
                    return;
                qCWarning(lcLinks).noquote()
                        << "[LinkOpener] xdg-open did not open the link, exit status"
                        << (status == QProcess::NormalExit ? exitCode : -1);
                emit failed(text);
            });
    process->start();
    // Waits for the start only, not for the exit; the exit status reaches the handler above.
    if (process->waitForStarted())
        return true;
    // open() goes on to the next route, so the handler must not report this link as failed as
    // well.
    process->disconnect(this);
    process->deleteLater();
    return false;
}

bool LinkOpener::openThroughPortal(const QUrl &url, const QString &text)
{
#ifdef APPCLIENT_HAVE_DBUS
    QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(PortalService), u"/org/freedesktop/portal/desktop"_s,
            u"org.freedesktop.portal.OpenURI"_s, u"OpenURI"_s);
    // The order is the portal's own: parent window, address, options.
    call << QString() << QString::fromUtf8(url.toEncoded()) << QVariantMap();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The call does not block the window; an error reply arrives after open() has already returned
    // true.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, text] {
        watcher->deleteLater();
        if (watcher->isError()) {
            qCWarning(lcLinks).noquote() << "[LinkOpener] The desktop portal did not open the link:"
                                         << watcher->error().name();
            emit failed(text);
        }
    });
    return true;
#else
    Q_UNUSED(url);
    Q_UNUSED(text);
    return false;
#endif
}

namespace LinkOpener_Testing {
// Applies to the whole process and lasts until the next call.
void setDesktop(std::function<LinkOpener::Desktop()> desktop)
{
    g_desktop = std::move(desktop);
}
} // namespace LinkOpener_Testing
