import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "FlashMessage"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        Item {
            property alias flash: flash
            property alias clicks: clickCatcher.clicks
            width: 600
            height: 400

            MouseArea {
                id: clickCatcher
                property int clicks: 0
                anchors.fill: parent
                onClicked: clicks += 1
            }

            FlashMessage {
                id: flash
                anchors.horizontalCenter: parent.horizontalCenter
                z: 80
            }
        }
    }

    function cleanup() {
        Theme.darkMode = false;
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        return page;
    }

    function part(page, name) {
        const found = findChild(page.flash, name);
        verify(found, name);
        return found;
    }

    function test_hiddenAtRest() {
        const page = createPage();
        verify(!page.flash.active);
        verify(!page.flash.visible);
        verify(page.flash.y < 0);
    }

    function test_width_data() {
        return [
            {
                tag: "narrow parent",
                parentWidth: 300,
                width: 268
            },
            {
                tag: "exactly 472",
                parentWidth: 472,
                width: 440
            },
            {
                tag: "wide parent",
                parentWidth: 900,
                width: 440
            },
        ];
    }

    function test_width(data) {
        const page = createPage();
        page.width = data.parentWidth;
        compare(page.flash.width, data.width);
    }

    function test_looks_data() {
        return [
            {
                tag: "success",
                success: true,
                dark: false,
                background: "#eaf7ee",
                border: "#bee0c8",
                icon: "check"
            },
            {
                tag: "failure",
                success: false,
                dark: false,
                background: "#fdecec",
                border: "#f1b8b8",
                icon: "close"
            },
            {
                tag: "success dark",
                success: true,
                dark: true,
                background: "#15301f",
                border: "#3b6f4d",
                icon: "check"
            },
            {
                tag: "failure dark",
                success: false,
                dark: true,
                background: "#351b1f",
                border: "#7a3a43",
                icon: "close"
            },
        ];
    }

    function test_looks(data) {
        const page = createPage();
        if (data.success)
            page.flash.showSuccess("Done", "");
        else
            page.flash.showError("Failed", "");
        Theme.darkMode = data.dark;
        const card = part(page, "flashCard");
        verify(Qt.colorEqual(card.color, data.background));
        verify(Qt.colorEqual(card.border.color, data.border));
        verify(Qt.colorEqual(part(page, "flashBadge").color, data.success ? Theme.successColor : Theme.dangerColor));
        const icon = part(page, "flashIcon");
        compare(icon.source.toString(), "qrc:/icons/" + data.icon + ".svg");
        verify(Qt.colorEqual(icon.tint, data.dark ? "#0b1322" : "#ffffff"));
    }

    function test_emptyTexts_data() {
        return [
            {
                tag: "empty",
                title: "",
                message: ""
            },
            {
                tag: "null",
                title: null,
                message: null
            },
            {
                tag: "missing",
                title: undefined,
                message: undefined
            },
        ];
    }

    function test_emptyTexts(data) {
        const page = createPage();
        page.flash.showError(data.title, data.message);
        verify(page.flash.active);
        verify(!page.flash.success);
        compare(page.flash.title, "");
        compare(page.flash.message, "");
        verify(!part(page, "flashMessageText").visible);
        tryCompare(page.flash, "y", 16);
        verify(page.flash.visible);
    }

    function test_longTextsAreElided() {
        const page = createPage();
        page.width = 300;
        const words = "A notice with a great many words that cannot fit on the few lines it may use. ";
        page.flash.showSuccess(words.repeat(4), words.repeat(6));
        const title = part(page, "flashTitle");
        const message = part(page, "flashMessageText");
        tryVerify(() => title.truncated && message.truncated);
        compare(title.lineCount, 2);
        compare(message.lineCount, 3);
        compare(title.textFormat, Text.PlainText);
        compare(message.textFormat, Text.PlainText);
        compare(page.flash.height, part(page, "flashCard").implicitHeight);
    }

    function test_hidesByItself() {
        const page = createPage();
        page.flash.displayDuration = 200;
        // Seen as it happens: on a loaded machine the short stay can fall between two looks.
        let shown = false;
        const watch = () => {
            shown = shown || page.flash.y === 16;
        };
        page.flash.yChanged.connect(watch);
        page.flash.showSuccess("Saved", "Details");
        tryVerify(() => shown, 20000, "the notice slid fully in");
        page.flash.yChanged.disconnect(watch);
        tryCompare(page.flash, "active", false, 20000);
        tryCompare(page.flash, "visible", false);
        verify(page.flash.y < 0);
    }

    // Judged by the order of timers, not by the clock: the second call comes 400 ms into a count
    // of 600, and a 300 ms mark set at that call passes while the notice still shows. Had the
    // count gone on, it would end at 600 ms, before the mark at 700 ms at the earliest.
    function test_latestCallRestartsTheCount() {
        const page = createPage();
        page.flash.displayDuration = 600;
        const secondCall = Qt.createQmlObject("import QtQuick; Timer { interval: 400 }", testCase);
        const mark = Qt.createQmlObject("import QtQuick; Timer { interval: 300 }", testCase);
        let activeAtMark = null;
        secondCall.triggered.connect(() => {
            page.flash.showSuccess("Second", "");
            mark.start();
        });
        mark.triggered.connect(() => {
            activeAtMark = page.flash.active;
        });
        page.flash.showError("First", "");
        secondCall.start();
        tryVerify(() => activeAtMark !== null, 20000, "the mark after the second call passed");
        verify(page.flash.success, "the new look applies at once");
        compare(page.flash.title, "Second");
        verify(activeAtMark, "stays for the duration after the latest call");
        tryCompare(page.flash, "active", false, 20000);
        secondCall.destroy();
        mark.destroy();
    }

    function test_showDuringSlideOutReverses() {
        const page = createPage();
        page.flash.displayDuration = 100;
        page.flash.showSuccess("One", "");
        tryCompare(page.flash, "active", false, 20000);
        page.flash.displayDuration = 2800;
        page.flash.showError("Two", "");
        tryCompare(page.flash, "y", 16);
        compare(page.flash.opacity, 1);
    }

    function test_neverTakesClicks() {
        const page = createPage();
        page.flash.showSuccess("Shown", "");
        tryCompare(page.flash, "y", 16);
        mouseClick(page.flash, page.flash.width / 2, page.flash.height / 2);
        compare(page.clicks, 1);
    }
}
