// The accessibility tree of the real window, against the fake backend: every page, drawer and
// dialog, signed out and signed in, in each language. Any control a person can use must be in
// the tree with a role and a name.
#include "appinfo.h"
#include "auth/authHandler.h"
#include "contextObjects.h"
#include "core/versionChecker.h"
#include "fakeBackend.h"
#include "pressGuard.h"
#include "qmlTestSupport.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTextDocument>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {

FakeBackend::Reply json(const char *text)
{
    return FakeBackend::Reply::json(QJsonDocument::fromJson(text).object());
}

// Roles of the items a person acts on.
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::Link:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ListItem:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

QString describe(QObject *object)
{
    QString text = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        text += u" \""_s + object->objectName() + u'"';
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        const QPointF at = item->mapToScene(QPointF());
        text += u" at %1,%2"_s.arg(qRound(at.x())).arg(qRound(at.y()));
        const QString shown = item->property("text").toString();
        if (!shown.isEmpty())
            text += u" showing \""_s + shown.left(40) + u'"';
    }
    return text;
}

// Whether the item takes clicks or keys: a control, a field, an item on the Tab chain, or a
// click area that shows the pointing hand.
bool isInteractive(QQuickItem *item)
{
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput")
        || item->inherits("QQuickComboBox"))
        return true;
    if (item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    if (item->activeFocusOnTab())
        return true;
    return item->inherits("QQuickMouseArea") && item->property("enabled").toBool()
            && item->cursor().shape() == Qt::PointingHandCursor;
}

// What a screen reader says an item is called. A button's text is its name (Qt Quick sets it
// whenever the text changes while a screen reader listens, which offscreen none does). A
// password field needs a name of its own: the description is read after it, if at all.
QString nameOf(QAccessibleInterface *node)
{
    const QString name = node->text(QAccessible::Name).trimmed();
    if (!name.isEmpty())
        return name;
    if (node->object()->inherits("QQuickAbstractButton"))
        return node->object()->property("text").toString().trimmed();
    // A dialog's or sheet's item takes its title as its name the same way.
    if (node->role() == QAccessible::Dialog)
        return node->object()->property("title").toString().trimmed();
    return name;
}

class TreeWalk
{
public:
    explicit TreeWalk(QQuickWindow *window)
    {
        if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window))
            visit(root, 0);
        else
            m_gaps << u"the window has no accessible interface"_s;
        scan(window->contentItem());
    }

    QStringList gaps() const { return m_gaps; }
    int controls() const { return int(m_named.size()); }

private:
    void visit(QAccessibleInterface *node, int depth)
    {
        if (depth > 200 || !node->isValid() || node->state().invisible)
            return;
        const QAccessible::Role role = node->role();
        // A scroll bar is in the tree while it is drawn, named by what it scrolls: one that is
        // not drawn (nothing to scroll, or not scrolled lately) would be offered to a reader as
        // a control nobody sees.
        if (role == QAccessible::ScrollBar) {
            QObject *bar = node->object();
            const auto *drawn = bar->property("contentItem").value<QQuickItem *>();
            if (bar->property("size").toReal() >= 1.0 || !drawn || drawn->opacity() <= 0)
                m_gaps << u"a scroll bar that is not drawn: "_s + describe(bar);
            else if (nameOf(node).isEmpty())
                m_gaps << u"an unnamed scroll bar: "_s + describe(bar);
        }
        // A dialog or sheet is announced by its name as it opens.
        if (role == QAccessible::Dialog && nameOf(node).isEmpty())
            m_gaps << u"unnamed dialog: "_s + describe(node->object());
        if (isControlRole(role) && !(role == QAccessible::EditableText && node->state().readOnly)) {
            if (nameOf(node).isEmpty())
                m_gaps << u"no name: "_s + describe(node->object());
            else
                m_named.insert(node->object());
        }
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface *child = node->child(i))
                visit(child, depth + 1);
        }
    }

    // Items a person can use that the tree does not offer as a named control (the item itself
    // or one of the two above it, as for a click area inside a link's row).
    void scan(QQuickItem *item)
    {
        if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0)
            return;
        if (isInteractive(item)) {
            bool offered = false;
            QQuickItem *at = item;
            for (int up = 0; at && up < 3 && !offered; ++up, at = at->parentItem()) {
                offered = m_named.contains(at);
            }
            if (!offered) {
                QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
                const bool hasRole = node && isControlRole(node->role());
                // A named list hands the focus on to its rows, which are controls of their own.
                const bool namedList
                        = node && node->role() == QAccessible::List && !nameOf(node).isEmpty();
                // A control with a role but no name is already listed by the tree walk.
                if (!hasRole && !namedList)
                    m_gaps << u"not a named control in the tree: "_s + describe(item);
            }
        }
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            scan(child);
    }

    QStringList m_gaps;
    QSet<QObject *> m_named;
};

// Whether item is layer or lies inside it.
bool isInside(QQuickItem *item, QQuickItem *layer)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (at == layer)
            return true;
    }
    return false;
}

// The items that took the keyboard focus. A focused item tells a screen reader as it takes the
// focus-in event; offscreen no screen reader listens, so Qt sends nothing to the update handler,
// and the event itself is recorded.
class FocusRecorder : public QObject
{
public:
    QList<QPointer<QObject>> items;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && qobject_cast<QQuickItem *>(watched))
            items << watched;
        return false;
    }
};

// Every node of the tree that says it is focused, by a walk from the window down; a reader hears
// each of them as focused.
void collectFocused(QAccessibleInterface *node, QStringList &focused, int depth = 0)
{
    if (!node || !node->isValid() || depth > 60 || node->state().invisible)
        return;
    if (node->state().focused && node->role() != QAccessible::Dialog)
        focused << describe(node->object()) + u" ("_s + nameOf(node) + u")"_s;
    for (int i = 0; i < node->childCount(); ++i)
        collectFocused(node->child(i), focused, depth + 1);
}

// What is wrong with what a reader hears as focused: anything but exactly one node, a named
// control.
QString focusFault(QQuickWindow *window)
{
    QStringList focused;
    collectFocused(QAccessible::queryAccessibleInterface(window), focused);
    QQuickItem *item = window->activeFocusItem();
    QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!node || !isControlRole(node->role()) || nameOf(node).isEmpty())
        return u"the focus is on "_s + (item ? describe(item) : u"nothing"_s)
                + u", not a named control"_s;
    if (focused.size() != 1)
        return u"a reader hears "_s + QString::number(focused.size()) + u" nodes focused: "_s
                + focused.join(u", "_s);
    return QString();
}

// The nodes of the tree, panels, scroll views and lists, that say they are focused beside the
// item that has the focus. (A dialog around the focused control says so as well: a reader names
// the dialog it is in.)
QStringList focusedBeside(QQuickWindow *window, QQuickItem *focused)
{
    QStringList faults;
    const QString where = focused ? describe(focused) : u"nothing"_s;
    QList<QAccessibleInterface *> nodes{ QAccessible::queryAccessibleInterface(window) };
    while (!nodes.isEmpty()) {
        QAccessibleInterface *node = nodes.takeFirst();
        if (!node || !node->isValid() || node->state().invisible)
            continue;
        if (node->object() != focused && node->object() != window && node->state().focused
            && node->role() != QAccessible::Dialog)
            faults << describe(node->object()) + u" says it is focused beside "_s + where;
        for (int i = 0; i < node->childCount(); ++i)
            nodes << node->child(i);
    }
    return faults;
}

// Whether item a is drawn above item b: where their lines of parents part, the item of higher
// z, or of equal z the later child; an item lies above the item it is in.
bool drawnAbove(QQuickItem *a, QQuickItem *b)
{
    QList<QQuickItem *> lineA;
    QList<QQuickItem *> lineB;
    for (QQuickItem *at = a; at; at = at->parentItem())
        lineA.prepend(at);
    for (QQuickItem *at = b; at; at = at->parentItem())
        lineB.prepend(at);
    qsizetype i = 0;
    while (i < lineA.size() && i < lineB.size() && lineA.at(i) == lineB.at(i))
        ++i;
    if (i == 0)
        return false;
    if (i == lineA.size() || i == lineB.size())
        return i == lineB.size() && i < lineA.size();
    if (lineA.at(i)->z() != lineB.at(i)->z())
        return lineA.at(i)->z() > lineB.at(i)->z();
    const QList<QQuickItem *> siblings = lineA.at(i - 1)->childItems();
    return siblings.indexOf(lineA.at(i)) > siblings.indexOf(lineB.at(i));
}

