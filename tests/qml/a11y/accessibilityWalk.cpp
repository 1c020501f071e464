// What the accessibility tests share.
#include "accessibilityWalk.h"

using namespace Qt::StringLiterals;

FakeBackend::Reply json(const char *text)
{
    return FakeBackend::Reply::json(QJsonDocument::fromJson(text).object());
}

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
        // A control that acts on a key (Space presses every button, row and link) offers a
        // reader the same action: a person who drives the window by a reader's actions, a voice
        // or a switch, presses it by Press.
        // Each action once: a reader shows every action listed.
        if (const QAccessibleActionInterface *actions = node->actionInterface()) {
            const qsizetype presses
                    = actions->actionNames().count(QAccessibleActionInterface::pressAction());
            if (presses > 1)
                m_gaps << u"Press listed "_s + QString::number(presses) + u" times: "_s
                                + describe(node->object()) + u" ("_s + nameOf(node) + u")"_s;
        }
        if (node->object()->inherits("QQuickAbstractButton") && !node->state().disabled) {
            const QAccessibleActionInterface *actions = node->actionInterface();
            if (!actions
                || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
                m_gaps << u"no Press: "_s + describe(node->object()) + u" ("_s + nameOf(node)
                                + u")"_s;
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

bool isInside(QQuickItem *item, QQuickItem *layer)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (at == layer)
            return true;
    }
    return false;
}

void collectFocused(QAccessibleInterface *node, QStringList &focused, int depth)
{
    if (!node || !node->isValid() || depth > 60 || node->state().invisible)
        return;
    if (node->state().focused && node->role() != QAccessible::Dialog)
        focused << describe(node->object()) + u" ("_s + nameOf(node) + u")"_s;
    for (int i = 0; i < node->childCount(); ++i)
        collectFocused(node->child(i), focused, depth + 1);
}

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

void FocusPath::stop()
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

void FocusPath::told(QObject *object)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(object);
    if (!node || !isControlRole(node->role()) || nameOf(node).isEmpty())
        m_faults << u"a reader is told the focus is on "_s + describe(object);
}

HeldIncubation::HeldIncubation()
{
    m_turns.setInterval(5);
    QObject::connect(&m_turns, &QTimer::timeout, this, [this] {
        incubateFor(10);
        if (incubatingObjectCount() == 0)
            m_turns.stop();
    });
}

void HeldIncubation::release()
{
    m_held = false;
    incubatingObjectCountChanged(incubatingObjectCount());
}

void HeldIncubation::incubatingObjectCountChanged(int count)
{
    if (!m_held && count > 0 && !m_turns.isActive())
        m_turns.start();
}

void AccessibilityWalk::startWindow(bool slowStart)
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
    if (slowStart) {
        m_incubation = std::make_unique<HeldIncubation>();
        m_engine->setIncubationController(m_incubation.get());
    }
    m_engine->setInitialProperties(ContextObjects::windowProperties(m_engine->rootContext()));
    m_engine->loadFromModule("appclient", "Main");
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY_WITH_TIMEOUT(VersionChecker::getInstance()->canUseApp(), 20000);
    if (slowStart) {
        // The version is checked, the sign-in read and the overlay's least time over, while the
        // page host is still being made; what those ends queue runs before it comes.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->property("startupLoadingDelayElapsed").toBool()
                                         && !AuthHandler::getInstance()->isInitializing(),
                                 20000);
        QVERIFY(!find(u"mainContent"_s));
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QVERIFY(!find(u"mainContent"_s));
        m_incubation->release();
    }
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

void AccessibilityWalk::endWindow()
{
    qApp->removeEventFilter(&m_focusIns);
    if (AuthHandler::getInstance()->isLoggedIn())
        AuthHandler::getInstance()->logout();
    m_engine.reset();
}

// An item by its name, among the window's objects or, for delegates, among its visual items.
QQuickItem *AccessibilityWalk::find(const QString &name) const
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
QQuickItem *AccessibilityWalk::findShown(const QString &name) const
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
QObject *AccessibilityWalk::popupOf(QQuickItem *host, const char *typeName) const
{
    const QList<QObject *> objects = host->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickPopup")
            && QByteArray(object->metaObject()->className()).startsWith(typeName))
            return object;
    }
    return nullptr;
}

void AccessibilityWalk::closePopups()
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
bool AccessibilityWalk::showSignedIn(int section)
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

void AccessibilityWalk::settle()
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
QQuickItem *AccessibilityWalk::openLayer() const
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
void AccessibilityWalk::checkBehindLayer(const QString &where, QQuickItem *covered)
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
QQuickItem *AccessibilityWalk::topLayer(QQuickItem **covered) const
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
void AccessibilityWalk::checkNothingUnderTheTop(const QString &where)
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
void AccessibilityWalk::checkFocusedAlone(const QString &where)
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
void AccessibilityWalk::checkFocusOnControl(const QString &where)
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
void AccessibilityWalk::checkDialog(const QString &where, const QString &name, const QString &title)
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

void AccessibilityWalk::setLanguage(const QString &code)
{
    QObject *translations = m_engine->singletonInstance<QObject *>("appclient", "Translations");
    QVERIFY(translations);
    translations->setProperty("currentLanguage", code);
    QCOMPARE(translations->property("currentLanguage").toString(), code);
}

// Shows page (a section, an account page, a layer) in language, signed in or out.
void AccessibilityWalk::showPage(const QString &language, bool signedIn, const QString &page)
{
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
                                                { u"code stage"_s, u"register"_s },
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
    } else if (page == u"code stage") {
        // The registration's code stage, its resend link ready to send again.
        m_backend->backend().on("POST", u"/v1/common/send_code"_s,
                                json(R"({"msg":"success","data":{"status":true}})"));
        AuthHandler::getInstance()->sendVerificationCode(u"walk@example.com"_s);
        QQuickItem *link = nullptr;
        QTRY_VERIFY((link = findShown(u"resendLink"_s)) != nullptr);
        QObject *view = link;
        while (view && !view->property("resendCooldownSeconds").isValid())
            view = view->parent();
        QVERIFY(view);
        view->setProperty("resendCooldown", 0);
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
}

// Closes what showPage opened that closing the popups leaves.
void AccessibilityWalk::leavePage(const QString &page)
{
    if (page == u"payment status")
        QMetaObject::invokeMethod(find(u"storePage"_s), "resetPaymentOverlay");
    if (page == u"node picker") {
        QMetaObject::invokeMethod(find(u"subscriptionsPage"_s), "closeNodePicker");
        QTRY_VERIFY(!findShown(u"nodePickerPage"_s));
    }
}

void AccessibilityWalk::checkTree(const QString &where)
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
void AccessibilityWalk::checkTexts(const QString &where, const QStringList &names)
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
void AccessibilityWalk::checkScrollBars(const QString &where)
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
