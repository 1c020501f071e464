// The choices made in the main view outlive the engine: the theme switched from the side menu
// and the language picked on the language page are in force when the next engine starts.

#include "appsettings.h"
#include "pressGuard.h"
#include "qmlTestSupport.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
const QByteArray kHost = "import QtQuick\n"
                         "import appclient\n"
                         "MainView {\n"
                         "    width: 400; height: 760\n"
                         "    readonly property bool darkMode: Theme.darkMode\n"
                         "    readonly property string language: Translations.currentLanguage\n"
                         "}\n";

// One engine with the real handlers and a main view in a window, as start-up makes them.
class Session
{
public:
    Session()
    {
        QmlTest::publish(&engine);
        QQmlComponent component(&engine);
        component.setData(kHost, QUrl(u"qrc:/host.qml"_s));
        QVariantMap properties;
        for (const char *name : { "auth", "service", "subscription", "subscribeHandler", "store",
                                  "ticket", "announcement", "versionChecker", "trayHandler" })
            properties.insert(QLatin1String(name),
                              engine.rootContext()->contextProperty(QLatin1String(name)));
        view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!view)
            qFatal("%s", qPrintable(component.errorString()));
        window.resize(400, 760);
        view->setParentItem(window.contentItem());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
        // The menu layer takes its place on the first pass.
        QTest::qWait(0);
    }

    // Waits for it a while: a page is made the first time its section shows.
    QQuickItem *child(const char *name) const
    {
        QQuickItem *item = nullptr;
        if (!QTest::qWaitFor(
                    [&] { return (item = find(view.get(), QLatin1String(name))) != nullptr; }))
            qFatal("no %s", name);
        return item;
    }

    // By object name among the children and the visual children (a repeater's rows have only
    // a visual parent).
    static QQuickItem *find(QQuickItem *root, QLatin1String name)
    {
        if (auto *item = root->findChild<QQuickItem *>(name))
            return item;
        for (QQuickItem *item : root->childItems()) {
            if (item->objectName() == name)
                return item;
            if (QQuickItem *found = find(item, name))
                return found;
        }
        return nullptr;
    }

    void click(const char *name)
    {
        QQuickItem *item = child(name);
        // Laid out and shown before it can be clicked.
        QVERIFY(QTest::qWaitFor([item] {
            return item->isVisible() && item->width() > 0 && item->mapToScene({}).y() > 0;
        }));
        // Past the echo of the click that opened a layer.
        QVERIFY(QTest::qWaitFor([this] {
            return !engine.singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1)
                            ->holding();
        }));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    bool openMenu()
    {
        click("menuButton");
        QQuickItem *overlay = child("menuOverlay");
        return QTest::qWaitFor([overlay] { return overlay->x() == 0; });
    }

    QString title(const char *key) const
    {
        return child(QByteArray("headerTitle_").append(key).constData())
                ->property("text")
                .toString();
    }

    QVariant value(const char *name) const { return view->property(name); }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};
} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QmlTest::prepareApplication(); }

    void init()
    {
        QSettings().clear();
        auto ini = openAppSettings();
        ini->clear();
        ini->sync();
    }

    void themeSwitchSurvivesTheEngine()
    {
        {
            Session first;
            QCOMPARE(first.value("darkMode").toBool(), false);
            QVERIFY(first.openMenu());
            first.click("themeButton");
            QCOMPARE(first.value("darkMode").toBool(), true);
        }
        {
            Session second;
            QCOMPARE(second.value("darkMode").toBool(), true);
            QCOMPARE(second.child("themeSwitchKnob")->x(), 21.0);
            QCOMPARE(second.view->property("color").value<QColor>(), QColor(u"#181818"_s));
            QVERIFY(second.openMenu());
            second.click("themeButton");
        }
        Session third;
        QCOMPARE(third.value("darkMode").toBool(), false);
    }

    void languageChoiceSurvivesTheEngine()
    {
        {
            Session first;
            QCOMPARE(first.value("language").toString(), u"en"_s);
            QVERIFY(first.openMenu());
            first.click("languageButton");
            QVERIFY(QTest::qWaitFor(
                    [&first] { return first.value("currentSection").toInt() == 4; }));
            // The menu has slid away from the page.
            QQuickItem *overlay = first.child("menuOverlay");
            QVERIFY(QTest::qWaitFor([overlay] { return overlay->x() == -overlay->width(); }));
            QCOMPARE(first.title("language"), u"Language"_s);
            first.click("languageOption_zh");
            QCOMPARE(first.value("language").toString(), u"zh"_s);
            QCOMPARE(first.title("language"), u"语言"_s);
        }
        QCOMPARE(openAppSettings()->value(u"Language/language"_s).toString(), u"zh"_s);
        Session second;
        QCOMPARE(second.value("language").toString(), u"zh"_s);
        QCOMPARE(second.title("connect"), u"连接"_s);
        second.view->setProperty("currentSection", 4);
        QVERIFY(second.child("languageOption_zh")->property("selected").toBool());
    }
};

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
