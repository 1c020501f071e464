// Qt Quick Test runner for page tests: the real handlers against the fake backend.
#include "qmlTestSupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

class PageTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QmlTest::prepareApplication();
        if (!qEnvironmentVariableIsEmpty("APPCLIENT_SCREENSHOT_DIR"))
            QmlTest::useBundledFonts();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlTest::publish(engine);
        // Where pictures go (APPCLIENT_SCREENSHOT_DIR); empty in the test run.
        engine->rootContext()->setContextProperty(u"screenshotDir"_s,
                                                  qEnvironmentVariable("APPCLIENT_SCREENSHOT_DIR"));
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    PageTestSetup setup;
    return QmlTest::runQuickTest(argc, argv, "pages", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "quickTestMain.moc"