// The stops of the keyboard focus while it records: each item the window gave the keyboard to,
// each item that told a screen reader it took the focus (a QAccessible focus event), and at each
// stop the nodes of the accessibility tree that say they are focused beside the focused item.
class FocusPath : public QObject
{
public:
    // nothingAllowed: the keyboard may rest where a reader hears nothing focused (the window
    // before its first control shows): on an item out of the tree (the start-up overlay's layer),
    // never on the window's unnamed root.
    explicit FocusPath(QQuickWindow *window, bool nothingAllowed = false)
        : m_window(window), m_nothingAllowed(nothingAllowed)
    {
        s_path = this;
        m_previousHandler = QAccessible::installUpdateHandler(&FocusPath::update);
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusPath::stop);
    }

    ~FocusPath() override
    {
        QAccessible::installUpdateHandler(m_previousHandler);
        s_path = nullptr;
    }

    // What went wrong on the way: a stop on the window's root, on a panel or on nothing a
    // reader can name, and a node other than the focused one that says it is focused.
    QStringList faults() const { return m_faults; }
    QStringList stops() const { return m_stops; }

private:
    static void update(QAccessibleEvent *event)
    {
        if (s_path && event->type() == QAccessible::Focus)
            s_path->told(event->object());
    }

    // A stop is a named control, and nothing else in the tree says it is focused.
    void stop()
    {
        QQuickItem *item = m_window->activeFocusItem();
        const QString where = item ? describe(item) : u"nothing"_s;
        m_stops << where;
        if (!item)
            return;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        const bool outOfTree = item == m_window->contentItem() || !node || node->state().invisible;
        if (m_nothingAllowed && outOfTree && item != m_window->contentItem()) {
            QStringList focused;
            collectFocused(QAccessible::queryAccessibleInterface(m_window), focused);
            if (!focused.isEmpty())
                m_faults << u"the focus is on "_s + where + u", and a reader hears "_s
                                + focused.join(u", "_s) + u" focused"_s;
            return;
        }
        if (item == m_window->contentItem()) {
            m_faults << u"the focus is on the window's root"_s;
            return;
        }
        if (!node || !isControlRole(node->role()) || nameOf(node).isEmpty())
            m_faults << u"the focus rests on "_s + where + u", not a named control"_s;
        m_faults << focusedBeside(m_window, item);
    }

    void told(QObject *object)
    {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(object);
        if (!node || !isControlRole(node->role()) || nameOf(node).isEmpty())
            m_faults << u"a reader is told the focus is on "_s + describe(object);
    }

    static inline FocusPath *s_path = nullptr;
    QQuickWindow *m_window;
    bool m_nothingAllowed = false;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
    QStringList m_faults;
    QStringList m_stops;
};

} // namespace

// An item that counts the connections to its destroyed signal: each node the accessibility
// cache made for it left one, and so does a gate that watches it.
class CountingItem : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    Q_INVOKABLE int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }
};

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void focusAtStart();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void selectionsAreSaid_data();
    void selectionsAreSaid();
    void dialogsOpenOnTheirFirstControl_data();
    void dialogsOpenOnTheirFirstControl();
    void oneFocusedControl_data();
    void oneFocusedControl();
    void focusMovesStraight_data();
    void focusMovesStraight();
    void keyboardBackOnClosing_data();
    void keyboardBackOnClosing();
    void layerOverLayer_data();
    void layerOverLayer();
    void gateKeepsNoConnections();
    void pickerCoversTheCardMarker();
    void versionGate_data();
    void versionGate();
    void noticeOverTheGate();

private:
    QQuickItem *openLayer() const;
    void checkBehindLayer(const QString &where, QQuickItem *covered = nullptr);
    QQuickItem *topLayer(QQuickItem **covered) const;
    void checkNothingUnderTheTop(const QString &where);
    void checkFocusedAlone(const QString &where);
    void checkDialog(const QString &where, const QString &name, const QString &title);
    void checkFocusOnControl(const QString &where);
    QQuickItem *find(const QString &name) const;
    QQuickItem *findShown(const QString &name) const;
    QObject *popupOf(QQuickItem *host, const char *typeName) const;
    void closePopups();
    void settle();
    bool showSignedIn(int section);
    void setLanguage(const QString &code);
    void checkTree(const QString &where);
    void checkTexts(const QString &where, const QStringList &names);
    void checkScrollBars(const QString &where);

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QmlTestBackend *m_backend = nullptr;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_view = nullptr;
    FocusRecorder m_focusIns;
    // The keyboard's stops from the window's making until the walk begins.
    std::unique_ptr<FocusPath> m_startPath;
};

void TestAccessibility::initTestCase()
{
    QmlTest::prepareApplication();
    // Offscreen there is no screen reader: the tree is made as when one asks for it.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QmlTest::failOnEngineWarnings(m_engine.get());
    m_backend = QmlTest::publish(m_engine.get());
    FakeBackend &backend = m_backend->backend();
    QVERIFY(backend.isListening());
    backend.on("GET", QUrl(AppInfo::versionManifestUrl()).path(),
               FakeBackend::Reply::json(
                       QJsonObject{ { u"min_version"_s, QString::fromLatin1(AppInfo::Version) },
                                    { u"update_url"_s, u"https://dravelmont.net/download"_s } }));
    backend.on("GET", u"/v1/public/user/subscribe"_s, json(R"({"msg":"success","data":{"list":[
        {"id":1,"token":"walk-token","expire_time":4102444800,"subscribe_id":101,
         "subscribe":{"id":101,"name":"Plan"}}]}})"));
    backend.on("GET", u"/api/subscribe"_s,
               FakeBackend::Reply::text(QByteArray("vless://id@10.0.0.1:1001#US-1\n").toBase64()));
    backend.on("GET", u"/v1/common/site/config"_s, json(R"({"msg":"success","data":{
        "currency":{"currency_unit":"CNY","currency_symbol":"¥"}}})"));
    backend.on("GET", u"/v1/public/subscribe/list"_s, json(R"({"msg":"success","data":{"list":[
        {"id":7,"name":"Monthly","description":"Monthly","unit_price":1000,"unit_time":"Month",
         "discount":[{"quantity":3,"discount":0.9}],"traffic":1024,"speed_limit":0,
         "device_limit":3}]}})"));
    backend.on("GET", u"/v1/public/portal/payment-method"_s, json(R"({"msg":"success","data":{
        "list":[{"id":1,"name":"Balance","platform":"balance","icon":"","fee_percent":0,
                 "fee_amount":0},
                {"id":4,"name":"Card","platform":"stripe","icon":"","fee_percent":0,
                 "fee_amount":0}]}})"));
    backend.on("GET", u"/v1/public/ticket/list"_s, json(R"({"msg":"success","data":{"page":1,
        "size":50,"total":1,"list":[{"id":1,"title":"Help","description":"about Help",
                                     "status":1}]}})"));
    backend.on("GET", u"/v1/public/ticket/detail"_s, json(R"({"msg":"success","data":{"id":1,
        "title":"Help","description":"about Help","status":1,"follow":[
        {"id":1,"ticket_id":1,"from":"System","type":1,"content":"We are on it",
         "created_at":1000}]}})"));
    backend.on("GET", u"/v1/public/announcement/list"_s, json(R"({"msg":"success","data":{
        "total":1,"announcements":[{"id":1,"title":"News","content":"<p>Body</p>","show":true,
        "pinned":false,"popup":false,"created_at":1000,"updated_at":2000}]}})"));
    // Enough for a redemption.
    backend.on("GET", u"/v1/public/user/info"_s,
               json(R"({"msg":"success","data":{"balance":100000,"refer_code":"R"}})"));

    QObject::connect(m_engine.get(), &QQmlApplicationEngine::objectCreated, this,
                     [this](QObject *root) {
                         m_window = qobject_cast<QQuickWindow *>(root);
                         // A reader listens from the first frame on.
                         QAccessible::setActive(true);
                         if (m_window)
                             m_startPath = std::make_unique<FocusPath>(m_window, true);
                     });
    m_engine->setInitialProperties(ContextObjects::windowProperties(m_engine->rootContext()));
    m_engine->loadFromModule("appclient", "Main");
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY_WITH_TIMEOUT(VersionChecker::getInstance()->canUseApp(), 20000);
    // The page host is made after the first frame.
    QTRY_VERIFY_WITH_TIMEOUT((m_view = find(u"mainContent"_s)) != nullptr, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"startupLoadingOverlay"_s)->property("active").toBool(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"menuPage"_s), 20000);
    qApp->installEventFilter(&m_focusIns);
    // Once started, a reader hears one focused control, a named one.
    QAccessible::setActive(true);
    QTRY_VERIFY2_WITH_TIMEOUT(focusFault(m_window).isEmpty(),
                              qPrintable(u"at start: "_s + focusFault(m_window)), 20000);
}

