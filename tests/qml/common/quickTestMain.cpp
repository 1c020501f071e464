// Qt Quick Test runner for page tests: the real handlers against the fake backend.
#include "qmlTestSupport.h"

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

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
    void qmlEngineAvailable(QQmlEngine *engine) { QmlTest::publish(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(pages, PageTestSetup)

#include "quickTestMain.moc"
