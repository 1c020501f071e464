#include "appinfo.h"
#include "appsettings.h"
#include "auth/authHandler.h"
#include "auth/credentialStore.h"
#include "contextObjects.h"
#include "connection/service.h"
#include "core/applicationInfo.h"
#include "core/bundledFonts.h"
#include "core/databaseHandler.h"
#include "core/linkOpener.h"
#include "core/programEnd.h"
#include "core/programEnvironment.h"
#include "core/programObjects.h"
#include "core/qmlNetwork.h"
#include "core/singleInstance.h"
#include "core/terminationSignals.h"
#include "core/trayHandler.h"
#include "core/versionChecker.h"
#include "log.h"
#include "logCategories.h"
#include "network/networkHandler.h"
#include "network/tlsWarmUp.h"
#include "store/storeHandler.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "support/announcementHandler.h"
#include "support/ticketHandler.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include "core/privilege.h"
#ifdef APPCLIENT_TRUSTED_TEST_CA
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#endif
#include <QtQml/QQmlExtensionPlugin>

#include <memory>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#if QT_CONFIG(xcb)
#include <dlfcn.h>
#include <sys/socket.h>
#endif

#ifdef APPCLIENT_STARTUP_REPORT
#include "startupReport.h"
#endif
#ifdef APPCLIENT_REST_REPORT
#include "restReport.h"
#endif

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

// The module whose Main is the window; a test build names one whose Main cannot be created.
#ifndef APPCLIENT_MAIN_MODULE
#define APPCLIENT_MAIN_MODULE "appclient"
#endif

namespace {
const char kTunSwitch[] = "--tun-enabled";
// After a sign-out, when the account's objects have gone, the free heap goes back to the system.
constexpr int kReleaseAfterSignOutMs = 1000;
// How long start-up waits for a first frame before it does the work that follows one.
constexpr int kFirstFrameWaitMs = 3000;

#if QT_CONFIG(xcb)
// On X11 without shared memory a frame's picture goes to the X server through its socket. The
// default send buffer holds less than one drifting step's picture (about 250 KB), so each frame
// would wait for the server to read the first part and wake the GUI thread again; a buffer that
// holds it lets the write return at once. The kernel caps the size for a user (to about 416 KB by
// default).
void widenX11SendBuffer()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // Looked up where the platform plugin has loaded it: the client itself does not link libxcb.
    using GetDescriptor = int (*)(xcb_connection_t *);
    const auto getDescriptor
            = reinterpret_cast<GetDescriptor>(dlsym(RTLD_DEFAULT, "xcb_get_file_descriptor"));
    if (!getDescriptor)
        return;
    const int socket = getDescriptor(x11->connection());
    const int wanted = 1 << 20;
    int size = 0;
    socklen_t length = sizeof size;
    if (getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0 && size < wanted)
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
}
#endif

// Work that waits for the first frame: the TLS warm-up (requests wait for it meanwhile), the
// large font faces and the stored subscriptions. Runs once; anything that needs its results
// before then calls it itself.
void afterFirstFrame()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TlsWarmUp::start();
    BundledFonts::registerDeferred();
    qCDebug(lcApp) << "[Main] Loading subscriptions from database";
    SubscriptionHandler::getInstance()->loadFromDatabase();
}
} // namespace

int qMain(int argc, char *argv[])
{
#ifdef APPCLIENT_STARTUP_REPORT
    StartupReport::markProcessStart();
#endif
#ifdef APPCLIENT_TRUSTED_TEST_CA
    // Test builds only: the certificate of the loopback fake backend, read with the program's own
    // rights, as the build that holds it may lie where the user of a root copy cannot read.
    QFile testCaFile(QStringLiteral(APPCLIENT_TRUSTED_TEST_CA));
    // own-files: the test build's certificate, no file of the user's
    const QByteArray testCa
            = testCaFile.open(QIODevice::ReadOnly) ? testCaFile.readAll() : QByteArray();
#endif
    // Before any thread starts: a root copy started through sudo or pkexec keeps to its user's
    // folders and files.
    const auto invokingUser = Privilege::actForInvokingUser();
    ProgramEnvironment::setWindowSettings();
    qCDebug(lcApp) << "[Main] Starting application";
    if (invokingUser)
        qCDebug(lcPrivilege).noquote() << "[Privilege] Root copy for user" << invokingUser->uid
                                       << "with home" << qEnvironmentVariable("HOME");

    auto app = std::make_unique<QApplication>(argc, argv);
    qCDebug(lcApp) << "[Main] QApplication created";
    // A termination signal ends the program as a quit from the window does.
    auto terminationSignals = std::make_unique<TerminationSignals>();
#if QT_CONFIG(xcb)
    widenX11SendBuffer();
#endif
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));