// From the first frame on a reader hears nothing focused or one named control: never the
// start-up overlay or a panel; the keyboard ends on a control of the page.
void TestAccessibility::focusAtStart()
{
    QVERIFY(m_startPath);
    const std::unique_ptr<FocusPath> path = std::move(m_startPath);
    QVERIFY2(path->faults().isEmpty(),
             qPrintable(path->faults().join(u"\n    "_s) + u"\n  stops: "_s
                        + path->stops().join(u" -> "_s)));
    QVERIFY2(isInside(m_window->activeFocusItem(), m_view),
             qPrintable(u"stops: "_s + path->stops().join(u" -> "_s)));
}

void TestAccessibility::cleanupTestCase()
{
    qApp->removeEventFilter(&m_focusIns);
    if (AuthHandler::getInstance()->isLoggedIn())
        AuthHandler::getInstance()->logout();
    m_engine.reset();
}

// An item by its name, among the window's objects or, for delegates, among its visual items.
QQuickItem *TestAccessibility::find(const QString &name) const
{
    if (!m_window)
        return nullptr;
    if (auto *item = m_window->findChild<QQuickItem *>(name))
        return item;
    QList<QQuickItem *> items{ m_window->contentItem() };
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->objectName() == name)
            return item;
        items += item->childItems();
    }
    return nullptr;
}

// A visible item by its name, in the window or its popups (a sheet's texts share their names
// with those of the other page's sheet).
QQuickItem *TestAccessibility::findShown(const QString &name) const
{
    QQuickItem *root = m_window->contentItem();
    QList<QQuickItem *> items{ root->parentItem() ? root->parentItem() : root };
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        items += item->childItems();
    }
    return nullptr;
}

// The popup of the given QML type that belongs to host.
QObject *TestAccessibility::popupOf(QQuickItem *host, const char *typeName) const
{
    const QList<QObject *> objects = host->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickPopup")
            && QByteArray(object->metaObject()->className()).startsWith(typeName))
            return object;
    }
    return nullptr;
}

void TestAccessibility::closePopups()
{
    const QList<QObject *> objects = m_window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickPopup") && object->property("visible").toBool())
            QMetaObject::invokeMethod(object, "close");
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(objects.begin(), objects.end(),
                                          [](QObject *o) {
                                              return o->inherits("QQuickPopup")
                                                      && o->property("opened").toBool();
                                          }),
                             5000);
}

// Waits until nothing loads and nothing slides.
// The signed-in window in English with no layer over it, on the section given.
bool TestAccessibility::showSignedIn(int section)
{
    closePopups();
    m_view->setProperty("showingMenu", false);
    setLanguage(u"en"_s);
    if (!AuthHandler::getInstance()->isLoggedIn()
        && !m_backend->signIn(u"walk@example.com"_s, u"walk-token"_s))
        return false;
    m_view->setProperty("authPage", QString());
    m_view->setProperty("currentSection", section);
    return true;
}

