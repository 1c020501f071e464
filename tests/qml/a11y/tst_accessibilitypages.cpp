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
    QTest::addRow("a plan row") << true << u"store"_s << u"planRow0"_s;
    QTest::addRow("a payment method row") << true << u"checkout"_s << u"paymentButton0"_s;
    QTest::addRow("an announcement row") << true << u"announcements"_s << u"announcementRow0"_s;
    QTest::addRow("a ticket row") << true << u"tickets"_s << u"ticketRow0"_s;
    QTest::addRow("the node picker's Auto row") << true << u"node picker"_s << u"autoRouteRow"_s;
    QTest::addRow("a node picker row") << true << u"node picker"_s << u"nodePickerRow"_s;
    QTest::addRow("an About link row") << false << u"about"_s << u"termsRow"_s;
    QTest::addRow("a close choice answer") << false << u"close choice"_s << u"exitAppOption"_s;
    QTest::addRow("the connection page's button")
            << false << u"connection"_s << u"emptyNodeSelectorButton"_s;
    QTest::addRow("a support page's button") << true << u"tickets"_s << u"createTicketButton"_s;
    QTest::addRow("a window's button") << false << u"message"_s << u"messageOkButton"_s;
}

// A reader's Press on a control that acts on Space or Return, rows included, acts once, as the
// key does: the control is clicked once.
void TestAccessibilityPages::readerPressActsOnce()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, page);
    QFETCH(QString, control);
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
    QVERIFY2(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
             qPrintable(describe(item) + u" offers no Press"_s));
    QSignalSpy clicks(item, SIGNAL(clicked()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), 1);
    settle();
    QCOMPARE(clicks.count(), 1);
    closePopups();
    leavePage(page);
}

QTEST_MAIN(TestAccessibilityPages)
#include "tst_accessibilitypages.moc"
