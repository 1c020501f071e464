// Qt Quick Test runner for the connection page: the real handlers against the fake backend and
// the stand-in core, with `testConnection` for what the tests control besides.
#include "connectionTestSupport.h"
#include "core/databaseHandler.h"
#include "qmlTestSupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

class ConnectionTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QmlTest::prepareApplication();
        QmlTest::useBundledFontsForScreenshots();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        DatabaseHandler::getInstance()->initializeDatabase();
        QmlTestBackend *backend = QmlTest::publish(engine);
        engine->rootContext()->setContextProperty(
                u"testConnection"_s, new ConnectionTestSupport(backend->backend(), engine));
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    ConnectionTestSetup setup;
    return QmlTest::runQuickTest(argc, argv, "connectionpage", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "connectionTestMain.moc"
