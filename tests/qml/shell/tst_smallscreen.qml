import QtQuick
import QtTest
import appclient

// Runs on an offscreen screen of 420 x 700: the window never opens taller than the screen, and
// never wider than it.
TestCase {
    id: testCase
    name: "SmallScreen"
    when: windowShown

    Component {
        id: mainComponent
        Main {
            authObject: auth
            serviceObject: service
            subscriptionObject: subscription
            subscribeHandlerObject: subscribeHandler
            storeObject: store
            ticketObject: ticket
            announcementObject: announcement
            versionCheckerObject: versionChecker
            trayHandlerObject: trayHandler
        }
    }

    function init() {
        wait(0); // lets the previous test's window go before the file is reset
        shellTest.clearIni();
    }

    function test_screen() {
        compare(Screen.width, 420, "the test runs on its small screen");
        compare(Screen.height, 700, "the test runs on its small screen");
    }

    function test_sizeFitsTheScreen_data() {
        return [
            {
                tag: "nothing stored",
                stored: 0,
                expected: 700,
                storedWidth: 0,
                expectedWidth: 400
            },
            {
                tag: "stored 650",
                stored: 650,
                expected: 650,
                storedWidth: 420,
                expectedWidth: 420
            },
            {
                tag: "stored 700",
                stored: 700,
                expected: 700,
                storedWidth: 360,
                expectedWidth: 360
            },
            {
                tag: "stored larger than the screen",
                stored: 760,
                expected: 700,
                storedWidth: 450,
                expectedWidth: 400
            },
        ];
    }

    function test_sizeFitsTheScreen(data) {
        shellTest.setIniValue("Window/width", data.storedWidth);
        shellTest.setIniValue("Window/height", data.stored);
        const main = createTemporaryObject(mainComponent, testCase);
        verify(main);
        // The page host is made after the first frame.
        tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
        compare(main.maximumHeight, 700);
        compare(main.minimumHeight, 560);
        compare(main.maximumWidth, 420);
        compare(main.minimumWidth, 360);
        compare(main.width, data.expectedWidth);
        compare(main.height, data.expected);
        tryCompare(main.contentItem, "width", data.expectedWidth);
        tryCompare(main.contentItem, "height", data.expected);
    }
}
