// Every page, drawer and dialog of the real window against the fake backend, signed out and signed
// in, in each language: any control a person can use is in the accessibility tree with a role and
// a name, and what is chosen is said.
#include "accessibilityWalk.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

// Drives one real window through its pages and asks the accessibility tree what a reader would be
// told. The window is made once in initTestCase and shared by every data row, so each test puts it
// into the wanted language and page itself and tidies up after its checks. One test opens a page,
// lets it settle and runs the inherited checks on the tree, the layers and the texts. The other
// opens the menu for a given section, language and theme and compares accessible state flags with
// those choices.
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
};

// Three languages times 11 signed-out and 14 signed-in pages give 75 rows. A page name is a key:
// showPage and leavePage take it, and the test compares it with its own lists, so a new page must
// be spelled alike in all of them.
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
    // A failed check inside showPage returns only from showPage, so the test has to stop here
    // itself or it would go on to examine the wrong page.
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

    // Items whose text must be readable, by page. A page without an entry, such as tickets, gets
    // an empty list from value().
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
    // Signed out, rewards expects none of its listed texts; signed in it expects all seven. Other
    // pages take their entry either way.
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
        // Moves off the closed tab again, since the window and its chosen filter live on into
        // later rows.
        press(u"filterButton-2"_s);
    }
    leavePage(page);
}

// The current section's menu row is selected, the current language's row and the appearance
// switch in dark mode are checked; the others are not.
void TestAccessibilityPages::selectionsAreSaid_data()
{
    // The section is an index into the rows list of the test: 3 is rewardButton, 4 languageButton
    // and 0 connectButton.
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
    // The language page is shown and settled before the wanted section is set: the rewards row
    // goes 4, then 3, while in the language row the second assignment changes nothing.
    m_view->setProperty("currentSection", 4);
    settle();
    m_view->setProperty("currentSection", section);
    QMetaObject::invokeMethod(m_view, "showMenuPage");
    // Waits until the menu has slid fully in before any state is read.
    QTRY_COMPARE(find(u"menuOverlay"_s)->x(), 0.0);
    QAccessible::setActive(true);

    // A missing item or interface yields a default State with every flag clear, so a check that
    // expects a flag then fails instead of following a null pointer. It uses find, as the language
    // rows are also asked about while another section is current.
    const auto state = [this](const QString &name) {
        QQuickItem *item = find(name);
        QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return node ? node->state() : QAccessible::State();
    };
    const QStringList rows{ u"connectButton"_s, u"storeButton"_s,    u"ticketButton"_s,
                            u"rewardButton"_s,  u"languageButton"_s, u"announcementButton"_s };
    // Compares every row, so a second selected row fails just as an unselected current one does.
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(bool(state(rows[i]).selected) == (i == section), qPrintable(rows[i]));
    QVERIFY(state(u"themeButton"_s).checkable);
    // The flag is a bit-field; the cast gives QCOMPARE two values of the same type.
    QCOMPARE(bool(state(u"themeButton"_s).checked), dark);
    for (const QString &code : { u"en"_s, u"zh"_s, u"zh-Hant"_s }) {
        // Builds the item's name from the code, for example languageOption_zh-Hant; only the row
        // whose code equals the language set above may be checked.
        const QString row = u"languageOption_"_s + code;
        QVERIFY2(bool(state(row).checked) == (code == language), qPrintable(row));
    }
    // The Theme singleton belongs to the engine and outlives this row, so dark mode is not left
    // on.
    theme->setProperty("darkMode", false);
}

// The class is declared in this .cpp, so its moc output has to be included here, after the class,
// for the slots to be found and run.
QTEST_MAIN(TestAccessibilityPages)
#include "tst_accessibilitypages.moc"
