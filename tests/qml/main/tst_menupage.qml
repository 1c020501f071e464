import QtQuick
import QtTest
import appclient

// The side menu on its own: what each click reports, how each row looks signed in and out, the
// account summary, the theme switch and the version label.
TestCase {
    id: testCase
    name: "MenuPage"
    width: 400
    height: 760
    // Shown, so clicks reach what the tests create in it.
    visible: true
    when: windowShown

    property var emitted: []

    Component {
        id: menuComponent
        MenuPage {
            width: 376
            height: 736
            onSectionSelected: index => testCase.emitted.push("sectionSelected " + index)
            onThemeToggleRequested: testCase.emitted.push("themeToggleRequested")
            onLoginRequested: testCase.emitted.push("loginRequested")
            onLogoutRequested: testCase.emitted.push("logoutRequested")
            onCloseRequested: testCase.emitted.push("closeRequested")
            onAboutRequested: testCase.emitted.push("aboutRequested")
        }
    }

    function init() {
        emitted = [];
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
    }

    function createMenu(properties) {
        const menu = createTemporaryObject(menuComponent, testCase, Object.assign({
            subscribeHandler: subscribeHandler
        }, properties));
        verify(menu);
        return menu;
    }

    function child(item, name) {
        const found = findChild(item, name);
        verify(found, name);
        return found;
    }

    // Which signals one click emits, in order.
    function test_clicks_data() {
        const rows = [];
        for (const signedIn of [true, false]) {
            const state = signedIn ? "signed in" : "signed out";
            const section = (name, index, lockable) => ({
                        tag: state + ", " + name,
                        signedIn: signedIn,
                        element: name,
                        signals: lockable && !signedIn ? [] : ["sectionSelected " + index, "closeRequested"]
                    });
            rows.push({
                tag: state + ", close",
                signedIn: signedIn,
                element: "closeButton",
                signals: ["closeRequested"]
            });
            rows.push({
                tag: state + ", profile",
                signedIn: signedIn,
                element: "profileArea",
                signals: signedIn ? [] : ["loginRequested", "closeRequested"]
            });
            rows.push(section("connectButton", MainView.Connection, false));
            rows.push(section("storeButton", MainView.Store, true));
            rows.push(section("ticketButton", MainView.Tickets, true));
            rows.push(section("rewardButton", MainView.Rewards, false));
            rows.push(section("languageButton", MainView.Language, false));
            rows.push(section("announcementButton", MainView.Announcements, true));
            rows.push({
                tag: state + ", theme",
                signedIn: signedIn,
                element: "themeButton",
                signals: ["themeToggleRequested"]
            });
            rows.push({
                tag: state + ", bottom row",
                signedIn: signedIn,
                element: "logoutButton",
                signals: [signedIn ? "logoutRequested" : "loginRequested", "closeRequested"]
            });
            rows.push({
                tag: state + ", version",
                signedIn: signedIn,
                element: "versionTap",
                signals: ["aboutRequested"]
            });
        }
        // A section row reports also when its section is current.
        rows.push({
            tag: "current section",
            signedIn: true,
            current: MainView.Rewards,
            element: "rewardButton",
            signals: ["sectionSelected " + MainView.Rewards, "closeRequested"]
        });
        return rows;
    }

    function test_clicks(data) {
        const menu = createMenu({
            isLoggedIn: data.signedIn,
            userEmail: "a@example.com",
            currentSection: data.current || MainView.Connection
        });
        mouseClick(child(menu, data.element));
        compare(emitted, data.signals);
    }

    // How a row looks: active, inactive or locked, signed in and out.
    function test_rowStates_data() {
        const rows = [];
        const names = ["connectButton", "storeButton", "ticketButton", "rewardButton", "languageButton", "announcementButton"];
        for (const signedIn of [true, false]) {
            for (let current = MainView.Connection; current <= MainView.Announcements; ++current) {
                for (let index = MainView.Connection; index <= MainView.Announcements; ++index) {
                    const lockable = index === MainView.Store || index === MainView.Tickets || index === MainView.Announcements;
                    const locked = lockable && !signedIn;
                    rows.push({
                        tag: (signedIn ? "signed in" : "signed out") + ", section " + current + ", " + names[index],
                        signedIn: signedIn,
                        current: current,
                        row: names[index],
                        state: locked ? "locked" : current === index ? "active" : "inactive",
                        plainIcon: index === MainView.Language
                    });
                }
            }
        }
        return rows;
    }

    function test_rowStates(data) {
        const menu = createMenu({
            isLoggedIn: data.signedIn,
            currentSection: data.current
        });
        const row = child(menu, data.row);
        const title = child(row, "rowTitle");
        const icon = child(row, "rowIcon");
        const lock = findChild(row, "lockIcon");
        if (data.state === "locked") {
            verify(!row.enabled);
            verify(!row.hoverEnabled);
            compare(row.background.color, Qt.color("transparent"));
            compare(title.color, Theme.subtleTextColor);
            compare(icon.tint, Theme.iconDisabledColor);
            verify(lock && lock.visible);
            compare(lock.tint, Theme.iconDisabledColor);
            return;
        }
        verify(row.enabled);
        verify(!lock || !lock.visible);
        const active = data.state === "active";
        compare(row.background.color, active ? Theme.activeBackgroundColor : Qt.color("transparent"));
        compare(title.color, active ? Theme.accentColor : Theme.textColor);
        compare(title.font.weight, active ? Theme.emphasisFontWeight : Theme.bodyFontWeight);
        compare(icon.tint, active && !data.plainIcon ? Theme.accentColor : Theme.iconColor);
        if (!active) {
            mouseMove(row);
            tryCompare(row.background, "color", Theme.hoverBackgroundColor);
        } else {
            mouseMove(row);
            wait(20); // the hover changes nothing meanwhile
            compare(row.background.color, Theme.activeBackgroundColor);
        }
    }

    function test_profileBlock() {
        const menu = createMenu({
            isLoggedIn: false
        });
        verify(child(menu, "signInTitle").visible);
        compare(child(menu, "signInTitle").text, "Please log in");
        compare(child(menu, "signInHint").text, "Click to log in");
        verify(!child(menu, "emailText").visible);
        compare(child(child(menu, "logoutButton"), "rowTitle").text, "Click to log in");

        menu.isLoggedIn = true;
        // Outside text is shown as it is, never as markup.
        menu.userEmail = "<b>bold</b>@example.com";
        verify(child(menu, "emailText").visible);
        compare(child(menu, "emailText").textFormat, Text.PlainText);
        compare(child(menu, "emailText").text, "<b>bold</b>@example.com");
        verify(!child(menu, "signInTitle").visible);
        verify(!child(menu, "profileArea").enabled);
        // Signed in with no subscription.
        compare(child(menu, "validityText").text, "No valid subscription detected");
        compare(child(child(menu, "logoutButton"), "rowTitle").text, "Logout");
    }

    function test_themeSwitch() {
        const menu = createMenu({});
        const knob = child(menu, "themeSwitchKnob");
        const track = child(menu, "themeSwitchTrack");
        compare(knob.x, 3);
        compare(track.color, Qt.color("#dce4ef"));
        compare(child(child(menu, "themeButton"), "rowIcon").source, "qrc:/icons/sun.svg");
        Theme.darkMode = true;
        tryVerify(() => knob.x > 3, 20000, "the knob starts to slide");
        verify(knob.x < 21, "the knob slides: " + knob.x);
        tryCompare(knob, "x", 21);
        compare(track.color, Theme.accentColor);
        compare(child(child(menu, "themeButton"), "rowIcon").source, "qrc:/icons/moon.svg");
    }

    function test_versionLabel() {
        const menu = createMenu({});
        const label = child(menu, "versionLabel");
        compare(label.text, "v" + AppInfo.version);
        compare(label.color, Theme.mutedTextColor);
        mouseMove(label);
        tryCompare(label, "color", Theme.accentColor);
        Translations.currentLanguage = "zh";
        compare(label.text, "v" + AppInfo.version);
    }

    // In a short window the column scrolls; in a tall one the bottom group sits at the foot.
    function test_bottomGroupPlacement() {
        const menu = createMenu({});
        const flickable = child(menu, "menuFlickable");
        const label = child(menu, "versionLabel");
        const foot = label.mapToItem(menu, 0, label.height).y;
        verify(menu.height - foot <= 8, "the version label sits at the foot: " + foot);
        verify(flickable.contentHeight <= flickable.height);
        menu.height = 300;
        verify(flickable.contentHeight > 300, "the column keeps its height and scrolls");
    }
}
