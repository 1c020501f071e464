// Every page, drawer and dialog of the real window against the fake backend, signed out and signed
// in, in each language: any control a person can use is in the accessibility tree with a role and
// a name, and what is chosen is said.
#include "accessibilityWalk.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

class TestAccessibilityPages : public AccessibilityWalk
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
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void selectionsAreSaid_data();
    void selectionsAreSaid();
    void readerPressActsOnce_data();
    void readerPressActsOnce();
    void readerPressOnCancelWhileSending();
    void readerToggleActsAsClick_data();
    void readerToggleActsAsClick();

private:
    void showPage(const QString &language, bool signedIn, const QString &page);
    void leavePage(const QString &page);
};

void TestAccessibilityPages::everyControlIsNamed_data()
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

void TestAccessibilityPages::everyControlIsNamed()
{
    QFETCH(QString, language);
    QFETCH(bool, signedIn);
    QFETCH(QString, page);

    showPage(language, signedIn, page);
    if (QTest::currentTestFailed())
        return;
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
    leavePage(page);
}

// The current section's menu row is selected, the current language's row and the appearance
// switch in dark mode are checked; the others are not.
void TestAccessibilityPages::selectionsAreSaid_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("dark");
    QTest::addRow("English, rewards, light") << u"en"_s << 3 << false;
    QTest::addRow("Simplified Chinese, language, dark") << u"zh"_s << 4 << true;
    QTest::addRow("Traditional Chinese, connection, light") << u"zh-Hant"_s << 0 << false;
}

void TestAccessibilityPages::selectionsAreSaid()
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

// Shows page (a section, an account page, a layer) in language, signed in or out.
void TestAccessibilityPages::showPage(const QString &language, bool signedIn, const QString &page)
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
void TestAccessibilityPages::leavePage(const QString &page)
{
    if (page == u"payment status")
        QMetaObject::invokeMethod(find(u"storePage"_s), "resetPaymentOverlay");
    if (page == u"node picker") {
        QMetaObject::invokeMethod(find(u"subscriptionsPage"_s), "closeNodePicker");
        QTRY_VERIFY(!findShown(u"nodePickerPage"_s));
    }
}

void TestAccessibilityPages::readerPressActsOnce_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("state");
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
                    << kind.signedIn << kind.page << kind.control << state;
        }
    }
}

// A reader's Press, through the real accessibility interface, acts where a click would: once on
// a control that may act, rows included, and not at all on one that is disabled, beneath an open
// modal layer or in a layer that is closing.
void TestAccessibilityPages::readerPressActsOnce()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(QString, state);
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
    actions->doAction(QAccessibleActionInterface::pressAction());
    const int expected = state == u"enabled" ? 1 : 0;
    QCOMPARE(acts.count(), expected);
    settle();
    QCOMPARE(acts.count(), expected);
    closePopups();
    leavePage(page);
    if (page == u"code stage")
        AuthHandler::getInstance()->resetRegistrationState();
}

// Cancel of the new-ticket dialog is disabled while the ticket is sent: a reader's Press on it
// then keeps the dialog and both texts, and so does the send's failure after it.
void TestAccessibilityPages::readerPressOnCancelWhileSending()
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

void TestAccessibilityPages::readerToggleActsAsClick_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("enabled");
    const struct
    {
        const char *what;
        QString page;
        QString control;
    } kinds[]{
        { "a button that says it is a check box", u"sign-in"_s, u"passwordToggle"_s },
        { "a close choice answer", u"close choice"_s, u"exitAppOption"_s },
        { "the close choice's check box", u"close choice"_s, u"rememberCloseChoice"_s },
    };
    for (const auto &kind : kinds) {
        QTest::addRow("%s, enabled", kind.what) << false << kind.page << kind.control << true;
        QTest::addRow("%s, disabled", kind.what) << false << kind.page << kind.control << false;
    }
}

// A reader's Toggle on a check box or radio button acts as a click does, where a click would:
// never does it set what the control shows by itself.
void TestAccessibilityPages::readerToggleActsAsClick()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(bool, enabled);
    showPage(u"en"_s, signedIn, page);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *item = nullptr;
    QTRY_VERIFY2((item = findShown(control)) != nullptr && item->isEnabled(),
                 qPrintable(control + u" shows"_s));
    QAccessible::setActive(true);
    QAccessibleActionInterface *actions
            = QAccessible::queryAccessibleInterface(item)->actionInterface();
    QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    QPointer<QQuickItem> holder = item->parentItem();
    const auto enableAgain = qScopeGuard([holder] {
        if (holder)
            holder->setEnabled(true);
    });
    if (!enabled)
        holder->setEnabled(false);
    const bool checked = item->property("checked").toBool();
    QSignalSpy clicks(item, SIGNAL(clicked()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    QCOMPARE(clicks.count(), enabled ? 1 : 0);
    if (!enabled)
        QCOMPARE(item->property("checked").toBool(), checked);
    // A check box the Toggle checked is unchecked again for the tests after.
    if (enabled && control != u"exitAppOption")
        QMetaObject::invokeMethod(item, "click");
    closePopups();
    leavePage(page);
}

QTEST_MAIN(TestAccessibilityPages)
#include "tst_accessibilitypages.moc"
