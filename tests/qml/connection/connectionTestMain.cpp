// Qt Quick Test runner for the connection page: the real handlers against the fake backend and
// the stand-in core, with `testConnection` for what the tests control besides.
#include "connectionTestSupport.h"
#include "core/databaseHandler.h"
#include "qmlTestSupport.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
// Pictures use the bundled fonts and the application's family stack, so Chinese text has glyphs.
void useBundledFonts()
{
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans SC"), QStringLiteral("Inter")});
    QGuiApplication::setFont(font);
}

} // namespace

class ConnectionTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QmlTest::prepareApplication();
        if (!qEnvironmentVariableIsEmpty("APPCLIENT_SCREENSHOT_DIR"))
            useBundledFonts();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        DatabaseHandler::getInstance()->initializeDatabase();
        QmlTestBackend *backend = QmlTest::publish(engine);
        engine->rootContext()->setContextProperty(
                QStringLiteral("testConnection"),
                new ConnectionTestSupport(backend->backend(), engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(connectionpage, ConnectionTestSetup)

#include "connectionTestMain.moc"