void TestAccessibility::settle()
{
    const auto busy = [this] {
        const QList<QQuickItem *> layers = m_window->findChildren<QQuickItem *>(u"overlayLayer"_s);
        return std::any_of(layers.begin(), layers.end(),
                           [](QQuickItem *layer) { return layer->isVisible(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
    // Slides and deferred loads end within a few frames: 400 ms and, while the window still
    // draws, two dozen frames (a loaded machine draws fewer in that time).
    int frames = 0;
    QElapsedTimer clock;
    QElapsedTimer sinceFrame;
    clock.start();
    sinceFrame.start();
    const auto counting = connect(m_window, &QQuickWindow::afterAnimating, this, [&] {
        ++frames;
        sinceFrame.restart();
    });
    QTRY_VERIFY_WITH_TIMEOUT(
            clock.elapsed() >= 400 && (frames >= 24 || sinceFrame.elapsed() >= 200), 20000);
    disconnect(counting);
    QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
    // The shown page's controls are in the tree: a loaded machine can still be sliding it in.
    // (A place without any is reported by the walk, so the wait's outcome is not checked here.)
    QAccessible::setActive(true);
    (void)QTest::qWaitFor([this] { return TreeWalk(m_window).controls() > 0; }, 10000);
}

// The item of the open modal layer: a shown modal popup (its item in the window's overlay), the
// payment overlay, the connection page's node picker or the side menu.
QQuickItem *TestAccessibility::openLayer() const
{
    const QList<QObject *> objects = m_window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (!object->inherits("QQuickPopup") || !object->property("opened").toBool()
            || !object->property("modal").toBool())
            continue;
        QQuickItem *at = object->property("contentItem").value<QQuickItem *>();
        while (at && at->parentItem() && !at->parentItem()->inherits("QQuickOverlay"))
            at = at->parentItem();
        return at;
    }
    if (QQuickItem *payment = findShown(u"paymentOverlayLayer"_s))
        return payment;
    if (QQuickItem *picker = findShown(u"nodePickerPage"_s))
        return picker;
    if (m_view->property("showingMenu").toBool())
        return find(u"menuOverlay"_s);
    return nullptr;
}

// Nothing behind the open modal layer takes the focus or shows to a screen reader: it is out
// of the tree. Only what lies in covered counts, where the layer covers part of the window.
void TestAccessibility::checkBehindLayer(const QString &where, QQuickItem *covered)
{
    QAccessible::setActive(true);
    QQuickItem *layer = openLayer();
    QVERIFY2(layer, qPrintable(where + u": no modal layer shows"_s));
    QStringList gaps;
    QList<QAccessibleInterface *> nodes{ QAccessible::queryAccessibleInterface(m_window) };
    for (int depth = 0; !nodes.isEmpty() && depth < 100000; ++depth) {
        QAccessibleInterface *node = nodes.takeLast();
        if (!node || !node->isValid() || node->state().invisible)
            continue;
        const QAccessible::State state = node->state();
        auto *item = qobject_cast<QQuickItem *>(node->object());
        const bool text
                = node->role() == QAccessible::StaticText || node->role() == QAccessible::Heading;
        const bool behind = item && !isInside(item, layer) && (!covered || isInside(item, covered));
        if (behind && !text && state.focusable && !state.disabled)
            gaps << describe(item);
        else if (behind && isControlRole(node->role()) && !state.offscreen)
            gaps << u"shows to a screen reader: "_s + describe(item);
        for (int i = 0; i < node->childCount(); ++i)
            nodes << node->child(i);
    }
    QVERIFY2(gaps.isEmpty(),
             qPrintable(u"%1: %2 focusable or shown behind the modal layer\n    "_s.arg(where).arg(
                                gaps.size())
                        + gaps.join(u"\n    "_s)));
}

// The layer drawn above the others: a shown modal popup, the payment overlay, the version gate,
// the node picker or the side menu; null where none shows. covered is what it lies over where
// it covers part of the window (the picker the connection page, the menu the page host).
QQuickItem *TestAccessibility::topLayer(QQuickItem **covered) const
{
    QList<std::pair<QQuickItem *, QQuickItem *>> shown;
    const QList<QObject *> objects = m_window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (!object->inherits("QQuickPopup") || !object->property("visible").toBool()
            || !object->property("modal").toBool())
            continue;
        if (auto *content = object->property("contentItem").value<QQuickItem *>())
            shown.append(std::pair<QQuickItem *, QQuickItem *>(content->parentItem(), nullptr));
    }
    if (QQuickItem *payment = findShown(u"paymentOverlayLayer"_s))
        shown.append(std::pair<QQuickItem *, QQuickItem *>(payment, nullptr));
    if (QQuickItem *gate = findShown(u"versionBlocker"_s))
        shown.append(std::pair<QQuickItem *, QQuickItem *>(gate, nullptr));
    QQuickItem *picker = findShown(u"nodePickerPage"_s);
    if (picker && picker->property("open").toBool())
        shown.append(std::pair<QQuickItem *, QQuickItem *>(picker, find(u"subscriptionsPage"_s)));
    if (m_view->property("showingMenu").toBool() && m_view->isVisible())
        shown.append(std::pair<QQuickItem *, QQuickItem *>(find(u"menuOverlay"_s), m_view));
    std::pair<QQuickItem *, QQuickItem *> top{ nullptr, nullptr };
    for (const auto &layer : shown) {
        if (layer.first && (!top.first || drawnAbove(layer.first, top.first)))
            top = layer;
    }
    if (covered)
        *covered = top.second;
    return top.first;
}

// Nothing under the top layer is offered to a screen reader, text included: not the pages, not
// another layer beneath it. Only what lies in covered counts, where the layer covers part of the
// window.
void TestAccessibility::checkNothingUnderTheTop(const QString &where)
{
    QAccessible::setActive(true);
    QQuickItem *covered = nullptr;
    QQuickItem *top = topLayer(&covered);
    if (!top)
        return;
    QStringList gaps;
    QList<QAccessibleInterface *> nodes{ QAccessible::queryAccessibleInterface(m_window) };
    while (!nodes.isEmpty()) {
        QAccessibleInterface *node = nodes.takeLast();
        if (!node || !node->isValid() || node->state().invisible)
            continue;
        auto *item = qobject_cast<QQuickItem *>(node->object());
        const bool under = item && !isInside(item, top) && !isInside(top, item)
                && (!covered || isInside(item, covered));
        if (under) {
            gaps << describe(item);
            continue;
        }
        for (int i = 0; i < node->childCount(); ++i)
            nodes << node->child(i);
    }
    QVERIFY2(gaps.isEmpty(),
             qPrintable(u"%1: %2 offered under the top layer, %3\n    "_s.arg(where)
                                .arg(gaps.size())
                                .arg(describe(top))
                        + gaps.join(u"\n    "_s)));
}

// The keyboard focus is not on the window's root, and no root panel says it is focused beside
// the item that has it.
void TestAccessibility::checkFocusedAlone(const QString &where)
{
    QAccessible::setActive(true);
    // A page made late (a loaded machine) takes the keyboard as it settles.
    QTRY_VERIFY2(m_window->activeFocusItem() != m_window->contentItem(),
                 qPrintable(where + u": the focus is on the window's root"_s));
    QQuickItem *focused = m_window->activeFocusItem();
    const QStringList faults = focusedBeside(m_window, focused);
    QVERIFY2(faults.isEmpty(), qPrintable(where + u": "_s + faults.join(u"\n    "_s)));
}

// The keyboard focus is on a named control of the open layer, and a screen reader was told.
void TestAccessibility::checkFocusOnControl(const QString &where)
{
    QQuickItem *layer = openLayer();
    QVERIFY2(layer, qPrintable(where + u": no modal layer shows"_s));
    QQuickItem *focused = m_window->activeFocusItem();
    QVERIFY2(focused && focused != layer && isInside(focused, layer),
             qPrintable(where + u": the focus is on "_s
                        + (focused ? describe(focused) : u"nothing"_s)));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(focused);
    QVERIFY2(node && isControlRole(node->role()) && !nameOf(node).isEmpty(),
             qPrintable(where + u": the focus is on "_s + describe(focused)
                        + u", not a named control"_s));
    QVERIFY2(m_focusIns.items.contains(QPointer<QObject>(focused)),
             qPrintable(where + u": no focus event for "_s + describe(focused)));
}

// The layer is a dialog in the tree, named by the title it shows.
void TestAccessibility::checkDialog(const QString &where, const QString &name, const QString &title)
{
    QAccessible::setActive(true);
    QQuickItem *layer = findShown(name);
    QQuickItem *heading = findShown(title);
    QVERIFY2(layer && heading, qPrintable(where + u": no "_s + name));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(layer);
    QVERIFY2(node && node->role() == QAccessible::Dialog,
             qPrintable(where + u": "_s + describe(layer) + u" is not a dialog in the tree"_s));
    QCOMPARE(node->text(QAccessible::Name), heading->property("text").toString());
}

void TestAccessibility::setLanguage(const QString &code)
{
    QObject *translations = m_engine->singletonInstance<QObject *>("appclient", "Translations");
    QVERIFY(translations);
    translations->setProperty("currentLanguage", code);
    QCOMPARE(translations->property("currentLanguage").toString(), code);
}

void TestAccessibility::checkTree(const QString &where)
{
    // Offscreen no screen reader listens, and controls set up their part of the tree only when
    // told that one does: every control made so far is told now, as it would have been when made.
    QAccessible::setActive(true);
    const TreeWalk walk(m_window);
    QStringList gaps = walk.gaps();
    if (walk.controls() == 0)
        gaps << u"no named control at all"_s;
    QVERIFY2(gaps.isEmpty(),
             qPrintable(u"%1: %2 gap(s)\n    "_s.arg(where).arg(gaps.size())
                        + gaps.join(u"\n    "_s)));
}

// The texts a person reads there are in the tree as text, named by what they show.
void TestAccessibility::checkTexts(const QString &where, const QStringList &names)
{
    QAccessible::setActive(true);
    QStringList gaps;
    for (const QString &name : names) {
        QQuickItem *item = findShown(name);
        if (!item) {
            gaps << name + u" does not show"_s;
            continue;
        }
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        QString shown = item->property("text").toString();
        // Rich text is named by what it reads as.
        if (item->property("textFormat").toInt() == Qt::RichText) {
            QTextDocument document;
            document.setHtml(shown);
            shown = document.toPlainText().trimmed();
        }
        if (!node || node->role() != QAccessible::StaticText)
            gaps << name + u" is not text in the tree"_s;
        else if (shown.isEmpty() || node->text(QAccessible::Name) != shown)
            gaps << name + u" is named \""_s + node->text(QAccessible::Name) + u"\", not \""_s
                            + shown + u'"';
    }
    QVERIFY2(gaps.isEmpty(), qPrintable(where + u": "_s + gaps.join(u"; "_s)));
}

// A scroll bar is in the tree only while it is drawn, and then named by what it scrolls: the
// whole tree is searched, hidden parts included, as a reader's own walk of the children finds
// them. One that is not drawn (hidden, nothing to scroll, or faded out) would be offered as a
// control nobody sees.
void TestAccessibility::checkScrollBars(const QString &where)
{
    QAccessible::setActive(true);
    QStringList gaps;
    QList<QAccessibleInterface *> nodes{ QAccessible::queryAccessibleInterface(m_window) };
    while (!nodes.isEmpty()) {
        QAccessibleInterface *node = nodes.takeLast();
        if (!node || !node->isValid())
            continue;
        if (node->role() == QAccessible::ScrollBar) {
            auto *bar = qobject_cast<QQuickItem *>(node->object());
            const auto *handle = bar ? bar->property("contentItem").value<QQuickItem *>() : nullptr;
            const bool drawn = bar && bar->isVisible() && bar->property("size").toReal() < 1.0
                    && handle && handle->opacity() > 0;
            if (!drawn)
                gaps << u"not drawn: "_s + describe(node->object());
            else if (nameOf(node).isEmpty())
                gaps << u"unnamed: "_s + describe(node->object());
        }
        for (int i = 0; i < node->childCount(); ++i)
            nodes << node->child(i);
    }
    QVERIFY2(gaps.isEmpty(),
             qPrintable(u"%1: %2 scroll bar(s) in the tree\n    "_s.arg(where).arg(gaps.size())
                        + gaps.join(u"\n    "_s)));
}

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("page");
    const QStringList signedOutPages{ u"connection"_s,   u"rewards"_s,        u"language"_s,
                                      u"menu"_s,         u"about"_s,          u"sign-in"_s,
                                      u"registration"_s, u"password reset"_s, u"message"_s,
                                      u"announcement"_s, u"close choice"_s };
    const QStringList signedInPages{ u"connection"_s,   u"node picker"_s,    u"store"_s,
                                     u"checkout"_s,     u"payment status"_s, u"rewards"_s,
                                     u"redemption"_s,   u"tickets"_s,        u"new ticket"_s,
                                     u"conversation"_s, u"announcements"_s,  u"language"_s,
                                     u"menu"_s,         u"about"_s };
    for (const QString &language : { u"en"_s, u"zh"_s, u"zh-Hant"_s }) {
        for (const QString &page : signedOutPages)
            QTest::addRow("%s, signed out, %s", qPrintable(language), qPrintable(page))
                    << language << false << page;
        for (const QString &page : signedInPages)
            QTest::addRow("%s, signed in, %s", qPrintable(language), qPrintable(page))
                    << language << true << page;
    }
}

void TestAccessibility::everyControlIsNamed()
{
    QFETCH(QString, language);
    QFETCH(bool, signedIn);
    QFETCH(QString, page);

    closePopups();
    m_view->setProperty("showingMenu", false);
    setLanguage(language);
    AuthHandler *auth = AuthHandler::getInstance();
    if (signedIn && !auth->isLoggedIn())
        QVERIFY(m_backend->signIn(u"walk@example.com"_s, u"walk-token"_s));
    if (!signedIn && auth->isLoggedIn())
        auth->logout();
    QTRY_COMPARE(auth->isLoggedIn(), signedIn);

    const QHash<QString, int> sections{
        { u"connection"_s, 0 }, { u"node picker"_s, 0 },    { u"store"_s, 1 },
        { u"checkout"_s, 1 },   { u"payment status"_s, 1 }, { u"tickets"_s, 2 },
        { u"new ticket"_s, 2 }, { u"conversation"_s, 2 },   { u"rewards"_s, 3 },
        { u"redemption"_s, 3 }, { u"language"_s, 4 },       { u"announcements"_s, 5 },
    };
    const QHash<QString, QString> accountPages{ { u"sign-in"_s, u"login"_s },
                                                { u"registration"_s, u"register"_s },
                                                { u"password reset"_s, u"reset"_s } };
    m_view->setProperty("authPage", accountPages.value(page));
    // The menu and the dialogs over the language page.
    m_view->setProperty("currentSection", sections.value(page, 4));
    settle();

    if (page == u"menu") {
        QMetaObject::invokeMethod(m_view, "showMenuPage");
        QTRY_COMPARE(find(u"menuOverlay"_s)->x(), 0.0);
    } else if (page == u"about") {
        QMetaObject::invokeMethod(m_view, "openAboutDialog");
        QTRY_VERIFY(m_view->findChild<QObject *>(u"aboutDialog"_s)->property("opened").toBool());
    } else if (page == u"message") {
        QMetaObject::invokeMethod(m_window, "showMessage", Q_ARG(QVariant, u"Title"_s),
                                  Q_ARG(QVariant, u"A message"_s));
        QTRY_VERIFY(
                m_window->findChild<QObject *>(u"messageDialog"_s)->property("opened").toBool());
    } else if (page == u"announcement") {
        const QVariantMap item{
            { u"id"_s, 1 },
            { u"title"_s, u"News"_s },
            { u"content"_s, u"<p>Body with <a href=\"https://x.example\">a link</a></p>"_s }
        };
        QMetaObject::invokeMethod(m_window, "showAnnouncementDialog", Q_ARG(QVariant, item));
        QTRY_VERIFY(m_window->findChild<QObject *>(u"announcementDialog"_s)
                            ->property("opened")
                            .toBool());
    } else if (page == u"close choice") {
        QMetaObject::invokeMethod(m_window, "openCloseChoiceOverlay");
        QTRY_VERIFY(m_window->findChild<QObject *>(u"closeChoiceOverlay"_s)
                            ->property("opened")
                            .toBool());
    } else if (page == u"checkout") {
        QTRY_VERIFY(find(u"planRow0"_s));
        QVERIFY(QMetaObject::invokeMethod(find(u"storePage"_s), "choosePlan", Q_ARG(int, 7),
                                          Q_ARG(int, 1)));
        QTRY_VERIFY(find(u"storePage"_s)
                            ->findChild<QObject *>(u"purchaseDrawer"_s)
                            ->property("opened")
                            .toBool());
    } else if (page == u"node picker") {
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = findShown(u"subscriptionCard"_s)) != nullptr);
        QVERIFY(QMetaObject::invokeMethod(
                find(u"subscriptionsPage"_s), "openNodePicker",
                Q_ARG(QString, card->property("subscriptionUrl").toString())));
        QTRY_VERIFY(findShown(u"nodePickerPage"_s)
                    && findShown(u"nodePickerPage"_s)->opacity() == 1.0);
    } else if (page == u"payment status") {
        QVERIFY(QMetaObject::invokeMethod(find(u"storePage"_s), "showPaymentOverlay",
                                          Q_ARG(QString, u"failed"_s), Q_ARG(QString, QString())));
    } else if (page == u"redemption") {
        QTRY_VERIFY(find(u"rewardPage"_s));
        QObject *drawer = find(u"rewardPage"_s)->findChild<QObject *>(u"redeemCheckoutDrawer"_s);
        QVERIFY(drawer);
        QMetaObject::invokeMethod(drawer, "open");
        QTRY_VERIFY(drawer->property("opened").toBool());
    } else if (page == u"new ticket" || page == u"conversation") {
        QTRY_VERIFY(find(u"ticketPage"_s));
        QQuickItem *ticketPage = find(u"ticketPage"_s);
        QObject *popup = popupOf(
                ticketPage, page == u"new ticket" ? "CreateTicketDialog" : "TicketDetailDrawer");
        QVERIFY(popup);
        if (page == u"new ticket")
            QMetaObject::invokeMethod(popup, "open");
        else
            QVERIFY(QMetaObject::invokeMethod(ticketPage, "openTicket", Q_ARG(int, 1)));
        QTRY_VERIFY(popup->property("opened").toBool());
    }
    settle();

    const QString where
            = u"%1, %2, %3"_s.arg(language, signedIn ? u"signed in"_s : u"signed out"_s, page);
    checkTree(where);
    checkScrollBars(where);
    checkNothingUnderTheTop(where);
    checkFocusedAlone(where);
    const QStringList modal{ u"menu"_s,         u"about"_s,          u"message"_s,
                             u"announcement"_s, u"close choice"_s,   u"checkout"_s,
                             u"redemption"_s,   u"payment status"_s, u"new ticket"_s,
                             u"conversation"_s };
    if (modal.contains(page))
        checkBehindLayer(where);
    // The picker covers the connection page; the header above it stays in use.
    if (page == u"node picker")
        checkBehindLayer(where, find(u"subscriptionsPage"_s));
    if (page == u"payment status")
        checkDialog(where, u"paymentOverlayLayer"_s, u"paymentOverlayTitle"_s);

    const QHash<QString, QStringList> texts{
        { u"about"_s, { u"nameText"_s, u"versionText"_s, u"copyrightText"_s } },
        { u"message"_s, { u"messageTitleText"_s, u"messageBodyText"_s } },
        { u"announcement"_s, { u"announcementTitleText"_s, u"announcementContent"_s } },
        { u"close choice"_s, { u"closeChoiceTitle"_s } },
        { u"store"_s, { u"planLabel"_s, u"planSubLabel"_s, u"planPrice"_s } },
        { u"checkout"_s,
          { u"drawerTitle"_s, u"drawerSubtitle"_s, u"totalLabel"_s, u"totalAmount"_s } },
        { u"payment status"_s, { u"paymentOverlayTitle"_s, u"paymentOverlayMessage"_s } },
        { u"rewards"_s,
          { u"inviteCodeText"_s, u"pointsBalanceText"_s, u"optionLabel"_s, u"optionCost"_s,
            u"inviteRewardsTitle"_s, u"inviteRewardsBody"_s, u"inviteRewardsExample"_s } },
        { u"redemption"_s,
          { u"drawerTitle"_s, u"pointsTitle"_s, u"pointsRemainingLabel"_s, u"pointsRemaining"_s } },
    };
    QStringList read = signedIn || page != u"rewards"_s ? texts.value(page) : QStringList();
    if (page == u"menu" && signedIn)
        read << u"emailText"_s << u"validityText"_s;
    checkTexts(where, read);
    if (page == u"tickets") {
        // The closed tab has no ticket: its empty line is read.
        const auto press = [this](const QString &name) {
            QQuickItem *tab = findShown(name);
            QVERIFY(tab);
            tab->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(m_window, Qt::Key_Space);
        };
        press(u"filterButton4"_s);
        QTRY_VERIFY(findShown(u"noTicketsText"_s));
        checkTexts(where, { u"noTicketsText"_s });
        press(u"filterButton-2"_s);
    }
    if (page == u"payment status")
        QMetaObject::invokeMethod(find(u"storePage"_s), "resetPaymentOverlay");
    if (page == u"node picker") {
        QMetaObject::invokeMethod(find(u"subscriptionsPage"_s), "closeNodePicker");
        QTRY_VERIFY(!findShown(u"nodePickerPage"_s));
    }
}

