// The dialogs, sheets and overlays of the real window as a screen reader meets them: each opens on
// its first control, gives the keyboard back as it closes, and only the one on top is offered.
#include "accessibilityWalk.h"

using namespace Qt::StringLiterals;

// Brings one real window to a chosen page, puts the keyboard on a known control, opens a layer and
// checks where the focus went; two of the tests then close it by keys, clicks, an accessibility
// action or a call and look for the focus on the starting control. The window, the fake backend
// and the focus record are shared by all the tests, so each one first sets the page it needs and
// the last puts back the data it changed. Opening and closing are animated, so a step waits for
// the state it needs and calls settle() before it judges, and keys wait for the press guard to let
// go.
Q_IMPORT_QML_PLUGIN(appclientPlugin)

class TestAccessibilityLayers : public AccessibilityWalk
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
    void dialogsOpenOnTheirFirstControl_data();
    void dialogsOpenOnTheirFirstControl();
    void keyboardBackOnClosing_data();
    void keyboardBackOnClosing();
    void menuGivesThePageBack_data();
    void menuGivesThePageBack();
    void layerOverLayer_data();
    void layerOverLayer();
    void pickerCoversTheCardMarker();
};

// Each dialog and sheet, opened by a key on its control (the start-up pop-up by the window),
// puts the focus on its first control and tells a screen reader; what lies behind it takes no
// focus.
void TestAccessibilityLayers::dialogsOpenOnTheirFirstControl_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("opener");
    QTest::addRow("about") << u"about"_s << 4 << u"versionTap"_s;
    QTest::addRow("checkout") << u"checkout"_s << 1 << u"planRow0"_s;
    QTest::addRow("redeem") << u"redeem"_s << 3 << u"redeemButton"_s;
    QTest::addRow("new ticket") << u"new ticket"_s << 2 << u"createTicketButton"_s;
    QTest::addRow("ticket") << u"ticket"_s << 2 << u"ticketRow0"_s;
    // With no opener there is no control to press: the test body then asks the window for the
    // pop-up itself. Each value must have the type of its column, so this is an empty QString and
    // not a plain literal.
    QTest::addRow("start-up pop-up") << u"announcement"_s << 4 << QString();
}

// The data row's name picks the special steps, its section the page and its opener the control
// that gets Space. The checks come after settle(), so they judge the dialog at rest and not
// halfway through its opening.
void TestAccessibilityLayers::dialogsOpenOnTheirFirstControl()
{
    QFETCH(QString, dialog);
    QFETCH(int, section);
    QFETCH(QString, opener);
    QVERIFY(showSignedIn(section));
    settle();
    // This dialog's opener is pressed with the menu open, so the menu has to be fully slid in, its
    // x at 0, before the opener is looked up and given the focus.
    if (dialog == u"about") {
        QMetaObject::invokeMethod(m_view, "showMenuPage");
        QTRY_COMPARE(find(u"menuOverlay"_s)->x(), 0.0);
    }
    // Cleared here for the pop-up that the window opens, and once more below after the opener has
    // taken the focus. Without the second clearing the opener's own focus would be counted among
    // those of the dialog.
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
        // A key goes to whatever has the active focus, so Space must not be sent before the opener
        // really has it.
        QTRY_VERIFY(control->hasActiveFocus());
        // A deliberate press: past the echo of the press that just opened the menu.
        QTRY_VERIFY(!m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1)
                             ->holding());
        m_focusIns.items.clear();
        QTest::keyClick(m_window, Qt::Key_Space);
    }
    // The menu is itself a layer that openLayer() can return, and for the about dialog it is open
    // already. A test for any layer at all would pass at once, before the dialog had opened.
    QTRY_VERIFY(openLayer() && openLayer() != find(u"menuOverlay"_s));
    settle();
    checkFocusOnControl(dialog);
    checkBehindLayer(dialog);
}

