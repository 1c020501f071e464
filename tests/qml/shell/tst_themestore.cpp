// The theme's dark mode survives the engine: it is stored in the native settings store and read
// back by the next engine, and never lands in the INI file.

#include "appsettings.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

using namespace Qt::StringLiterals;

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
    component.setData(kProbe, QUrl(u"qrc:/probe.qml"_s));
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
        QVERIFY(!QSettings().contains(u"Theme/darkMode"_s));
        QCOMPARE(runEngine(1), false);
        QCOMPARE(QSettings().value(u"Theme/darkMode"_s).toBool(), true);

        QCOMPARE(runEngine(1), true);
        QCOMPARE(QSettings().value(u"Theme/darkMode"_s).toBool(), false);

        QCOMPARE(runEngine(0), false);
        QVERIFY(!openAppSettings()->contains(u"Theme/darkMode"_s));
    }

    // The theme's file, made by the first switch, is its owner's alone, as every file the client
    // makes; a mode the user gave it stays.
    void themeFileIsOwnerOnly()
    {
        const QString file = QSettings().fileName();
        QFile::remove(file);
        runEngine(1);
        QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::setPermissions(file,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        runEngine(1);
        QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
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