// The current section's menu row is selected, the current language's row and the appearance
// switch in dark mode are checked; the others are not.
void TestAccessibility::selectionsAreSaid_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("dark");
    QTest::addRow("English, rewards, light") << u"en"_s << 3 << false;
    QTest::addRow("Simplified Chinese, language, dark") << u"zh"_s << 4 << true;
    QTest::addRow("Traditional Chinese, connection, light") << u"zh-Hant"_s << 0 << false;
}

void TestAccessibility::selectionsAreSaid()
{
    QFETCH(QString, language);
    QFETCH(int, section);
    QFETCH(bool, dark);
    closePopups();
    setLanguage(language);
    QObject *theme = m_engine->singletonInstance<QObject *>("appclient", "Theme");
    QVERIFY(theme);
    theme->setProperty("darkMode", dark);
    m_view->setProperty("authPage", QString());
    m_view->setProperty("currentSection", 4);
    settle();
    m_view->setProperty("currentSection", section);
    QMetaObject::invokeMethod(m_view, "showMenuPage");
    QTRY_COMPARE(find(u"menuOverlay"_s)->x(), 0.0);
    QAccessible::setActive(true);

    const auto state = [this](const QString &name) {
        QQuickItem *item = find(name);
        QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return node ? node->state() : QAccessible::State();
    };
    const QStringList rows{ u"connectButton"_s, u"storeButton"_s,    u"ticketButton"_s,
                            u"rewardButton"_s,  u"languageButton"_s, u"announcementButton"_s };
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(bool(state(rows[i]).selected) == (i == section), qPrintable(rows[i]));
    QVERIFY(state(u"themeButton"_s).checkable);
    QCOMPARE(bool(state(u"themeButton"_s).checked), dark);
    for (const QString &code : { u"en"_s, u"zh"_s, u"zh-Hant"_s }) {
        const QString row = u"languageOption_"_s + code;
        QVERIFY2(bool(state(row).checked) == (code == language), qPrintable(row));
    }
    theme->setProperty("darkMode", false);
}