// Every layer closed in each of its ways (Escape, its own button by Return or a click, a click
// outside it, the program) gives the keyboard back to the control that had it when it opened,
// never to the page's first control or the window's root instead.
void TestAccessibilityLayers::keyboardBackOnClosing_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("button");
    // One layer and the ways it can be closed. The name is also what keyboardBackOnClosing()
    // compares to choose its steps: a name without a branch there is opened by Space on its opener
    // and closed by closePopups().
    struct Layer
    {
        const char *name;
        int section;
        // The control that has the keyboard when the layer opens and must have it again
        // afterwards. For the notice, the close choice and the payment overlay it is only focused,
        // never pressed, as a call opens those.
        const char *opener;
        // The layer's own closing button; none for a sheet.
        const char *button;
        // Whether Escape closes the layer; where it is false no Escape row is made, and nothing
        // checks that the key is ignored.
        bool escape;
        // A press outside it closes it.
        bool outside;
    };
    // Each entry becomes several rows. The about dialog gives six: one by the program, one by
    // Escape, three by its button and one by a click outside. The checkout sheet has no button and
    // gives three, the payment overlay closes by neither Escape nor a click outside and gives
    // four.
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
        // Only the first character is read to see whether there is a button, so a layer without
        // one needs an empty string here, never a null pointer.
        if (*layer.button)
            ways << u"its button by Return"_s << u"a click on its button"_s
                 << u"a reader's Press on its button"_s;
        if (layer.outside)
            ways << u"a click outside"_s;
        for (const QString &way : std::as_const(ways))
            QTest::addRow("%s, %s", layer.name, qPrintable(way))
                    << QString::fromLatin1(layer.name) << layer.section
                    << QString::fromLatin1(layer.opener) << way
                    << QString::fromLatin1(layer.button);
    }
}