#ifdef APPCLIENT_TRUSTED_TEST_CA
    // Test builds only: trust the certificate of the loopback fake backend.
    const QList<QSslCertificate> testAuthority = QSslCertificate::fromData(testCa);
    if (testAuthority.isEmpty())
        qCCritical(lcApp).noquote()
                << "[Main] Cannot read the test certificate" << testCaFile.fileName() << "("
                << testCaFile.errorString() << "); no request to the test backend can be trusted";
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(testAuthority);
    QSslConfiguration::setDefaultConfiguration(ssl);
    // Test builds only: the test says whether this start has root (APPCLIENT_TEST_ELEVATED=0/1).
    if (const QByteArray elevated = qgetenv("APPCLIENT_TEST_ELEVATED"); !elevated.isEmpty())
        Privilege::Testing::setElevated(elevated == "1");
#endif

    const bool tunEnabled = QCoreApplication::arguments().contains(QLatin1String(kTunSwitch));

    // The elevated restart does not ask the channel (its predecessor may still hold it); it
    // serves the channel once that one has gone.
    std::unique_ptr<SingleInstanceServer> server;
    const QString channel = SingleInstance::channelName();
    if (!channel.isEmpty()) {
        if (!tunEnabled && SingleInstance::notifyRunningInstance(channel)) {
            qCDebug(lcApp) << "[Main] Existing app instance found; exiting duplicate";
            return 0;
        }
        server = std::make_unique<SingleInstanceServer>(channel);
        if (tunEnabled)
            server->listenWhenReleased();
        else
            server->listen();
    }
    // Without a private runtime folder there is no place for the channel at all, and two copies
    // would work on the same settings and database.
    if (!server) {
        const char *message = "Cannot take the single-instance guard: it needs a private runtime "
                              "folder (XDG_RUNTIME_DIR, a folder of the user's with mode 0700, or "
                              "a temporary folder where one can be made); not starting";
        qCCritical(lcApp).noquote() << "[Main]" << message;
        Logger() << message;
        return 1;
    }

    // Before anything reads the settings: a file that cannot be read is moved aside first, and
    // what a cut-short save left beside it goes.
    ContextObjects::checkFiles();
    server->logFromNowOn();
    // What stands at the channel's names stays; the program runs, and the window says what that
    // costs.
    if (const QString why = server->refusal(); !why.isEmpty()) {
        const FileAccess::Problem unserved{ FileAccess::Problem::ChannelUnserved, channel, why };
        ApplicationInfo::instance()->setFileProblems(
                ApplicationInfo::instance()->fileProblems()
                + FileAccess::forWindow({ unserved }, FileAccess::Logged::Already));
    }

    // The version check's first request would otherwise load these on the GUI thread; they load
    // on a worker once the first frame is shown, and requests wait for them until then.
    TlsWarmUp::hold();

    BundledFonts::registerAtStart();
    const QIcon icon(u":/branding/logo.svg"_s);
    QApplication::setWindowIcon(icon);

    auto *tray = new TrayHandler(icon, app.get());
    if (tray->available())
        QApplication::setQuitOnLastWindowClosed(false);

    QObject::connect(server.get(), &SingleInstanceServer::showRequested, tray, [tray] {
        qCDebug(lcApp) << "[Main] Show request from another instance";
        tray->requestShowWindow();
    });

    // From here on threads of the program's work: an end that does not come through the end
    // below (a lost display, a library's exit()) still stops them and closes the database.
    ProgramEnd::watch([] {
        AnnouncementHandler::getInstance()->stopWorkers();
        DatabaseHandler::getInstance()->close();
    });

    qCDebug(lcApp) << "[Main] Creating QML engine";
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QmlNetwork::install(engine.get());
    QObject::connect(
            engine.get(), &QQmlApplicationEngine::warnings, engine.get(),
            [](const QList<QQmlError> &warnings) {
                for (const QQmlError &error : warnings)
                    qCWarning(lcApp) << "[QML Warning]" << error.toString();
            },
            Qt::DirectConnection);

    // The handlers, each after what it uses: they end in the reverse order (ProgramObjects::end).
    DatabaseHandler::getInstance();
    NetworkHandler::getDirectInstance();
    AuthHandler::getInstance();
    VersionChecker::getInstance();
    SubscriptionHandler::getInstance();
    SubscribeHandler::getInstance();
    StoreHandler::getInstance();
    TicketHandler::getInstance();
    AnnouncementHandler::getInstance();
    LinkOpener::getInstance();

    qCDebug(lcApp) << "[Main] Creating service";
    auto connection = std::make_unique<service>();
    service *connectionService = connection.get();
    qCDebug(lcApp) << "[Main] Service created";

    StoreHandler::setPublicSiteSource([] { return VersionChecker::getInstance()->updateUrl(); });

    qCDebug(lcApp) << "[Main] Setting context properties";
    ContextObjects::publish(engine->rootContext(), connectionService, tray);
    qCDebug(lcApp) << "[Main] Context properties set";

    if (tunEnabled) {
        // After an elevated restart: switch TUN on and resume the pending connection once, when
        // the version gate first lets the user in.
        auto resumed = std::make_shared<bool>(false);
        QObject::connect(
                VersionChecker::getInstance(), &VersionChecker::canUseAppChanged, connectionService,
                [connectionService, resumed] {
                    if (*resumed || !VersionChecker::getInstance()->canUseApp())
                        return;
                    *resumed = true;
                    // Started with the switch but without the rights: no connection without TUN,
                    // and the window says so.
                    if (!connectionService->getHasPrivileges()) {
                        qCWarning(lcApp) << "[Main] Started for TUN mode without root; the pending "
                                            "connection is dropped";
                        connectionService->refusePendingConnection();
                        return;
                    }
                    afterFirstFrame(); // the stored subscriptions, at the latest now

                    connectionService->setTunEnabled(true);
                    connectionService->resumePendingConnection();
                },
                Qt::QueuedConnection);
    }

    QObject::connect(
            engine.get(), &QQmlApplicationEngine::objectCreationFailed, app.get(),
            [] {
                qCCritical(lcApp) << "[Main] QML object creation failed!";
                QCoreApplication::exit(-1);
            },
            Qt::QueuedConnection);

    QObject::connect(AuthHandler::getInstance(), &AuthHandler::isLoggedInChanged, engine.get(),
                     [engine = engine.get()] {
                         if (AuthHandler::getInstance()->isLoggedIn())
                             return;
                         QTimer::singleShot(kReleaseAfterSignOutMs, engine, [engine] {
                             engine->collectGarbage();
                             // Once what the collection let go has been deleted.
                             QTimer::singleShot(0, engine, [] {
#ifdef __GLIBC__
                                 malloc_trim(0);
#endif
                             });
                         });
                     });

    qCDebug(lcApp) << "[Main] Initializing database";
    DatabaseHandler::getInstance()->initializeDatabase();
    if (const auto found = DatabaseHandler::getInstance()->problems(); !found.isEmpty())
        ApplicationInfo::instance()->setFileProblems(ApplicationInfo::instance()->fileProblems()
                                                     + FileAccess::forWindow(found));
    // A sign-out cut short (a killed client, a locked database) or a sign-in lost with its key
    // left the account's servers behind; a start without a stored sign-in finishes it. Not while
    // a stored one cannot be read (its key or the settings file refused): it comes back once that
    // is fixed. Not the elevated restart: it resumes what the copy that asked for it left pending.
    if (!tunEnabled && CredentialStore::holdsNoSignIn()) {
        if (const QVariantList kept = connectionService->removeAccountLeftovers(); !kept.isEmpty())
            ApplicationInfo::instance()->setFileProblems(ApplicationInfo::instance()->fileProblems()
                                                         + kept);
    }
    qCDebug(lcApp) << "[Main] Loading QML module 'appclient'";
    engine->setInitialProperties(ContextObjects::windowProperties(engine->rootContext()));
    engine->loadFromModule(APPCLIENT_MAIN_MODULE, "Main");
    qCDebug(lcApp) << "[Main] QML module loaded, root objects:" << engine->rootObjects().size();

    if (auto *window = engine->rootObjects().isEmpty()
                ? nullptr
                : qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst())) {
        // Queued: the render thread may emit it; the timer covers a window never drawn.
        QObject::connect(window, &QQuickWindow::frameSwapped, app.get(), afterFirstFrame,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        QTimer::singleShot(kFirstFrameWaitMs, app.get(), afterFirstFrame);
    } else {
        afterFirstFrame();
    }

    int result = -1;
    if (engine->rootObjects().isEmpty()) {
        qCCritical(lcApp) << "[Main] No root objects created - QML failed to load";
    } else {
#ifdef APPCLIENT_STARTUP_REPORT
        StartupReport::watch(engine->rootObjects().constFirst());
#endif
#ifdef APPCLIENT_REST_REPORT
        RestReport::watch(engine->rootObjects().constFirst());
#endif
        qCDebug(lcApp) << "[Main] Entering event loop";
        // Ahead of what Qt and the window registered since.
        ProgramEnd::watch({});
        result = QApplication::exec();
    }

    // The end, in this order: the workers (a picture still decoded is left at its next check,
    // waited for a moment at most), the window and what it shows, the tray, the connection, the
    // handlers (each before what it uses; the database closed), the single-instance channel (a
    // copy that waits for it takes it), and last the application object. Nothing is left for the
    // static destructors. A worker past the bound would still use what the rest destroys: the
    // process leaves instead, its database closed.
    qCDebug(lcApp) << "[Main] Ending";
    if (!AnnouncementHandler::getInstance()->stopWorkers())
        ProgramEnd::leave(result, "a picture's decoding did not stop within the end's bound");
    ProgramEnd::ending();
    engine.reset();
    delete tray;
    connection.reset();
    ProgramObjects::end();
    server.reset();
    terminationSignals.reset();
    app.reset();
    ProgramEnd::ended();
    qCDebug(lcApp) << "[Main] Ended";
    return result;
}

int main(int argc, char *argv[])
{
    return qMain(argc, argv);
}