// Each dialog and sheet, opened by a key on its control (the start-up pop-up by the window),
// puts the focus on its first control and tells a screen reader; what lies behind it takes no
// focus.
void TestAccessibility::dialogsOpenOnTheirFirstControl_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("opener");
    QTest::addRow("about") << u"about"_s << 4 << u"versionTap"_s;
    QTest::addRow("checkout") << u"checkout"_s << 1 << u"planRow0"_s;
    QTest::addRow("redeem") << u"redeem"_s << 3 << u"redeemButton"_s;
    QTest::addRow("new ticket") << u"new ticket"_s << 2 << u"createTicketButton"_s;
    QTest::addRow("ticket") << u"ticket"_s << 2 << u"ticketRow0"_s;
    QTest::addRow("start-up pop-up") << u"announcement"_s << 4 << QString();
}

void TestAccessibility::dialogsOpenOnTheirFirstControl()
{
    QFETCH(QString, dialog);
    QFETCH(int, section);
    QFETCH(QString, opener);
    QVERIFY(showSignedIn(section));
    settle();
    if (dialog == u"about") {
        QMetaObject::invokeMethod(m_view, "showMenuPage");
        QTRY_COMPARE(find(u"menuOverlay"_s)->x(), 0.0);
    }
    m_focusIns.items.clear();
    if (opener.isEmpty()) {
        const QVariantMap item{ { u"id"_s, 1 },
                                { u"title"_s, u"News"_s },
                                { u"content"_s, u"<p>Body</p>"_s } };
        QMetaObject::invokeMethod(m_window, "showAnnouncementDialog", Q_ARG(QVariant, item));
    } else {
        QQuickItem *control = nullptr;
        QTRY_VERIFY((control = findShown(opener)) != nullptr && control->isEnabled());
        control->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasActiveFocus());
        // A deliberate press: past the echo of the press that just opened the menu.
        QTRY_VERIFY(!m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1)
                             ->holding());
        m_focusIns.items.clear();
        QTest::keyClick(m_window, Qt::Key_Space);
    }
    QTRY_VERIFY(openLayer() && openLayer() != find(u"menuOverlay"_s));
    settle();
    checkFocusOnControl(dialog);
    checkBehindLayer(dialog);
}

// Where the keyboard rests, by real keys and clicks, a reader hears exactly one focused node, the
// named control that has the keyboard: no scroll view, list or panel around it says it is focused
// too.
void TestAccessibility::oneFocusedControl_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addRow("the new-ticket form's subject")
            << 2 << u"createTicketButton"_s << u"subjectInput"_s << 0;
    QTest::addRow("the new-ticket form's text box")
            << 2 << u"createTicketButton"_s << u"contentInput"_s << int(Qt::Key_Tab);
    QTest::addRow("a ticket's reply box") << 2 << u"ticketRow0"_s << u"replyInput"_s << 0;
    QTest::addRow("the ticket list's row") << 2 << QString() << u"ticketRow0"_s << 0;
    QTest::addRow("the language page after a choice by a click")
            << 4 << QString() << u"languageOption_zh"_s << 0;
    QTest::addRow("the language page after a choice by Space")
            << 4 << QString() << u"languageOption_zh"_s << int(Qt::Key_Space);
    QTest::addRow("a card's route button") << 0 << QString() << u"nodeSelectorButton"_s << 0;
}

void TestAccessibility::oneFocusedControl()
{
    QFETCH(int, section);
    QFETCH(QString, opener);
    QFETCH(QString, control);
    QFETCH(int, key);
    QVERIFY(showSignedIn(section));
    settle();
    auto *guard = m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1);
    QQuickItem *item = nullptr;
    if (!opener.isEmpty()) {
        QTRY_VERIFY((item = findShown(opener)) != nullptr && item->isEnabled());
        item->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!guard->holding());
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY(openLayer() != nullptr);
        settle();
    }
    if (key == int(Qt::Key_Tab)) {
        QTRY_VERIFY(!guard->holding());
        QTest::keyClick(m_window, Qt::Key_Tab);
    }
    QTRY_VERIFY((item = findShown(control)) != nullptr && item->isEnabled());
    if (section == 4) {
        // A choice: the row clicked, or the keyboard on it and Space.
        if (key == int(Qt::Key_Space)) {
            item->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(m_window, Qt::Key_Space);
        } else {
            QTest::mouseClick(
                    m_window, Qt::LeftButton, {},
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        }
    } else if (key != int(Qt::Key_Tab)) {
        item->forceActiveFocus(Qt::TabFocusReason);
    }
    settle();
    QCOMPARE(m_window->activeFocusItem(), item);
    QAccessible::setActive(true);
    QVERIFY2(focusFault(m_window).isEmpty(), qPrintable(focusFault(m_window)));
}

// The keyboard focus goes from the control a person leaves straight to the next one, by real
// keys, as the menu opens and closes, as the node picker opens and closes, through a sign-in and
// from the checkout sheet's Pay button to the payment overlay's button:
// never through the window's root or a panel, and no panel says it is focused beside it.
void TestAccessibility::focusMovesStraight_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addRow("menu") << u"menu"_s;
    QTest::addRow("node picker") << u"node picker"_s;
    QTest::addRow("sign-in by Return in the password field") << u"sign-in"_s;
    QTest::addRow("sign-in by the Login button") << u"sign-in by button"_s;
    QTest::addRow("payment from the checkout sheet") << u"payment"_s;
}

