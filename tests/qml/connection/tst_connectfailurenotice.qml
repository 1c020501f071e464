import QtQuick
import QtTest
import appclient

// A connect that fails says why in a notice that shows the whole text and stays until the user
// dismisses it, by mouse or by keyboard: the real page, handlers and stand-in core.
ConnectionPageCase {
    id: testCase
    name: "ConnectFailureNotice"
    width: 360

    function test_failureStaysWholeUntilDismissed_data() {
        return [
            {
                tag: "control port taken, dismissed by a click",
                block: "port",
                key: false
            },
            {
                tag: "configuration not saved, dismissed by the keyboard",
                block: "config",
                key: true
            },
        ];
    }

    function test_failureStaysWholeUntilDismissed(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags]);
        if (data.block === "port")
            verify(testConnection.occupyControlPort(true));
        else
            testConnection.blockConfigFile(true);
        const flash = findChild(page, "claimFlash");
        flash.displayDuration = 200;
        clickItem(powerArea(0));
        tryVerify(() => flash.active && flash.y === 16);
        verify(!service.isConnected);
        const text = findChild(flash, "flashMessageText");
        verify(text.lineCount > 3, "a long text at this width: " + text.lineCount + " lines");
        verify(!text.truncated, "shown whole: " + flash.message);
        if (data.block === "port")
            verify(flash.message.includes("127.0.0.1:9090"), flash.message);
        else
            verify(flash.message.includes(testConnection.configFilePath()), flash.message);

        // Far past the short notices' stay, it is still there.
        wait(600);
        verify(flash.active);
        compare(flash.y, 16);

        const cross = findChild(flash, "flashDismissButton");
        verify(cross.visible);
        if (data.key) {
            cross.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
        } else {
            mouseClick(cross);
        }
        tryCompare(flash, "active", false);
        tryCompare(flash, "visible", false);
    }

    // The control port held by another user's copy of the client: this user cannot close it,
    // and the notice says whose it is instead of asking to close another running copy.
    function test_portOfAnotherUser() {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags]);
        if (!testConnection.occupyControlPortAsAnotherUser())
            skip("this process cannot act as another user");
        clickItem(powerArea(0));
        const flash = findChild(page, "claimFlash");
        tryVerify(() => flash.active);
        verify(!service.isConnected);
        compare(flash.message, "Another user of this computer (nobody) has a program on 127.0.0.1:9090, which the connection needs: most likely their own copy of this client. Connect again once they have disconnected or closed it.");
    }
}
