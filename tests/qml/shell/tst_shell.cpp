// Qt Quick Test runner for the window shell: publishes the handlers under the names that
// main.cpp uses (the real ones against the fake backend, and stand-ins derived from the real
// classes where the window would quit or start a session) and loads the real appclient module.

#include "core/linkOpener.h"
#include "core/privilege.h"
#include "appinfo.h"
#include "appsettings.h"
#include "core/applicationInfo.h"
#include "core/bundledFonts.h"
#include "fileAccess.h"
#include "log.h"
#include "ownFiles.h"
#include "fakeBackend.h"
#include "fakecontext.h"
#include "qmlTestSupport.h"
#include "shellTestHelper.h"
#include "signInSupport.h"
#include "smallDisk.h"
#include "testsupport.h"
#include "support/announcementHandler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
const char *const kRecordedSchemes[]
        = { "http", "https", "file", "ftp", "mailto", "javascript", "data" };
} // namespace

ShellTestHelper::ShellTestHelper(const QString &iniPath, QQmlEngine *engine, FakeBackend *backend)
    : QObject(engine), m_iniPath(iniPath), m_engine(engine), m_backend(backend)
{
    for (const char *scheme : kRecordedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
    // Links reach the recorder only: never an xdg-open of the machine that runs the tests.
    LinkOpener_Testing::setDesktop([] { return LinkOpener::Desktop(); });
    // Connecting starts the stand-in core whoever runs the tests, as it does for root: a normal
    // user's run meets no request for rights (whose refusal opens a dialog over the window).
    Privilege::Testing::setElevated(true);
    // The far-ahead self-signed certificate is trusted itself, as a build trusts its own: from
    // the start, since a connection to the backend keeps the trust it was made with.
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(TestSupport::selfSignedFarAheadCertificateFile());
    QSslConfiguration::setDefaultConfiguration(ssl);
}

ShellTestHelper::~ShellTestHelper() = default;

namespace {
QString manifestPath()
{
    return QUrl(AppInfo::versionManifestUrl()).path();
}

// Replaces a context object, deleting the replaced one (unless it is a singleton) once the window
// let go of it.
void replaceContextObject(QQmlEngine *engine, const QString &name, QObject *object)
{
    QQmlContext *context = engine->rootContext();
    QObject *old = context->contextProperty(name).value<QObject *>();
    context->setContextProperty(name, object);
    if (old && old->parent() == engine)
        old->deleteLater();
}
} // namespace

QStringList ShellTestHelper::placeReasonNames() const
{
    QStringList names;
    for (const PlaceReason reason : placeReasons())
        names.append(reasonName(reason));
    return names;
}

void ShellTestHelper::resetHandlers()
{
    // A check the last test left running would keep its connection busy.
    m_backend->releaseHeld(FakeBackend::Reply::text({}, 503));
    m_backend->clearRequests();
    if (m_otherCertificate)
        serveCertificate(QString());
    if (m_fileProblemsPublished) {
        ApplicationInfo::instance()->setFileProblems({});
        m_fileProblemsPublished = false;
    }
    blockSecretKey(false);
    m_dataDisk.reset();
    m_backend->on("GET", manifestPath(), FakeBackend::Reply::text({}).held());
    replaceContextObject(m_engine, u"versionChecker"_s, new ShellVersionChecker(m_engine));
    replaceContextObject(m_engine, u"auth"_s, new ShellAuthHandler(m_engine));
    replaceContextObject(m_engine, u"announcement"_s, new AnnouncementHandler(m_engine));
    resetTray(true, u"ask"_s);
}

void ShellTestHelper::resetTray(bool available, const QString &closeBehavior)
{
    auto *tray = new ShellTrayHandler(available, m_engine);
    if (tray->closeBehavior() != TrayHandler::normalizeCloseBehavior(closeBehavior))
        tray->setCloseBehavior(closeBehavior);
    replaceContextObject(m_engine, u"trayHandler"_s, tray);
}

bool ShellTestHelper::answerVersionCheck(const QByteArray &body)
{
    auto *checker = m_engine->rootContext()
                            ->contextProperty(u"versionChecker"_s)
                            .value<VersionChecker *>();
    // Generous waits: on a loaded machine the first request waits for the TLS warm-up.
    if (!checker || !m_backend->waitForHeld(1, 20000))
        return false;
    const auto reply
            = FakeBackend::Reply::text(body).withHeader("Content-Type", "application/json");
    // A request of the last test's window may arrive late and be held first: every held one
    // gets the answer until this checker has its own.
    return QTest::qWaitFor(
            [&] {
                if (m_backend->heldCount() > 0)
                    m_backend->releaseHeld(reply);
                return !checker->isChecking();
            },
            20000);
}

bool ShellTestHelper::finishVersionCheck(const QString &minimumVersion, const QString &updateUrl)
{
    const QJsonObject manifest{ { u"min_version"_s, minimumVersion },
                                { u"update_url"_s, updateUrl } };
    return answerVersionCheck(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
}

bool ShellTestHelper::failVersionCheck()
{
    return answerVersionCheck("not a manifest");
}

void ShellTestHelper::serveCertificate(const QString &which)
{
    m_otherCertificate = !which.isEmpty();
    QString file = TestSupport::certificateFile();
    if (which == u"notYetValid"_s)
        file = TestSupport::notYetValidCertificateFile();
    else if (which == u"expired"_s)
        file = TestSupport::expiredCertificateFile();
    else if (which == u"selfSignedFarAhead"_s)
        file = TestSupport::selfSignedFarAheadCertificateFile();
    m_backend->useCertificate(file);
}

QVariantList ShellTestHelper::publishFileProblems(const QString &condition)
{
    const QString data = ensureAppDataDir();
    QVariantList problems;
    if (condition == u"dataFolderIsAFile"_s) {
        const QString away = data + u".away"_s;
        if (!QDir().rename(data, away))
            return {};
        QFile blocker(data);
        if (blocker.open(QIODevice::WriteOnly))
            blocker.close();
        problems = FileAccess::forWindow(FileAccess::check());
        QFile::remove(data);
        QDir().rename(away, data);
    } else if (condition == u"emptyKey"_s) {
        QFile key(data + u"/secretbox.key"_s);
        if (!key.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        key.close();
        problems = FileAccess::forWindow(FileAccess::check());
    } else if (condition == u"logIsAFolder"_s) {
        const QString log = data + u"/log.txt"_s;
        QFile::remove(log);
        if (!QDir().mkpath(log))
            return {};
        problems = FileAccess::forWindow(FileAccess::check());
        QDir(log).removeRecursively();
    } else if (condition == u"logLinksToNothing"_s) {
        const QString log = data + u"/log.txt"_s;
        QFile::remove(log);
        if (!QFile::link(data + u"/not-mounted/log.txt"_s, log))
            return {};
        problems = FileAccess::forWindow(FileAccess::check());
        QFile::remove(log);
    } else if (condition == u"configLoops"_s) {
        const QString config = data + u"/config.json"_s;
        QFile::remove(config);
        if (!QFile::link(config, config))
            return {};
        problems = FileAccess::forWindow(FileAccess::check());
        QFile::remove(config);
    } else if (condition == u"immutableLog"_s) {
        const QString log = data + u"/log.txt"_s;
        QFile file(log);
        if (!file.open(QIODevice::Append))
            return {};
        file.close();
        if (QProcess::execute(u"chattr"_s, { u"+i"_s, u"--"_s, log }) != 0)
            return {};
        problems = FileAccess::forWindow(FileAccess::check());
        QProcess::execute(u"chattr"_s, { u"-i"_s, u"--"_s, log });
    } else if (condition == u"asFound"_s) {
        problems = FileAccess::forWindow(FileAccess::check());
    }
    ApplicationInfo::instance()->setFileProblems(problems);
    m_fileProblemsPublished = true;
    return problems;
}

QString ShellTestHelper::putDataFolderOnSmallDisk(const QString &state)
{
    m_dataDisk = std::make_unique<SmallDisk>(ensureAppDataDir());
    QString why = m_dataDisk->error();
    if (m_dataDisk->isMounted()
        && !(state == u"full"_s ? m_dataDisk->fill() : m_dataDisk->makeReadOnly()))
        why = u"the disk could not be made "_s + state;
    if (!why.isEmpty())
        m_dataDisk.reset();
    return why;
}

QString ShellTestHelper::dataFolder() const
{
    return ensureAppDataDir();
}

bool ShellTestHelper::blockSecretKey(bool blocked)
{
    const QString key = ensureAppDataDir() + u"/secretbox.key"_s;
    if (!blocked)
        return QDir(key).removeRecursively() || !QFileInfo(key).isDir();
    QFile::remove(key);
    return QDir().mkpath(key);
}

int ShellTestHelper::versionCheckRequests() const
{
    return int(m_backend->requests("GET", manifestPath()).size());
}

bool ShellTestHelper::showPopupAnnouncements(const QVariantList &items)
{
    // The list is fetched for the signed-in account.
    if (!m_signedIn || !AuthHandler::getInstance()->isLoggedIn())
        m_signedIn = TestSupport::signIn(*m_backend, u"shell@example.com"_s, u"secret"_s,
                                         u"shell-token"_s);
    auto *handler = m_engine->rootContext()
                            ->contextProperty(u"announcement"_s)
                            .value<AnnouncementHandler *>();
    if (!m_signedIn || !handler)
        return false;
    QJsonArray list;
    for (const QVariant &item : items) {
        QJsonObject object = QJsonObject::fromVariantMap(item.toMap());
        for (const char *flag : { "show", "popup" })
            if (!object.contains(QLatin1String(flag)))
                object.insert(QLatin1String(flag), true);
        list.append(object);
    }
    m_backend->on("GET", u"/v1/public/announcement/list"_s,
                  FakeBackend::success(QJsonObject{ { u"total"_s, int(list.size()) },
                                                    { u"announcements"_s, list } }));
    return handler->fetchPopupAnnouncements();
}

QObject *ShellTestHelper::sessionAuth() const
{
    // The process's own: never the engine's to collect.
    AuthHandler *handler = AuthHandler::getInstance();
    QQmlEngine::setObjectOwnership(handler, QQmlEngine::CppOwnership);
    return handler;
}

void ShellTestHelper::clearOpenedUrls()
{
    m_openedUrls.clear();
    emit openedUrlsChanged();
}

QVariant ShellTestHelper::iniValue(const QString &key) const
{
    return QSettings(m_iniPath, QSettings::IniFormat).value(key);
}

void ShellTestHelper::setIniValue(const QString &key, const QVariant &value)
{
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void ShellTestHelper::clearIni()
{
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.clear();
    settings.sync();
}

bool ShellTestHelper::saveScreenshot(QObject *window, const QString &name) const
{
    return QmlTest::saveScreenshot(window, name);
}

int ShellTestHelper::registerDeferredFonts()
{
    return BundledFonts::registerDeferred();
}

void ShellTestHelper::openUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString());
    emit openedUrlsChanged();
}

class ShellSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QmlTest::prepareApplication();
        // The bundled fonts as start-up registers them, the large faces only when a test asks.
        if (!qEnvironmentVariableIsEmpty("APPCLIENT_TEST_START_FONTS"))
            BundledFonts::registerAtStart();
        else if (!qEnvironmentVariableIsEmpty("APPCLIENT_SCREENSHOT_DIR"))
            QmlTest::useBundledFonts();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlTestBackend *backend = QmlTest::publish(engine);
        auto *helper
                = new ShellTestHelper(openAppSettings()->fileName(), engine, &backend->backend());
        helper->resetHandlers();
        engine->rootContext()->setContextProperty(u"shellTest"_s, helper);
    }
};

int main(int argc, char **argv)
{
    // The tray handler's menu is a widget: the runner uses the QApplication made here.
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    ShellSetup setup;
    return QmlTest::runQuickTest(argc, argv, "tst_shell", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_shell.moc"