void TestAccessibility::focusMovesStraight()
{
    QFETCH(QString, flow);
    closePopups();
    m_view->setProperty("showingMenu", false);
    setLanguage(u"en"_s);
    AuthHandler *auth = AuthHandler::getInstance();
    const bool signedIn = !flow.startsWith(u"sign-in"_s);
    if (signedIn && !auth->isLoggedIn())
        QVERIFY(m_backend->signIn(u"walk@example.com"_s, u"walk-token"_s));
    if (!signedIn && auth->isLoggedIn())
        auth->logout();
    QTRY_COMPARE(auth->isLoggedIn(), signedIn);
    m_view->setProperty("authPage", signedIn ? QString() : u"login"_s);
    m_view->setProperty("currentSection", flow == u"payment"_s ? 1 : 0);
    settle();
    QAccessible::setActive(true);

    // A deliberate press on a control that has the focus: past every guard's interval.
    const auto focusOn = [this](const QString &name) {
        QQuickItem *control = nullptr;
        QTRY_VERIFY((control = findShown(name)) != nullptr && control->isEnabled());
        control->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasActiveFocus());
    };
    const auto settled = [this] {
        return !m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1)
                        ->holding();
    };
    const auto focusedName = [this] {
        QQuickItem *item = m_window->activeFocusItem();
        return item ? item->objectName() : QString();
    };
    const auto type = [this](const QString &text) {
        for (const QChar ch : text)
            QTest::keyClick(m_window, ch.toLatin1());
    };

    std::unique_ptr<FocusPath> path;
    if (flow == u"menu"_s) {
        focusOn(u"menuButton"_s);
        QTRY_VERIFY(settled());
        path = std::make_unique<FocusPath>(m_window);
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_COMPARE(find(u"menuOverlay"_s)->x(), 0.0);
        QTRY_VERIFY(isInside(m_window->activeFocusItem(), find(u"menuOverlay"_s)));
        QTRY_VERIFY(settled());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(find(u"menuOverlay"_s)->x(), -find(u"menuOverlay"_s)->width());
        QTRY_COMPARE(focusedName(), u"menuButton"_s);
    } else if (flow == u"node picker"_s) {
        focusOn(u"nodeSelectorButton"_s);
        QTRY_VERIFY(settled());
        path = std::make_unique<FocusPath>(m_window);
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY(findShown(u"nodePickerPage"_s)
                    && findShown(u"nodePickerPage"_s)->opacity() == 1.0);
        QTRY_VERIFY(isInside(m_window->activeFocusItem(), findShown(u"nodePickerPage"_s)));
        QTRY_VERIFY(settled());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!findShown(u"nodePickerPage"_s));
        QTRY_COMPARE(focusedName(), u"nodeSelectorButton"_s);
    } else if (flow == u"payment"_s) {
        // An order whose checkout gives no page: the overlay ends on its OK button.
        FakeBackend &backend = m_backend->backend();
        backend.on("POST", u"/v1/public/order/pre"_s, json(R"({"msg":"success","data":{
            "price":3000,"amount":3000,"discount":0,"coupon_discount":0,"fee_amount":0}})"));
        backend.on("POST", u"/v1/public/order/purchase"_s,
                   json(R"({"msg":"success","data":{"order_no":"A1"}})"));
        backend.on("POST", u"/v1/public/portal/order/checkout"_s,
                   json(R"({"msg":"success","data":{"type":"stripe","checkout_url":""}})"));
        focusOn(u"planRow0"_s);
        QTRY_VERIFY(settled());
        QTest::keyClick(m_window, Qt::Key_Space);
        QObject *sheet = find(u"storePage"_s)->findChild<QObject *>(u"purchaseDrawer"_s);
        QTRY_VERIFY(sheet->property("opened").toBool());
        focusOn(u"paymentButton0"_s);
        QTest::keyClick(m_window, Qt::Key_Space);
        focusOn(u"submitButton"_s);
        QTRY_VERIFY(settled());
        path = std::make_unique<FocusPath>(m_window);
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(focusedName() == u"paymentOkButton"_s
                                         || focusedName() == u"paymentReturnButton"_s,
                                 10000);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        const QStringList faults = path->faults();
        const QStringList stops = path->stops();
        path.reset();
        QMetaObject::invokeMethod(find(u"storePage"_s), "resetPaymentOverlay");
        QTRY_VERIFY(!findShown(u"paymentOverlayLayer"_s));
        QVERIFY2(faults.isEmpty(),
                 qPrintable(flow + u": "_s + faults.join(u"\n    "_s) + u"\n  stops: "_s
                            + stops.join(u" -> "_s)));
        return;
    } else {
        m_backend->backend().on("POST", u"/v1/auth/login"_s,
                                json(R"({"msg":"success","data":{"token":"walk-token"}})"));
        focusOn(u"emailField"_s);
        QTRY_VERIFY(settled());
        path = std::make_unique<FocusPath>(m_window);
        type(u"walk@example.com"_s);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"passwordField"_s);
        type(u"secret"_s);
        if (flow == u"sign-in by button"_s) {
            for (int i = 0; i < 6 && focusedName() != u"loginButton"_s; ++i)
                QTest::keyClick(m_window, Qt::Key_Tab);
            QCOMPARE(focusedName(), u"loginButton"_s);
            QTest::keyClick(m_window, Qt::Key_Space);
        } else {
            QTest::keyClick(m_window, Qt::Key_Return);
        }
        QTRY_VERIFY_WITH_TIMEOUT(auth->isLoggedIn(), 10000);
        settle();
        // The connection page's first control has it, the one control a reader hears focused.
        QTRY_VERIFY(isInside(m_window->activeFocusItem(), find(u"subscriptionsPage"_s)));
        QTRY_VERIFY2(focusFault(m_window).isEmpty(),
                     qPrintable(u"signed in: "_s + focusFault(m_window)));
    }
    QVERIFY2(path->faults().isEmpty(),
             qPrintable(flow + u": "_s + path->faults().join(u"\n    "_s) + u"\n  stops: "_s
                        + path->stops().join(u" -> "_s)));
}

// Every layer closed in each of its ways (Escape, its own button by Return or a click, a click
// outside it, the program) gives the keyboard back to the control that had it when it opened,
// never to the page's first control or the window's root instead.
void TestAccessibility::keyboardBackOnClosing_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("button");
    struct Layer
    {
        const char *name;
        int section;
        const char *opener;
        // The layer's own closing button; none for a sheet.
        const char *button;
        bool escape;
        // A press outside it closes it.
        bool outside;
    };
    const QList<Layer> layers = {
        { "about", 4, "versionTap", "closeXButton", true, true },
        { "checkout", 1, "planRow0", "", true, true },
        { "redeem", 3, "redeemButton", "", true, true },
        { "new ticket", 2, "createTicketButton", "cancelButton", true, true },
        { "ticket", 2, "ticketRow0", "drawerBackButton", true, false },
        { "announcement", 5, "announcementRow0", "announcementCloseX", true, true },
        { "notice", 0, "nodeSelectorButton", "messageOkButton", true, true },
        { "close choice", 0, "nodeSelectorButton", "closeChoiceDismissButton", false, false },
        { "payment", 1, "planRow0", "paymentOkButton", false, false },
        { "menu", 0, "menuButton", "closeButton", true, false },
        { "node picker", 0, "nodeSelectorButton", "nodePickerBackButton", true, false },
    };
    for (const Layer &layer : layers) {
        QStringList ways{ u"program"_s };
        if (layer.escape)
            ways << u"Escape"_s;
        if (*layer.button)
            ways << u"its button by Return"_s << u"a click on its button"_s;
        if (layer.outside)
            ways << u"a click outside"_s;
        for (const QString &way : std::as_const(ways))
            QTest::addRow("%s, %s", layer.name, qPrintable(way))
                    << QString::fromLatin1(layer.name) << layer.section
                    << QString::fromLatin1(layer.opener) << way
                    << QString::fromLatin1(layer.button);
    }
}

void TestAccessibility::keyboardBackOnClosing()
{
    QFETCH(QString, layer);
    QFETCH(int, section);
    QFETCH(QString, opener);
    QFETCH(QString, way);
    QFETCH(QString, button);
    QVERIFY(showSignedIn(section));
    settle();
    if (layer == u"about"_s) {
        QMetaObject::invokeMethod(m_view, "showMenuPage");
        QTRY_COMPARE(find(u"menuOverlay"_s)->x(), 0.0);
    }
    QQuickItem *control = nullptr;
    QTRY_VERIFY((control = findShown(opener)) != nullptr && control->isEnabled());
    control->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control->hasActiveFocus());
    const auto settled = [this] {
        return !m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1)
                        ->holding();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);

    QQuickItem *menu = find(u"menuOverlay"_s);
    QObject *storePage = find(u"storePage"_s);
    if (layer == u"notice"_s) {
        QMetaObject::invokeMethod(m_window, "showMessage", Q_ARG(QVariant, u"Title"_s),
                                  Q_ARG(QVariant, u"A message"_s));
    } else if (layer == u"close choice"_s) {
        QMetaObject::invokeMethod(m_window, "openCloseChoiceOverlay");
    } else if (layer == u"payment"_s) {
        QVERIFY(storePage);
        QVERIFY(QMetaObject::invokeMethod(storePage, "showPaymentOverlay",
                                          Q_ARG(QString, u"failed"_s), Q_ARG(QString, QString())));
    } else {
        QTest::keyClick(m_window, Qt::Key_Space);
    }
    const auto opened = [&]() -> bool {
        if (layer == u"menu"_s)
            return m_view->property("showingMenu").toBool() && menu->x() == 0.0;
        if (layer == u"node picker"_s)
            return findShown(u"nodePickerPage"_s)
                    && findShown(u"nodePickerPage"_s)->opacity() == 1.0;
        QQuickItem *open = openLayer();
        return open && open != menu;
    };
    QTRY_VERIFY_WITH_TIMEOUT(opened(), 10000);
    settle();
    QQuickItem *picker = find(u"nodePickerPage"_s);
    QQuickItem *top = layer == u"menu"_s ? menu : layer == u"node picker"_s ? picker : openLayer();
    QTRY_VERIFY2(isInside(m_window->activeFocusItem(), top),
                 qPrintable(layer + u": the layer took no keyboard"_s));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
    // A reader hears one focused control as the layer opens.
    QAccessible::setActive(true);
    QTRY_VERIFY2(focusFault(m_window).isEmpty(),
                 qPrintable(layer + u" opened: "_s + focusFault(m_window)));

    if (way == u"Escape"_s) {
        QTest::keyClick(m_window, Qt::Key_Escape);
    } else if (way == u"its button by Return"_s) {
        QQuickItem *close = findShown(button);
        QVERIFY2(close && isInside(close, top), qPrintable(button + u" shows in the layer"_s));
        close->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
    } else if (way == u"a click on its button"_s) {
        QQuickItem *close = findShown(button);
        QVERIFY2(close && isInside(close, top), qPrintable(button + u" shows in the layer"_s));
        QTest::mouseClick(
                m_window, Qt::LeftButton, {},
                close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
    } else if (way == u"a click outside"_s) {
        // A corner of the window the layer leaves uncovered.
        const QRectF covered = top->mapRectToScene(top->boundingRect());
        const QList<QPoint> corners{ { 4, 4 },
                                     { m_window->width() - 4, 4 },
                                     { 4, m_window->height() - 4 },
                                     { m_window->width() - 4, m_window->height() - 4 } };
        const auto outside = std::find_if(corners.begin(), corners.end(),
                                          [&](QPoint at) { return !covered.contains(at); });
        QVERIFY2(outside != corners.end(), qPrintable(layer + u" covers the whole window"_s));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, *outside);
    } else if (layer == u"menu"_s) {
        QMetaObject::invokeMethod(m_view, "hideMenuPage");
    } else if (layer == u"node picker"_s) {
        QMetaObject::invokeMethod(picker, "close");
    } else if (layer == u"payment"_s) {
        QMetaObject::invokeMethod(storePage, "resetPaymentOverlay");
    } else if (layer == u"close choice"_s) {
        QMetaObject::invokeMethod(m_window, "dismissCloseChoiceOverlay");
    } else {
        closePopups();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!opened(), 10000);
    settle();
    QTRY_VERIFY2(m_window->activeFocusItem() == control,
                 qPrintable(layer + u" closed by "_s + way + u": the keyboard is on "_s
                            + (m_window->activeFocusItem() ? describe(m_window->activeFocusItem())
                                                           : u"nothing"_s)
                            + u", not on "_s + describe(control)));
    // It stays there once the window has settled.
    settle();
    QVERIFY2(m_window->activeFocusItem() == control,
             qPrintable(layer + u" closed by "_s + way + u": the keyboard moved on"_s));
    if (layer == u"about"_s)
        QMetaObject::invokeMethod(m_view, "hideMenuPage");
}

