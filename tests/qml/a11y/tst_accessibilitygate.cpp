// The version gate of the real window as a screen reader meets it: what it makes in the tree, what
// it offers in each language, and a notice over it.
#include "accessibilityWalk.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

// An item that counts the connections to its destroyed signal: each node the accessibility
// cache made for it left one, and so does a gate that watches it.
class CountingItem : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    Q_INVOKABLE int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }
};

class TestAccessibilityGate : public AccessibilityWalk
{
    Q_OBJECT

private slots:
    // The keyboard's path from the window's making is the focus test's.
    void initTestCase()
    {
        startWindow();
        m_startPath.reset();
    }
    void cleanupTestCase() { endWindow(); }
    void gateKeepsNoConnections();
    void versionGate_data();
    void versionGate();
    void noticeOverTheGate();
};

// However often a gate opens and closes, its item keeps the same connections: its node in the
// tree is made once, and the gate watches it once.
void TestAccessibilityGate::gateKeepsNoConnections()
{
    QAccessible::setActive(true);
    qmlRegisterType<CountingItem>("appclient.tests", 1, 0, "CountingItem");
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport appclient\nimport appclient.tests\n"
                      "CountingItem { id: item; width: 40; height: 40;"
                      " Accessible.role: Accessible.Pane;"
                      " property AccessibleGate gate: AccessibleGate { target: item } }",
                      QUrl());
    std::unique_ptr<QObject> created(component.create());
    auto *item = qobject_cast<CountingItem *>(created.get());
    QVERIFY2(item, qPrintable(component.errorString()));
    item->setParentItem(m_window->contentItem());
    auto *gate = item->property("gate").value<QObject *>();
    QVERIFY(gate);
    // Each time a reader looks at the item, as it does at every layer's opening and closing.
    const auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            gate->setProperty("closed", true);
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
            QVERIFY(node && node->state().invisible);
            gate->setProperty("closed", false);
            node = QAccessible::queryAccessibleInterface(item);
            QVERIFY(node && !node->state().invisible);
        }
    };
    cycles(5);
    const int settled = item->destroyedReceivers();
    cycles(1000);
    QCOMPARE(item->destroyedReceivers(), settled);
}

void TestAccessibilityGate::versionGate_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : { u"en"_s, u"zh"_s, u"zh-Hant"_s })
        QTest::addRow("%s", qPrintable(language)) << language;
}

// Last: the gate, once shown, stays.
void TestAccessibilityGate::versionGate()
{
    QFETCH(QString, language);
    closePopups();
    setLanguage(language);
    VersionChecker *checker = VersionChecker::getInstance();
    if (!checker->updateRequired()) {
        m_backend->backend().on(
                "GET", QUrl(AppInfo::versionManifestUrl()).path(),
                FakeBackend::Reply::json(
                        QJsonObject{ { u"min_version"_s, u"999.0"_s },
                                     { u"update_url"_s, u"https://dravelmont.net/download"_s } }));
        checker->checkMinimumSupportedVersion();
        QTRY_VERIFY_WITH_TIMEOUT(checker->updateRequired(), 10000);
    }
    QTRY_VERIFY(find(u"versionBlocker"_s) && find(u"versionBlocker"_s)->isVisible());
    settle();
    checkTree(language + u", version gate"_s);
    // The gate holds the focus on a named control of its own, in sight, without a Tab first.
    QQuickItem *focused = m_window->activeFocusItem();
    QVERIFY2(focused && isInside(focused, find(u"versionBlocker"_s)),
             qPrintable(focused ? describe(focused) : u"nothing has the focus"_s));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(focused);
    QVERIFY2(node && isControlRole(node->role()) && !nameOf(node).isEmpty(),
             qPrintable(describe(focused)));
    checkTexts(language + u", version gate"_s,
               { u"versionTitleText"_s, u"versionMessageText"_s, u"versionNumbersText"_s });
}

// A notice over the gate (start-up's file notice comes with it): the gate is out of the tree and
// leaves the keyboard to the notice until it closes.
void TestAccessibilityGate::noticeOverTheGate()
{
    closePopups();
    setLanguage(u"en"_s);
    QTRY_VERIFY(find(u"versionBlocker"_s) && find(u"versionBlocker"_s)->isVisible());
    QMetaObject::invokeMethod(m_window, "showMessage", Q_ARG(QVariant, u"Title"_s),
                              Q_ARG(QVariant, u"A message"_s));
    QObject *notice = m_window->findChild<QObject *>(u"messageDialog"_s);
    QTRY_VERIFY(notice->property("opened").toBool());
    settle();
    checkTree(u"notice over the version gate"_s);
    checkNothingUnderTheTop(u"notice over the version gate"_s);
    checkFocusedAlone(u"notice over the version gate"_s);
    QMetaObject::invokeMethod(notice, "close");
    QTRY_VERIFY(isInside(m_window->activeFocusItem(), find(u"versionBlocker"_s)));
    checkFocusedAlone(u"version gate again"_s);
}

QTEST_MAIN(TestAccessibilityGate)
#include "tst_accessibilitygate.moc"
