// Linked into the demo build of the client only (never into the shipped one).
//
// - The stand-in privilege layer counts as elevated, so connecting works for a normal user: the
//   stand-in core opens no TUN device.
// - APPCLIENT_DEMO_DRIVER may name a QML file that is created beside the window once the event
//   loop runs, with the same context properties as the window, the window as its property
//   "window" and a DriverTools object as its property "tools"; the host checks drive the client
//   through it.
// - APPCLIENT_DEMO_TRAY=1: a tray counts as there (its menu works; nothing shows it offscreen).
// - APPCLIENT_END_DECODE=stuck: each announcement picture's decoding waits at its start,
//   whatever its stop says, until the application object is gone, and then says so
//   ("[Demo] A picture's decoding went on after the application object") and goes on: a decoder
//   that outlives the program's end.
// - APPCLIENT_DEMO_ELEVATED_RESTART_LOG may name a file: the elevated restart starts the next copy
//   as a plain program (elevated as the demo counts it), without the driver, its output going to
//   that file, and prints "[Demo] Started the elevated copy: <process id>".
#include "core/linkOpener.h"
#include "core/privilege.h"
#include "core/trayHandler.h"
#include "ownFiles.h"
#include "realTimeStamps.h"
#include "support/announcementPictures.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJSValue>
#include <QKeyEvent>
#include <QMenu>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What a driver needs beyond the window's objects: the URLs the client handed to the system
// (caught, never opened), requests as a browser or another program would make them (the
// window's own engine reaches no network), the frame timing of the window, the key presses the
// window took, the client's files as the user's account sees them, and pictures
// of the window.
class DriverTools : public QObject
{
    Q_OBJECT

public:
    explicit DriverTools(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
    {
        // A check that wants the links to reach the desktop's own openers
        // (APPCLIENT_DEMO_DESKTOP_LINKS=1) catches none; otherwise every link is caught, and the
        // desktop's openers, which would take them first, are left out.
        if (qEnvironmentVariable("APPCLIENT_DEMO_DESKTOP_LINKS") != "1"_L1) {
            for (const char *scheme : { "http", "https" })
                QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "catchUrl");
            LinkOpener_Testing::setDesktop([] { return LinkOpener::Desktop{}; });
        }
        // Each frame asks for the next one while a watch runs, so a blocked GUI thread shows up
        // as a gap between frames even when nothing animates.
        connect(window, &QQuickWindow::frameSwapped, this, &DriverTools::onFrame,
                Qt::DirectConnection);
        m_guiThread = gettid();
        m_clock.start();
        window->installEventFilter(this);
    }

    ~DriverTools() override
    {
        for (const char *scheme : { "http", "https" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    Q_INVOKABLE QString env(const QString &name) const
    {
        return qEnvironmentVariable(name.toUtf8());
    }
    Q_INVOKABLE QStringList caughtUrls() const { return m_urls; }

    // Chooses the tray menu's Exit, as a click on it does; false where the tray has no menu.
    Q_INVOKABLE bool triggerTrayExit(QObject *tray) const
    {
        const auto *handler = qobject_cast<TrayHandler *>(tray);
        QMenu *menu = handler ? handler->contextMenu() : nullptr;
        if (!menu || menu->actions().isEmpty())
            return false;
        menu->actions().constLast()->trigger();
        return true;
    }

    // How many presses of key the window has taken: a key typed on the display reaches it later
    // than it was sent where an accessibility bridge looks at it first.
    Q_INVOKABLE int keyPresses(int key) const { return m_keyPresses.value(key); }

    // GETs url (with a bearer token when given) and calls back with the status and the body.
    Q_INVOKABLE void get(const QString &url, const QString &bearer, const QJSValue &callback)
    {
        QNetworkRequest request{ QUrl(url) };
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        QNetworkReply *reply = m_network.get(request);
        connect(reply, &QNetworkReply::finished, this, [reply, callback] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QJSValue(callback).call({ status, QString::fromUtf8(reply->readAll()) });
        });
    }

    // Blocks the calling thread (the window's) in a call that never returns: an open() of a
    // named pipe that nobody writes to.
    Q_INVOKABLE void blockInAPipe() const
    {
        const QByteArray path = QFile::encodeName(QDir::temp().filePath(u"blocking-pipe"_s));
        // own-files: the test's own pipe, made anew
        ::unlink(path.constData());
        // own-files: a pipe of the test's own in its temporary folder
        if (::mkfifo(path.constData(), 0600) != 0) {
            qCritical() << "[Demo] Cannot make a pipe to block in";
            return;
        }
        // own-files: that pipe, opened to wait
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd >= 0)
            ::close(fd);
    }

    // The client's data folder (log.txt, config.json, db/app.db).
    Q_INVOKABLE QString dataDir() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }

    // Adds a secret the client made (one a line) to the file APPCLIENT_ROAD_SECRETS names, for
    // the check that no log carries it.
    Q_INVOKABLE void noteSecret(const QString &secret) const
    {
        QFile file(qEnvironmentVariable("APPCLIENT_ROAD_SECRETS"));
        // own-files: the host check's own list, not a file of the client's
        if (!file.fileName().isEmpty() && file.open(QIODevice::Append))
            file.write(secret.toUtf8() + '\n');
    }

    // The permission bits of a file or folder (0 when it does not exist).
    Q_INVOKABLE int fileMode(const QString &path) const
    {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                       : 0;
    }

    Q_INVOKABLE QString readText(const QString &path) const
    {
        QFile file;
        return openToRead(file, path) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The rows of a read-only query on an SQLite file, each a map of column to value.
    Q_INVOKABLE QVariantList sqlRows(const QString &path, const QString &query) const
    {
        QVariantList rows;
        const QString name = u"driver-check"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            // own-files: read only, as the host check reads the client's database
            db.setDatabaseName(path);
            db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(query)) {
                    while (q.next()) {
                        QVariantMap row;
                        const QSqlRecord record = q.record();
                        for (int i = 0; i < record.count(); ++i)
                            row.insert(record.fieldName(i), q.value(i));
                        rows.append(row);
                    }
                } else {
                    rows.append(QVariantMap{ { u"error"_s, true } });
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    // Starts timing the window's frames; the window is kept painting until stopFrameWatch().
    Q_INVOKABLE void startFrameWatch()
    {
        QMutexLocker lock(&m_frameMutex);
        m_watching = true;
        m_frames = 0;
        m_lastFrame = m_clock.nsecsElapsed();
        m_maxGap = 0;
        m_maxBusy = 0;
        m_frameThread = 0;
        m_lastGuiRan = ranOnProcessor(m_guiThread);
        lock.unlock();
        m_window->update();
    }

    // {frames, maxGapMs, maxBusyMs} since startFrameWatch(): the longest time between two frames,
    // and the longest time the window's threads (the GUI thread, the one that draws) ran on a
    // processor between two frames. The rest of a gap they waited: for a processor or a disk
    // that other work on the machine keeps busy, or for each other.
    Q_INVOKABLE QVariantMap stopFrameWatch()
    {
        QMutexLocker lock(&m_frameMutex);
        m_watching = false;
        const qint64 tail = m_clock.nsecsElapsed() - m_lastFrame;
        return { { u"frames"_s, m_frames },
                 { u"maxGapMs"_s, double(std::max(m_maxGap, tail)) / 1e6 },
                 { u"maxBusyMs"_s, double(std::max(m_maxBusy, busySinceFrame(tail))) / 1e6 } };
    }

    // Saves a picture of the window as <dir>/<name>.png.
    Q_INVOKABLE bool saveScreenshot(const QString &dir, const QString &name) const
    {
        // own-files: the host check's folder of pictures, not the client's
        QDir().mkpath(dir);
        return m_window->grabWindow().save(dir + QLatin1Char('/') + name + u".png"_s);
    }

public slots:
    void catchUrl(const QUrl &url)
    {
        qDebug().noquote() << "[Demo] Caught a URL for the system's handler:"
                           << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        m_urls.append(url.toString());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++m_keyPresses[static_cast<QKeyEvent *>(event)->key()];
        return QObject::eventFilter(watched, event);
    }

private:
    void onFrame()
    {
        QMutexLocker lock(&m_frameMutex);
        if (!m_watching)
            return;
        const qint64 t = m_clock.nsecsElapsed();
        m_maxGap = std::max(m_maxGap, t - m_lastFrame);
        // The frame arrives on the thread that draws it (the GUI thread or a render thread).
        const pid_t frameThread = gettid();
        if (frameThread != m_frameThread) {
            m_frameThread = frameThread;
            m_lastFrameRan = ranOnProcessor(frameThread);
        }
        m_maxBusy = std::max(m_maxBusy, busySinceFrame(t - m_lastFrame));
        m_lastGuiRan = ranOnProcessor(m_guiThread);
        if (m_frameThread != m_guiThread)
            m_lastFrameRan = ranOnProcessor(m_frameThread);
        m_lastFrame = t;
        ++m_frames;
        lock.unlock();
        QMetaObject::invokeMethod(m_window, &QQuickWindow::update, Qt::QueuedConnection);
    }

    // Nanoseconds the thread has run on a processor; 0 where the system does not say.
    static qint64 ranOnProcessor(pid_t thread)
    {
        QFile file(u"/proc/self/task/%1/schedstat"_s.arg(thread));
        // own-files: the system's figures of a thread, no file of the user's
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        return fields.isEmpty() ? 0 : fields.at(0).toLongLong();
    }

    // What the GUI thread and the thread that draws the frames ran since the last frame, at
    // most the gap (they may run side by side).
    qint64 busySinceFrame(qint64 gap) const
    {
        qint64 ran = ranOnProcessor(m_guiThread) - m_lastGuiRan;
        if (m_frameThread != 0 && m_frameThread != m_guiThread)
            ran += ranOnProcessor(m_frameThread) - m_lastFrameRan;
        return std::min(ran, gap);
    }

    QQuickWindow *m_window;
    QNetworkAccessManager m_network;
    QStringList m_urls;
    QHash<int, int> m_keyPresses;
    QElapsedTimer m_clock;
    QMutex m_frameMutex;
    bool m_watching = false;
    int m_frames = 0;
    qint64 m_lastFrame = 0;
    qint64 m_maxGap = 0;
    qint64 m_maxBusy = 0;
    pid_t m_guiThread = 0;
    pid_t m_frameThread = 0;
    qint64 m_lastGuiRan = 0;
    qint64 m_lastFrameRan = 0;
};

void startDriver(const QString &file)
{
    // Read with the program's file rights, a root copy's its user's: the component would name any
    // failure "No such file or directory".
    if (QFile readable; !openToRead(readable, file)) {
        // The system's reason, or what stands there where it is no file.
        const int error = errno;
        const QString why = error == EINVAL ? readRefusal(file)
                                            : QString::fromLocal8Bit(std::strerror(error));
        qCritical().noquote() << u"[Demo] Cannot read the driver %1 (%2)"_s.arg(file, why);
        QCoreApplication::exit(3);
        return;
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quickWindow = qobject_cast<QQuickWindow *>(window);
        QQmlContext *context = quickWindow ? QQmlEngine::contextForObject(quickWindow) : nullptr;
        if (!context)
            continue;
        QQmlEngine *engine = context->engine();
        auto *tools = new DriverTools(quickWindow, engine);
        QQmlComponent component(engine, QUrl::fromLocalFile(file));
        QObject *driver = component.createWithInitialProperties(
                { { u"window"_s, QVariant::fromValue<QObject *>(quickWindow) },
                  { u"tools"_s, QVariant::fromValue<QObject *>(tools) } },
                engine->rootContext());
        if (!driver) {
            qCritical().noquote() << "[Demo] The driver could not be created:"
                                  << component.errorString();
            QCoreApplication::exit(3);
            return;
        }
        driver->setParent(engine);
        // The driver's clicks are made by QtTest: stamped by the clock, as a platform's are.
        QCoreApplication::instance()->installEventFilter(new RealTimeStamps::MouseFilter(driver));
        return;
    }
    qCritical() << "[Demo] No window to drive";
    QCoreApplication::exit(3);
}

// Starts the next copy as the elevated restart would, without the driver.
bool startElevatedCopy(const QString &program, const QStringList &arguments, const QString &log)
{
    // own-files: the client itself, started as the elevated restart starts it; its output goes
    // to the test's own log
    QProcess copy;
    copy.setProgram(program);
    copy.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(u"APPCLIENT_DEMO_"_s) || name.startsWith(u"APPCLIENT_END_"_s))
            environment.remove(name);
    }
    copy.setProcessEnvironment(environment);
    copy.setStandardOutputFile(log);
    copy.setStandardErrorFile(log, QIODevice::Append);
    qint64 pid = 0;
    if (!copy.startDetached(&pid))
        return false;
    qDebug().noquote() << "[Demo] Started the elevated copy:" << pid;
    return true;
}

