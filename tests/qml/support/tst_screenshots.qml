import QtQuick
import QtTest
import appclient

// Not part of the test run: saves pictures of the ticket and announcement pages for a person to
// look at (docs/screenshots/README.md has the command).
TestCase {
    id: testCase
    name: "SupportScreenshots"
    width: 400
    height: 760
    visible: true
    when: windowShown

    readonly property string listPath: "/v1/public/ticket/list"
    readonly property string detailPath: "/v1/public/ticket/detail"
    readonly property string announcementPath: "/v1/public/announcement/list"

    readonly property var samples: ({
            en: {
                tickets: ["Slow speeds at night", "Refund for a double payment", "Cannot sign in on a second computer", "Invoice for last month"],
                description: "Pages load slowly after 9 pm on every server I try.",
                staff: "Thanks for the report. Which server were you using, and since when?",
                user: "Tokyo 2, since Monday.",
                staff2: "We moved you to a less busy route. Please try again tonight.",
                subject: "Problem with payment",
                content: "I paid twice for the yearly plan.\nOrder numbers are in the receipt.",
                announcements: ["New servers in Osaka", "Maintenance on Sunday from 2 to 4 am", "Holiday offer: two months free with a yearly plan", "", "Privacy policy update"]
            },
            zh: {
                tickets: ["晚上速度很慢", "重复付款退款", "第二台电脑无法登录", "上个月的发票"],
                description: "每天晚上九点以后，所有节点打开网页都很慢。",
                staff: "感谢反馈。请问您使用的是哪个节点？从什么时候开始的？",
                user: "东京 2，从周一开始。",
                staff2: "已为您切换到较空闲的线路，请今晚再试一次。",
                subject: "付款问题",
                content: "年度套餐我付了两次款。\n订单号在收据里。",
                announcements: ["大阪新增节点", "周日凌晨 2 点至 4 点维护", "节日优惠：年付赠送两个月", "", "隐私政策更新"]
            }
        })

    Component {
        id: backdropComponent
        Rectangle {
            z: -1
            color: Theme.contentBackgroundColor
        }
    }

    Component {
        id: ticketPageComponent
        TicketPage {
            // As in the main view's content panel.
            x: 12
            y: 12
            width: testCase.width - 24
            height: testCase.height - 24
        }
    }

    Component {
        id: announcementPageComponent
        AnnouncementPage {
            x: 12
            y: 12
            width: testCase.width - 24
            height: testCase.height - 24
        }
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("shots@example.com", "shots-token"));
        testBackend.clear();
    }

    function cleanup() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
    }

    function test_pictures_data() {
        const rows = [];
        for (const dark of [false, true])
            for (const language of ["en", "zh"])
                rows.push({
                    tag: (dark ? "dark" : "light") + "-" + language,
                    dark: dark,
                    language: language
                });
        return rows;
    }

    function shoot(name, data) {
        wait(400); // transitions and the toolkit's popup animations
        waitForRendering(testCase);
        verify(screenshots.save(testCase, "support-" + name + "-" + data.tag));
    }

    function test_pictures(data) {
        verify(screenshots.enabled, "APPCLIENT_SCREENSHOT_DIR names the folder");
        Theme.darkMode = data.dark;
        Translations.currentLanguage = data.language;
        const text = samples[data.language];
        createTemporaryObject(backdropComponent, testCase, {
            width: testCase.width,
            height: testCase.height
        });

        const tickets = text.tickets.map((title, i) => ({
                    id: 120 + i,
                    title: title,
                    status: [1, 2, 1, 3][i]
                }));
        testBackend.reply("GET", listPath, {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: 4,
                list: tickets
            }
        });
        const page = createTemporaryObject(ticketPageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryCompare(page, "showingPageLoading", false);
        shoot("tickets", data);
        // The focus ring on the second row, reached by Tab.
        page.forceActiveFocus();
        for (let i = 0; i < 5; ++i)
            keyClick(Qt.Key_Tab);
        shoot("tickets-focus", data);

        const dialog = page.createTicketDialog;
        dialog.open();
        tryCompare(dialog, "opened", true);
        dialog.subjectInput.text = text.subject;
        dialog.contentInput.text = text.content;
        shoot("new-ticket", data);
        for (let i = 0; i < 4 && !dialog.okButton.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(dialog.okButton.activeFocus, "Tab reaches Submit");
        shoot("new-ticket-focus", data);
        dialog.reject();
        tryCompare(dialog, "visible", false);

        testBackend.reply("GET", detailPath, {
            msg: "success",
            data: {
                id: 120,
                title: text.tickets[0],
                description: text.description,
                status: 2,
                follow: [
                    {
                        id: 1,
                        ticket_id: 120,
                        from: "Admin",
                        type: 1,
                        content: text.staff
                    },
                    {
                        id: 2,
                        ticket_id: 120,
                        from: "User",
                        type: 1,
                        content: text.user
                    },
                    {
                        id: 3,
                        ticket_id: 120,
                        from: "Admin",
                        type: 1,
                        content: text.staff2
                    }
                ]
            }
        });
        mouseClick(page.ticketList.itemAtIndex(0));
        tryCompare(page.detailDrawer, "opened", true);
        shoot("conversation", data);
        const back = findChild(page.detailDrawer.contentItem, "drawerBackButton");
        for (let i = 0; i < 6 && !back.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(back.activeFocus, "Tab reaches the back button");
        shoot("conversation-focus", data);
        page.detailDrawer.close();
        tryCompare(page.detailDrawer, "visible", false);
        page.active = false;
        page.visible = false;

        const entries = text.announcements.map((title, i) => ({
                    id: 300 + i,
                    title: title,
                    content: "<p>" + title + "</p>",
                    show: true,
                    pinned: i === 0,
                    popup: false,
                    created_at: 1700000000 + i,
                    updated_at: 1700000000 + i
                }));
        testBackend.reply("GET", announcementPath, {
            msg: "success",
            data: {
                total: entries.length,
                announcements: entries
            }
        });
        const announcements = createTemporaryObject(announcementPageComponent, testCase, {
            auth: auth,
            announcement: announcement
        });
        announcements.active = true;
        tryCompare(announcements, "showingPageLoading", false);
        shoot("announcements", data);
        announcements.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        keyClick(Qt.Key_Tab);
        shoot("announcements-focus", data);
    }
}
