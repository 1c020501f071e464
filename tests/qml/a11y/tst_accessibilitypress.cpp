// A reader's Press and Toggle through the real accessibility interface of the real window against
// the fake backend: on every kind of control and row, each acts where a click would and nowhere
// else (disabled, beneath an open modal layer, in a layer that is closing).
#include "accessibilityWalk.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

class TestAccessibilityPress : public AccessibilityWalk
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
    void readerPressActsOnce_data();
    void readerPressActsOnce();
    void readerPressOnCancelWhileSending();
};

void TestAccessibilityPress::readerPressActsOnce_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("action");
    struct Kind
    {
        const char *what;
        bool signedIn;
        QString page;
        QString control;
        // In a layer that slides or fades away as it closes (a dialog hides at once; a page
        // never closes).
        bool inLayer;
        // A modal layer can open above it (nothing opens above the close choice).
        bool coverable;
    };
    const Kind kinds[]{
        { "a plan row", true, u"store"_s, u"planRow0"_s, false, true },
        { "a payment method row", true, u"checkout"_s, u"paymentButton0"_s, true, true },
        { "an announcement row", true, u"announcements"_s, u"announcementRow0"_s, false, true },
        { "a ticket row", true, u"tickets"_s, u"ticketRow0"_s, false, true },
        { "a ticket filter tab", true, u"tickets"_s, u"filterButton4"_s, false, true },
        { "the node picker's Auto row", true, u"node picker"_s, u"autoRouteRow"_s, true, true },
        { "a node picker row", true, u"node picker"_s, u"nodePickerRow"_s, true, true },
        { "an About link row", false, u"about"_s, u"termsRow"_s, false, true },
        { "a dialog's close button", false, u"about"_s, u"closeXButton"_s, false, true },
        { "a close choice answer", false, u"close choice"_s, u"exitAppOption"_s, false, false },
        { "a side menu row", false, u"menu"_s, u"languageButton"_s, true, true },
        { "the connection page's button", false, u"connection"_s, u"emptyNodeSelectorButton"_s,
          false, true },
        { "a support page's button", true, u"tickets"_s, u"createTicketButton"_s, false, true },
        { "a window's button", false, u"message"_s, u"messageOkButton"_s, false, true },
        { "an account link", false, u"sign-in"_s, u"forgotLink"_s, false, true },
        { "the code stage's resend link", false, u"code stage"_s, u"resendLink"_s, false, true },
    };
    for (const Kind &kind : kinds) {
        for (const QString &state :
             { u"enabled"_s, u"disabled"_s, u"beneath a modal layer"_s, u"closing"_s }) {
            if ((state == u"closing" && !kind.inLayer)
                || (state == u"beneath a modal layer" && !kind.coverable))
                continue;
            QTest::addRow("%s, %s", kind.what, qPrintable(state))
                    << kind.signedIn << kind.page << kind.control << state
                    << QAccessibleActionInterface::pressAction();
        }
    }
    // A reader's Toggle on a check box or radio button chooses as a click does: left to Qt, it
    // would set what the control shows by itself, whatever may act.
    const struct
    {
        const char *what;
        QString page;
        QString control;
    } checkables[]{
        { "a button that says it is a check box", u"sign-in"_s, u"passwordToggle"_s },
        { "a close choice answer", u"close choice"_s, u"exitAppOption"_s },
        { "the close choice's check box", u"close choice"_s, u"rememberCloseChoice"_s },
    };
    for (const auto &kind : checkables) {
        for (const QString &state : { u"enabled"_s, u"disabled"_s })
            QTest::addRow("%s, %s, Toggle", kind.what, qPrintable(state))
                    << false << kind.page << kind.control << state
                    << QAccessibleActionInterface::toggleAction();
    }
}

