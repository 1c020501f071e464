// The theme's dark mode survives the engine: it is stored in the native settings store and read
// back by the next engine, and never lands in the INI file.

#include "appsettings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
const QByteArray kProbe = "import QtQuick\n"
                          "import appclient\n"
                          "QtObject {\n"
                          "    readonly property bool darkMode: Theme.darkMode\n"
                          "    readonly property color textColor: Theme.textColor\n"
                          "    function toggle() { Theme.darkMode = !Theme.darkMode }\n"
                          "}\n";

// Runs one engine: reads the mode it starts with, then toggles it `toggles` times.
bool runEngine(int toggles)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kProbe, QUrl(QStringLiteral("qrc:/probe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    if (!probe)
        qFatal("%s", qPrintable(component.errorString()));
    const bool startedDark = probe->property("darkMode").toBool();
    for (int i = 0; i < toggles; ++i)
        QMetaObject::invokeMethod(probe.get(), "toggle");
    return startedDark;
}
} // namespace

class TestThemeStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    }

    void init() { QSettings().clear(); }

    void darkModeSurvivesEngines()
    {
        QVERIFY(!QSettings().contains(QStringLiteral("Theme/darkMode")));
        QCOMPARE(runEngine(1), false);
        QCOMPARE(QSettings().value(QStringLiteral("Theme/darkMode")).toBool(), true);

        QCOMPARE(runEngine(1), true);
        QCOMPARE(QSettings().value(QStringLiteral("Theme/darkMode")).toBool(), false);

        QCOMPARE(runEngine(0), false);
        QVERIFY(!openAppSettings()->contains(QStringLiteral("Theme/darkMode")));
    }

    void resettingTheIniFileKeepsTheMode()
    {
        QCOMPARE(runEngine(1), false);
        auto ini = openAppSettings();
        ini->clear();
        ini->sync();
        QCOMPARE(runEngine(0), true);
    }
};

QTEST_MAIN(TestThemeStore)
#include "tst_themestore.moc"
