// Where the keyboard focus of the real window goes, from the first frame on and by real keys and
// clicks, as a screen reader hears it: one named control at each stop.
#include "accessibilityWalk.h"

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

class TestAccessibilityFocus : public AccessibilityWalk
{
    Q_OBJECT

private slots:
    // A start as slow as a busy machine's: the page host comes after the start-up overlay's own
    // waits are over.
    void initTestCase() { startWindow(true); }
    void cleanupTestCase() { endWindow(); }
    void focusAtStart();
    void startLandsOnPurpose();
    void oneFocusedControl_data();
    void oneFocusedControl();
    void focusMovesStraight_data();
    void focusMovesStraight();
};

// From the first frame on a reader hears nothing focused or one named control: never the
// start-up overlay, the window's root or a panel, however long the page host takes to be made;
// the keyboard ends on a control of the page.
void TestAccessibilityFocus::focusAtStart()
{
    QVERIFY(m_startPath);
    const std::unique_ptr<FocusPath> path = std::move(m_startPath);
    QVERIFY2(path->faults().isEmpty(),
             qPrintable(path->faults().join(u"\n    "_s) + u"\n  stops: "_s
                        + path->stops().join(u" -> "_s)));
    QVERIFY2(isInside(m_window->activeFocusItem(), m_view),
             qPrintable(u"stops: "_s + path->stops().join(u" -> "_s)));
}

// Started slowly again and again, the window lands the keyboard straight from the start-up overlay
// on the page's start control, the signed-out connection page's free-plan button, every time:
// never on the header's menu button, where the next key would open the menu.
void TestAccessibilityFocus::startLandsOnPurpose()
{
    constexpr int starts = 20;
    int landed = 0;
    QStringList misses;
    for (int start = 0; start < starts; ++start) {
        endWindow();
        startWindow(true);
        QVERIFY(m_startPath);
        settle();
        const std::unique_ptr<FocusPath> path = std::move(m_startPath);
        // The stops after the overlay's layer, which holds the keyboard until the page takes it.
        QStringList stops = path->stops();
        while (!stops.isEmpty() && stops.constFirst().contains(u"\"overlayLayer\""_s))
            stops.removeFirst();
        if (stops.size() == 1 && stops.constFirst().contains(u"\"freeTimeButton\""_s)
            && m_window->activeFocusItem()
            && m_window->activeFocusItem()->objectName() == u"freeTimeButton"_s)
            ++landed;
        else
            misses << u"start %1: "_s.arg(start + 1) + path->stops().join(u" -> "_s);
    }
    QVERIFY2(landed == starts,
             qPrintable(u"%1 of %2 starts landed on the free-plan button alone:\n    "_s.arg(landed)
                                .arg(starts)
                        + misses.join(u"\n    "_s)));
}

// Where the keyboard rests, by real keys and clicks, a reader hears exactly one focused node, the
// named control that has the keyboard: no scroll view, list or panel around it says it is focused
// too.
void TestAccessibilityFocus::oneFocusedControl_data()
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

void TestAccessibilityFocus::oneFocusedControl()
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
void TestAccessibilityFocus::focusMovesStraight_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addRow("menu") << u"menu"_s;
    QTest::addRow("node picker") << u"node picker"_s;
    QTest::addRow("sign-in by Return in the password field") << u"sign-in"_s;
    QTest::addRow("sign-in by the Login button") << u"sign-in by button"_s;
    QTest::addRow("payment from the checkout sheet") << u"payment"_s;
}

void TestAccessibilityFocus::focusMovesStraight()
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

QTEST_MAIN(TestAccessibilityFocus)
#include "tst_accessibilityfocus.moc"