// Five stages in a fixed order: focus the opener, open the layer, see that the layer took the
// keyboard, close it in the row's way, and see the keyboard on the opener again. The QTRY checks
// keep trying while animations run; the last check is made once, so that a late move of the focus
// fails.
void TestAccessibilityLayers::keyboardBackOnClosing()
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
    // Kept to the end as the item the keyboard must come back to. It gets the focus even where a
    // call opens the layer, since otherwise there would be no known place to return to.
    QQuickItem *control = nullptr;
    QTRY_VERIFY((control = findShown(opener)) != nullptr && control->isEnabled());
    control->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control->hasActiveFocus());
    // Asked afresh at each try of a wait. While the guard holds, a press can be taken for an echo
    // of the one before, so both the opening key and the closing one wait for it to let go.
    const auto settled = [this] {
        return !m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1)
                        ->holding();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);

    QQuickItem *menu = find(u"menuOverlay"_s);
    // May be null on pages that have not made the store; only the payment row uses it, and that
    // branch checks it first.
    QObject *storePage = find(u"storePage"_s);
    if (layer == u"notice"_s) {
        QMetaObject::invokeMethod(m_window, "showMessage", Q_ARG(QVariant, u"Title"_s),
                                  Q_ARG(QVariant, u"A message"_s));
    } else if (layer == u"close choice"_s) {
        QMetaObject::invokeMethod(m_window, "openCloseChoiceOverlay");
    } else if (layer == u"payment"_s) {
        QVERIFY(storePage);
        // The button named in this row is later looked up in the overlay as it shows for "failed",
        // so any other state passed here would have to show that button too.
        QVERIFY(QMetaObject::invokeMethod(storePage, "showPaymentOverlay",
                                          Q_ARG(QString, u"failed"_s), Q_ARG(QString, QString())));
    } else {
        QTest::keyClick(m_window, Qt::Key_Space);
    }
    // Used both ways: true means fully open, and its negation is the wait for closing. For the
    // menu and the node picker the negation holds as soon as closing begins, when showingMenu
    // turns false or the opacity leaves 1, so settle() has to follow. For the rest the menu does
    // not count, because the about dialog leaves it open beneath.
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
    // Fixed while the layer is open and used three times after: the focus must lie inside it, its
    // closing button must belong to it, and a click outside must miss its rectangle.
    QQuickItem *top = layer == u"menu"_s ? menu : layer == u"node picker"_s ? picker : openLayer();
    QTRY_VERIFY2(isInside(m_window->activeFocusItem(), top),
                 qPrintable(layer + u": the layer took no keyboard"_s));
    // The Space that opened the layer may have set the guard holding again, so the first wait does
    // not cover the closing press.
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
    // A reader hears one focused control as the layer opens.
    QAccessible::setActive(true);
    QTRY_VERIFY2(focusFault(m_window).isEmpty(),
                 qPrintable(layer + u" opened: "_s + focusFault(m_window)));

    if (way == u"Escape"_s) {
        QTest::keyClick(m_window, Qt::Key_Escape);
    } else if (way == u"its button by Return"_s) {
        QQuickItem *close = findShown(button);
        // A control elsewhere in the window could have the same name; pressing that one would not
        // test this layer, so the button found has to lie within it.
        QVERIFY2(close && isInside(close, top), qPrintable(button + u" shows in the layer"_s));
        close->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
    } else if (way == u"a click on its button"_s) {
        QQuickItem *close = findShown(button);
        QVERIFY2(close && isInside(close, top), qPrintable(button + u" shows in the layer"_s));
        // The click needs window coordinates, so the button's centre is mapped from its own. A
        // button 40 wide and 24 high whose corner is at 300, 10 in the scene is clicked at 320,
        // 22.
        QTest::mouseClick(
                m_window, Qt::LeftButton, {},
                close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
    } else if (way == u"a reader's Press on its button"_s) {
        // Where the keyboard is: a reader acts on the control its own cursor is on.
        QQuickItem *close = findShown(button);
        QVERIFY2(close && isInside(close, top), qPrintable(button + u" shows in the layer"_s));
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(close);
        // doAction() reports no result, so an action the button does not offer would only show as
        // a layer that stays open. Asking for the action's name first makes the failure say what
        // is wrong.
        QVERIFY2(node && node->actionInterface()
                         && node->actionInterface()->actionNames().contains(
                                 QAccessibleActionInterface::pressAction()),
                 qPrintable(button + u" offers a reader Press"_s));
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (way == u"a click outside"_s) {
        // A corner of the window the layer leaves uncovered.
        const QRectF covered = top->mapRectToScene(top->boundingRect());
        const QList<QPoint> corners{ { 4, 4 },
                                     { m_window->width() - 4, 4 },
                                     { 4, m_window->height() - 4 },
                                     { m_window->width() - 4, m_window->height() - 4 } };
        // Takes the first corner the layer does not cover, in the order top left, top right,
        // bottom left, bottom right. In a window 400 by 700, a sheet filling the lower 400 leaves
        // 4, 4 free, and the click goes there.
        const auto outside = std::find_if(corners.begin(), corners.end(),
                                          [&](QPoint at) { return !covered.contains(at); });
        // Has to come before the click, because the iterator must not be read when no corner is
        // free.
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
        // The popups without a branch of their own end here: about, checkout, redeem, new ticket,
        // ticket, announcement and notice.
        closePopups();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!opened(), 10000);
    settle();
    // Tried repeatedly, because the focus may come back a little after the layer counts as closed.
    QTRY_VERIFY2(m_window->activeFocusItem() == control,
                 qPrintable(layer + u" closed by "_s + way + u": the keyboard is on "_s
                            + (m_window->activeFocusItem() ? describe(m_window->activeFocusItem())
                                                           : u"nothing"_s)
                            + u", not on "_s + describe(control)));
    // It stays there once the window has settled.
    settle();
    QVERIFY2(m_window->activeFocusItem() == control,
             qPrintable(layer + u" closed by "_s + way + u": the keyboard moved on"_s));
    // Closing the dialog leaves the menu that this row opened beneath it, so the menu is put away
    // separately.
    if (layer == u"about"_s)
        QMetaObject::invokeMethod(m_view, "hideMenuPage");
}

// The menu opened over a page control that the open menu disables (the signed-out page's free-plan
// button, a control of the page it covers) gives the keyboard back to it however the menu closes,
// never to the page's next control that happens to show first.
void TestAccessibilityLayers::menuGivesThePageBack_data()
{
    QTest::addColumn<QString>("way");
    // True presses the button as soon as it has the focus, while the menu may still be sliding in;
    // false waits until the menu is at rest.
    QTest::addColumn<bool>("pressedAtOnce");
    for (const QString &way : { u"a reader's Press on its button"_s, u"its button by Return"_s,
                                u"a click on its button"_s, u"Escape"_s }) {
        QTest::addRow("%s", qPrintable(way)) << way << false;
    }
    // A reader's Press is no gesture the press guard takes for an echo.
    QTest::addRow("a reader's Press as the menu opens")
            << u"a reader's Press on its button"_s << true;
}

// Needs the signed-out page, so it cannot use showSignedIn() and sets the state by hand: popups,
// menu and language first, then the account, and the page only once the sign-out has taken effect.
void TestAccessibilityLayers::menuGivesThePageBack()
{
    QFETCH(QString, way);
    QFETCH(bool, pressedAtOnce);
    closePopups();
    m_view->setProperty("showingMenu", false);
    setLanguage(u"en"_s);
    AuthHandler *auth = AuthHandler::getInstance();
    if (auth->isLoggedIn())
        auth->logout();
    QTRY_VERIFY(!auth->isLoggedIn());
    m_view->setProperty("authPage", QString());
    m_view->setProperty("currentSection", 0);
    settle();
    QQuickItem *control = nullptr;
    QTRY_VERIFY((control = findShown(u"freeTimeButton"_s)) != nullptr && control->isEnabled());
    // By keys, from the menu button on.
    QQuickItem *menuButton = findShown(u"menuButton"_s);
    QVERIFY(menuButton);
    menuButton->forceActiveFocus(Qt::TabFocusReason);
    // Stops as soon as the button has the focus, so if it is the third stop three Tabs are sent.
    // The limit of ten turns a broken tab order into a failure below instead of an endless loop.
    for (int tab = 0; tab < 10 && !control->hasActiveFocus(); ++tab)
        QTest::keyClick(m_window, Qt::Key_Tab);
    QVERIFY2(control->hasActiveFocus(), "Tab reaches the free-plan button");
    const auto settled = [this] {
        return !m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1)
                        ->holding();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);

    QQuickItem *menu = find(u"menuOverlay"_s);
    // Opened by a call, because pressing the menu button would first move the keyboard there, and
    // the free-plan button must be the one that loses it to the menu.
    QMetaObject::invokeMethod(m_view, "showMenuPage");
    QQuickItem *close = nullptr;
    // Return goes to whatever has the focus, so the close button must have it already. For the row
    // that presses at once this is the only wait before the press.
    QTRY_VERIFY((close = findShown(u"closeButton"_s)) != nullptr && isInside(close, menu)
                && close->hasActiveFocus());
    // A click is aimed at the position the button has at that moment, so a menu still sliding
    // would move the button away from under it.
    if (!pressedAtOnce) {
        QTRY_COMPARE(menu->x(), 0.0);
        settle();
    }
    QAccessible::setActive(true);
    if (way == u"a reader's Press on its button"_s) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(close);
        QVERIFY(node && node->actionInterface());
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (way == u"its button by Return"_s) {
        QTest::keyClick(m_window, Qt::Key_Return);
    } else if (way == u"a click on its button"_s) {
        QTest::mouseClick(
                m_window, Qt::LeftButton, {},
                close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
    } else {
        QTest::keyClick(m_window, Qt::Key_Escape);
    }
    // Two waits, as the property changes when closing starts and the menu hides only when it is
    // done. The focus check after them is made once, without further tries, so it has to come
    // after both and settle().
    QTRY_VERIFY2_WITH_TIMEOUT(!m_view->property("showingMenu").toBool(), "the menu closes", 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 10000);
    settle();
    QVERIFY2(m_window->activeFocusItem() == control,
             qPrintable(u"the menu closed by "_s + way + u": the keyboard is on "_s
                        + (m_window->activeFocusItem() ? describe(m_window->activeFocusItem())
                                                       : u"nothing"_s)
                        + u", not on "_s + describe(control)));
}

// A layer over another layer: only the one on top is offered to a screen reader and has the
// keyboard; once it closes, the one beneath has both again.
void TestAccessibilityLayers::layerOverLayer_data()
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

// Judges the same lower layer three times: alone, covered, and on top again. Its item is
// remembered, so the end proves that this very layer came back and not merely that some layer is
// open.
void TestAccessibilityLayers::layerOverLayer()
{
    QFETCH(QString, below);
    QFETCH(QString, above);
    // The payment overlay and the checkout sheet are opened through the store page, which section
    // 1 shows; the other layers belong to the window and open over section 4.
    QVERIFY(showSignedIn(below == u"payment"_s || below == u"checkout"_s ? 1 : 4));
    settle();

    // A failed check in here leaves only the lambda, not the test. Names without a branch open the
    // close choice.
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
    // The checks inside the lambdas cannot end the test themselves; without this the later steps
    // would run on a window in an unknown state and bury the first failure under others.
    if (QTest::currentTestFailed())
        return;
    open(above);
    settle();
    const QString where = above + u" over "_s + below;
    // Shows that a second layer really came on top; otherwise the checks that follow would judge
    // the lower one again and could pass.
    QVERIFY(topLayer(nullptr) != belowLayer);
    checkTree(where);
    checkNothingUnderTheTop(where);
    checkFocusedAlone(where);
    focusOnTop(where);
    if (QTest::currentTestFailed())
        return;

    // Closes the upper layer alone, by its own call, since the lower one has to stay open for the
    // checks that follow.
    if (above == u"close choice"_s)
        QMetaObject::invokeMethod(m_window, "dismissCloseChoiceOverlay");
    else
        QMetaObject::invokeMethod(m_window->findChild<QObject *>(u"messageDialog"_s), "close");
    QTRY_COMPARE(topLayer(nullptr), belowLayer);
    settle();
    checkNothingUnderTheTop(below + u" again"_s);
    checkFocusedAlone(below + u" again"_s);
    focusOnTop(below + u" again"_s);
    // The later tests use the same window, so the overlay is taken off the store page here.
    if (below == u"payment"_s)
        QMetaObject::invokeMethod(find(u"storePage"_s), "resetPaymentOverlay");
}

// With two subscriptions the cards' position marker shows beside them; under the open node
// picker it is out of the tree with the cards.
void TestAccessibilityLayers::pickerCoversTheCardMarker()
{
    QVERIFY(showSignedIn(0));
    FakeBackend &backend = m_backend->backend();
    QQuickItem *page = find(u"subscriptionsPage"_s);
    QVERIFY(page);
    // Replaces the backend's answer and asks the page to load again. It returns before the page
    // has taken in the new list, so each use is followed by a wait for the marker to show or to
    // go.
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
    // Gives the last check its point: with one subscription no marker shows, and there would be
    // nothing for the picker to cover.
    QTRY_VERIFY_WITH_TIMEOUT(findShown(u"cardPositionMarker"_s), 10000);
    settle();
    QQuickItem *card = findShown(u"subscriptionCard"_s);
    QVERIFY(card);
    // The page opens the picker for a subscription's URL, so the URL is read from a card on show
    // instead of being put together here.
    QVERIFY(QMetaObject::invokeMethod(
            page, "openNodePicker", Q_ARG(QString, card->property("subscriptionUrl").toString())));
    // Waits out the fade as well, since at a lower opacity the picker is still on its way in and
    // the tree may not be final.
    QTRY_VERIFY(findShown(u"nodePickerPage"_s) && findShown(u"nodePickerPage"_s)->opacity() == 1.0);
    settle();
    checkNothingUnderTheTop(u"node picker over two cards"_s);
}

// The test class is declared in this source file, so the moc output has to be included here too;
// without it the class's meta-object would be missing at link time. Qt Test runs the private slots
// in the order they are declared.
QTEST_MAIN(TestAccessibilityLayers)
#include "tst_accessibilitylayers.moc"