// A reader's Press (or Toggle), through the real accessibility interface, acts where a click
// would: once on a control that may act, rows included, and not at all on one that is disabled,
// beneath an open modal layer or in a layer that is closing.
void TestAccessibilityPress::readerPressActsOnce()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(QString, state);
    QFETCH(QString, action);
    showPage(u"en"_s, signedIn, page);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *item = nullptr;
    QTRY_VERIFY2((item = findShown(control)) != nullptr && item->isEnabled(),
                 qPrintable(control + u" shows"_s));
    QAccessible::setActive(true);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    QVERIFY(node);
    QAccessibleActionInterface *actions = node->actionInterface();
    QVERIFY2(
            actions && actions->actionNames().count(QAccessibleActionInterface::pressAction()) == 1,
            qPrintable(
                    describe(item) + u" lists Press "_s
                    + QString::number(actions ? actions->actionNames().count(
                                                        QAccessibleActionInterface::pressAction())
                                              : 0)
                    + u" times"_s));
    // What the control does: its clicked signal, the resend link its stage's request.
    QObject *acting = item;
    const char *signal = SIGNAL(clicked());
    if (control == u"resendLink") {
        while (acting && acting->metaObject()->indexOfSignal("resendRequested()") < 0)
            acting = acting->parent();
        QVERIFY(acting);
        signal = SIGNAL(resendRequested());
    }
    QSignalSpy acts(acting, signal);
    const bool checked = item->property("checked").toBool();

    QPointer<QQuickItem> disabled;
    const auto enableAgain = qScopeGuard([&disabled] {
        if (disabled)
            disabled->setEnabled(true);
    });
    if (state == u"disabled") {
        // Its holder, so that nothing bound to the control's own enabled is lost.
        disabled = item->parentItem();
        disabled->setEnabled(false);
        QVERIFY(!item->isEnabled());
    } else if (state == u"beneath a modal layer") {
        if (page == u"message") {
            QMetaObject::invokeMethod(m_window, "openCloseChoiceOverlay");
            QTRY_VERIFY(m_window->findChild<QObject *>(u"closeChoiceOverlay"_s)
                                ->property("opened")
                                .toBool());
        } else {
            QMetaObject::invokeMethod(m_window, "showMessage", Q_ARG(QVariant, u"Title"_s),
                                      Q_ARG(QVariant, u"Over it"_s));
            QTRY_VERIFY(m_window->findChild<QObject *>(u"messageDialog"_s)
                                ->property("opened")
                                .toBool());
        }
    } else if (state == u"closing") {
        if (page == u"node picker") {
            QMetaObject::invokeMethod(find(u"subscriptionsPage"_s), "closeNodePicker");
        } else if (page == u"menu") {
            QMetaObject::invokeMethod(m_view, "hideMenuPage");
        } else {
            const QList<QObject *> objects = m_window->findChildren<QObject *>();
            QObject *popup = nullptr;
            for (QObject *object : objects) {
                const auto *content = object->inherits("QQuickPopup")
                        ? object->property("contentItem").value<QQuickItem *>()
                        : nullptr;
                if (content && content->parentItem() && isInside(item, content->parentItem()))
                    popup = object;
            }
            QVERIFY2(popup, qPrintable(control + u" lies in a popup"_s));
            QMetaObject::invokeMethod(popup, "close");
        }
        // Still sliding or fading away: a person sees it go.
        QVERIFY2(item->isVisible() && item->window(), qPrintable(control + u" still shows"_s));
    }
    QVERIFY(actions->actionNames().contains(action));
    actions->doAction(action);
    const int expected = state == u"enabled" ? 1 : 0;
    QCOMPARE(acts.count(), expected);
    settle();
    QCOMPARE(acts.count(), expected);
    if (expected == 0)
        QCOMPARE(item->property("checked").toBool(), checked);
    // A check box the Toggle checked is unchecked again for the tests after.
    else if (action == QAccessibleActionInterface::toggleAction() && control != u"exitAppOption")
        QMetaObject::invokeMethod(item, "click");
    closePopups();
    leavePage(page);
    if (page == u"code stage")
        AuthHandler::getInstance()->resetRegistrationState();
}

// Cancel of the new-ticket dialog is disabled while the ticket is sent: a reader's Press on it
// then keeps the dialog and both texts, and so does the send's failure after it.
void TestAccessibilityPress::readerPressOnCancelWhileSending()
{
    showPage(u"en"_s, true, u"new ticket"_s);
    if (QTest::currentTestFailed())
        return;
    QObject *dialog = popupOf(find(u"ticketPage"_s), "CreateTicketDialog");
    QVERIFY(dialog);
    QQuickItem *title = findShown(u"subjectInput"_s);
    QQuickItem *description = findShown(u"contentInput"_s);
    QQuickItem *cancel = findShown(u"cancelButton"_s);
    QVERIFY(title && description && cancel);
    title->setProperty("text", u"Slow"_s);
    description->setProperty("text", u"Sent while a reader presses Cancel"_s);
    QAccessible::setActive(true);
    m_backend->hold(u"POST"_s, u"/v1/public/ticket/"_s);

    // The send waits for its reply; while it is held the reader presses Cancel, then the send
    // fails.
    bool pressed = false;
    bool keptWhileSending = false;
    QTimer whileHeld;
    whileHeld.setInterval(10);
    connect(&whileHeld, &QTimer::timeout, this, [&] {
        if (pressed || m_backend->heldCount() == 0)
            return;
        pressed = true;
        QVERIFY(dialog->property("submitting").toBool());
        QVERIFY(!cancel->isEnabled());
        QAccessible::queryAccessibleInterface(cancel)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
        keptWhileSending = dialog->property("opened").toBool()
                && title->property("text").toString() == u"Slow"_s
                && !description->property("text").toString().isEmpty();
        m_backend->release(QVariantMap{ { u"msg"_s, u"refused"_s } }, 500);
    });
    whileHeld.start();
    QMetaObject::invokeMethod(dialog, "submit");
    QTRY_VERIFY(pressed);
    whileHeld.stop();
    QVERIFY2(keptWhileSending, "Press on the disabled Cancel closed the dialog or emptied a text");
    QTRY_VERIFY(!dialog->property("submitting").toBool());
    settle();
    QCOMPARE(title->property("text").toString(), u"Slow"_s);
    QCOMPARE(description->property("text").toString(), u"Sent while a reader presses Cancel"_s);
    closePopups();
    QMetaObject::invokeMethod(dialog, "clearInputs");
}

QTEST_MAIN(TestAccessibilityPress)
#include "tst_accessibilitypress.moc"