// A layer over another layer: only the one on top is offered to a screen reader and has the
// keyboard; once it closes, the one beneath has both again.
void TestAccessibility::layerOverLayer_data()
{
    QTest::addColumn<QString>("below");
    QTest::addColumn<QString>("above");
    QTest::addRow("close choice over the start-up announcement")
            << u"announcement"_s << u"close choice"_s;
    QTest::addRow("close choice over the payment overlay") << u"payment"_s << u"close choice"_s;
    QTest::addRow("close choice over a notice") << u"notice"_s << u"close choice"_s;
    QTest::addRow("close choice over the checkout sheet") << u"checkout"_s << u"close choice"_s;
    QTest::addRow("notice over the payment overlay") << u"payment"_s << u"notice"_s;
}

void TestAccessibility::layerOverLayer()
{
    QFETCH(QString, below);
    QFETCH(QString, above);
    QVERIFY(showSignedIn(below == u"payment"_s || below == u"checkout"_s ? 1 : 4));
    settle();

    const auto open = [this](const QString &layer) {
        if (layer == u"announcement"_s) {
            const QVariantMap item{ { u"id"_s, 1 },
                                    { u"title"_s, u"News"_s },
                                    { u"content"_s, u"<p>Body</p>"_s } };
            QMetaObject::invokeMethod(m_window, "showAnnouncementDialog", Q_ARG(QVariant, item));
            QTRY_VERIFY(m_window->findChild<QObject *>(u"announcementDialog"_s)
                                ->property("opened")
                                .toBool());
        } else if (layer == u"payment"_s) {
            QTRY_VERIFY(find(u"storePage"_s));
            QVERIFY(QMetaObject::invokeMethod(find(u"storePage"_s), "showPaymentOverlay",
                                              Q_ARG(QString, u"waiting"_s),
                                              Q_ARG(QString, QString())));
            QTRY_VERIFY(findShown(u"paymentOverlayLayer"_s));
        } else if (layer == u"checkout"_s) {
            QTRY_VERIFY(find(u"planRow0"_s));
            QVERIFY(QMetaObject::invokeMethod(find(u"storePage"_s), "choosePlan", Q_ARG(int, 7),
                                              Q_ARG(int, 1)));
            QTRY_VERIFY(find(u"storePage"_s)
                                ->findChild<QObject *>(u"purchaseDrawer"_s)
                                ->property("opened")
                                .toBool());
        } else if (layer == u"notice"_s) {
            QMetaObject::invokeMethod(m_window, "showMessage", Q_ARG(QVariant, u"Title"_s),
                                      Q_ARG(QVariant, u"A message"_s));
            QTRY_VERIFY(m_window->findChild<QObject *>(u"messageDialog"_s)
                                ->property("opened")
                                .toBool());
        } else {
            QMetaObject::invokeMethod(m_window, "openCloseChoiceOverlay");
            QTRY_VERIFY(m_window->findChild<QObject *>(u"closeChoiceOverlay"_s)
                                ->property("opened")
                                .toBool());
        }
    };
    // The keyboard is on a named control of the top layer.
    const auto focusOnTop = [this](const QString &where) {
        QQuickItem *top = topLayer(nullptr);
        QTRY_VERIFY2(
                isInside(m_window->activeFocusItem(), top) && m_window->activeFocusItem() != top,
                qPrintable(where + u": the focus is on "_s
                           + (m_window->activeFocusItem() ? describe(m_window->activeFocusItem())
                                                          : u"nothing"_s)));
    };

    open(below);
    settle();
    QQuickItem *belowLayer = topLayer(nullptr);
    QVERIFY(belowLayer);
    focusOnTop(below);
    if (QTest::currentTestFailed())
        return;
    open(above);
    settle();
    const QString where = above + u" over "_s + below;
    QVERIFY(topLayer(nullptr) != belowLayer);
    checkTree(where);
    checkNothingUnderTheTop(where);
    checkFocusedAlone(where);
    focusOnTop(where);
    if (QTest::currentTestFailed())
        return;

    if (above == u"close choice"_s)
        QMetaObject::invokeMethod(m_window, "dismissCloseChoiceOverlay");
    else
        QMetaObject::invokeMethod(m_window->findChild<QObject *>(u"messageDialog"_s), "close");
    QTRY_COMPARE(topLayer(nullptr), belowLayer);
    settle();
    checkNothingUnderTheTop(below + u" again"_s);
    checkFocusedAlone(below + u" again"_s);
    focusOnTop(below + u" again"_s);
    if (below == u"payment"_s)
        QMetaObject::invokeMethod(find(u"storePage"_s), "resetPaymentOverlay");
}

// With two subscriptions the cards' position marker shows beside them; under the open node
// picker it is out of the tree with the cards.
void TestAccessibility::pickerCoversTheCardMarker()
{
    QVERIFY(showSignedIn(0));
    FakeBackend &backend = m_backend->backend();
    QQuickItem *page = find(u"subscriptionsPage"_s);
    QVERIFY(page);
    const auto serve = [&](const char *list) {
        backend.on("GET", u"/v1/public/user/subscribe"_s, json(list));
        QMetaObject::invokeMethod(page, "manualRefreshSubscriptions");
    };
    // The walk's other rows list one subscription, whatever happens here.
    const auto oneAgain = qScopeGuard([&] {
        QMetaObject::invokeMethod(page, "closeNodePicker");
        serve(R"({"msg":"success","data":{"list":[
            {"id":1,"token":"walk-token","expire_time":4102444800,"subscribe_id":101,
             "subscribe":{"id":101,"name":"Plan"}}]}})");
        QTRY_VERIFY_WITH_TIMEOUT(!findShown(u"cardPositionMarker"_s), 10000);
    });
    serve(R"({"msg":"success","data":{"list":[
        {"id":1,"token":"walk-token","expire_time":4102444800,"subscribe_id":101,
         "subscribe":{"id":101,"name":"Plan"}},
        {"id":2,"token":"walk-token-2","expire_time":4102444800,"subscribe_id":102,
         "subscribe":{"id":102,"name":"Second plan"}}]}})");
    QTRY_VERIFY_WITH_TIMEOUT(findShown(u"cardPositionMarker"_s), 10000);
    settle();
    QQuickItem *card = findShown(u"subscriptionCard"_s);
    QVERIFY(card);
    QVERIFY(QMetaObject::invokeMethod(
            page, "openNodePicker", Q_ARG(QString, card->property("subscriptionUrl").toString())));
    QTRY_VERIFY(findShown(u"nodePickerPage"_s) && findShown(u"nodePickerPage"_s)->opacity() == 1.0);
    settle();
    checkNothingUnderTheTop(u"node picker over two cards"_s);
}

// However often a gate opens and closes, its item keeps the same connections: its node in the
// tree is made once, and the gate watches it once.
void TestAccessibility::gateKeepsNoConnections()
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

void TestAccessibility::versionGate_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : { u"en"_s, u"zh"_s, u"zh-Hant"_s })
        QTest::addRow("%s", qPrintable(language)) << language;
}

// Last: the gate, once shown, stays.
void TestAccessibility::versionGate()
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
void TestAccessibility::noticeOverTheGate()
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

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