// See APPCLIENT_END_DECODE above.
void stickDecodes()
{
    struct Gone
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool application = false;
        bool told = false;
    };
    static Gone gone;
    AnnouncementPictures_Testing::setDecodeStep([] {
        std::unique_lock lock(gone.mutex);
        std::fprintf(stderr, "[Demo] A picture's decoding ignores its stop\n");
        gone.changed.wait(lock, [] { return gone.application; });
        std::fprintf(stderr, "[Demo] A picture's decoding went on after the application object\n");
        gone.told = true;
        gone.changed.notify_all();
    });
    // As the application object goes: the decoder is let go, and says so before the process ends.
    QObject::connect(qApp, &QObject::destroyed, [] {
        std::unique_lock lock(gone.mutex);
        gone.application = true;
        gone.changed.notify_all();
        gone.changed.wait_for(lock, std::chrono::seconds(5), [] { return gone.told; });
    });
}

void demoStartup()
{
    if (qEnvironmentVariable("APPCLIENT_END_DECODE") == "stuck"_L1)
        stickDecodes();
    Privilege::Testing::setElevated(true);
    if (qEnvironmentVariable("APPCLIENT_DEMO_TRAY") == "1"_L1)
        TrayHandler::setAvailableForTesting(true);
    if (const QString log = qEnvironmentVariable("APPCLIENT_DEMO_ELEVATED_RESTART_LOG");
        !log.isEmpty())
        Privilege::Testing::setLauncher(
                [log](const QString &program, const QStringList &arguments) {
                    return startElevatedCopy(program, arguments, log);
                });
    const QString driver = qEnvironmentVariable("APPCLIENT_DEMO_DRIVER");
    if (!driver.isEmpty())
        QTimer::singleShot(0, qApp, [driver] { startDriver(driver); });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(demoStartup)

#include "demoHooks.moc"
