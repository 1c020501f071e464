import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// Return, Enter or Space held down on each kind of control of the window: the platform's 20
// repeats, sent as Windows sends them (presses flagged as repeats) and as X11 does (release and
// press pairs), act nowhere; the control acts once, as for one press.
TestCase {
    id: testCase
    name: "HeldKeys"
    width: 400
    height: 760
    visible: true
    when: windowShown

    // Each counts in acted what it does.
    Component {
        id: focusableButton
        FocusableButton {
            property int acted: 0
            text: "Go"
            onClicked: ++acted
        }
    }
    Component {
        id: primaryButton
        PrimaryButton {
            property int acted: 0
            text: "OK"
            onClicked: ++acted
        }
    }
    Component {
        id: keyButton
        KeyButton {
            property int acted: 0
            width: 100
            height: 40
            onClicked: ++acted
        }
    }
    Component {
        id: supportButton
        SupportButton {
            property int acted: 0
            text: "New ticket"
            width: 100
            height: 40
            onClicked: ++acted
        }
    }
    Component {
        id: closeChoiceOption
        CloseChoiceOption {
            property int acted: 0
            text: "Exit app"
            width: 200
            height: 40
            onClicked: ++acted
        }
    }
    Component {
        id: passwordField
        PasswordField {
            property int acted: 0
            key: "password"
            busy: false
            shown: false
            width: 300
            onShownToggled: {
                ++acted;
                shown = !shown;
            }
        }
    }
    Component {
        id: submittingField
        NamedField {
            property int acted: 0
            width: 300
            onAccepted: ++acted
        }
    }
    Component {
        id: aboutDialog
        AboutDialog {}
    }

    function init() {
        openedUrls.clear();
        Translations.currentLanguage = "en";
    }

    function test_heldKey_data() {
        const kinds = [["the window's button", focusableButton, ""], ["a dialog's button", primaryButton, ""], ["the connection page's button", keyButton, ""], ["a support page's control", supportButton, ""], ["a close choice's answer", closeChoiceOption, ""], ["the password's show toggle", passwordField, "toggle"], ["a field that submits", submittingField, ""]];
        const keys = [[Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"], [Qt.Key_Space, "Space"]];
        const rows = [];
        for (const kind of kinds) {
            for (const key of keys) {
                // Space types in a field.
                if (kind[1] === submittingField && key[0] === Qt.Key_Space)
                    continue;
                for (const pairs of [false, true])
                    rows.push({
                        tag: `${kind[0]}, ${key[1]}, ${pairs ? "release and press pairs" : "flagged presses"}`,
                        component: kind[1],
                        part: kind[2],
                        key: key[0],
                        pairs: pairs
                    });
            }
        }
        return rows;
    }

    function test_heldKey(data) {
        const control = createTemporaryObject(data.component, testCase);
        verify(control);
        const target = data.part === "" ? control : findChild(control, data.part);
        target.forceActiveFocus(Qt.TabFocusReason);
        verify(target.activeFocus, "the control has the keyboard");
        ClickGuards.waitFor(testCase);
        lateKeys.hold(target, data.key, 20, data.pairs);
        compare(control.acted, 1, "the held key acted once");
        // The next press acts again.
        ClickGuards.waitFor(testCase);
        lateKeys.hold(target, data.key, 0, data.pairs);
        compare(control.acted, 2, "the next press acted");
    }

    function test_heldKeyOnALink_data() {
        const rows = [];
        for (const key of [[Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"], [Qt.Key_Space, "Space"]]) {
            for (const pairs of [false, true])
                rows.push({
                    tag: `${key[1]}, ${pairs ? "release and press pairs" : "flagged presses"}`,
                    key: key[0],
                    pairs: pairs
                });
        }
        return rows;
    }

    // The About dialog's link rows: a held key opens the document once.
    function test_heldKeyOnALink(data) {
        verify(testBackend.passVersionCheck("https://example.com"));
        const dialog = createTemporaryObject(aboutDialog, testCase, {
            versionChecker: versionChecker
        });
        verify(dialog);
        dialog.open();
        tryCompare(dialog, "opened", true);
        const row = findChild(dialog.contentItem, "termsRow");
        row.forceActiveFocus(Qt.TabFocusReason);
        verify(row.activeFocus, "the link row has the keyboard");
        ClickGuards.waitFor(testCase);
        lateKeys.hold(row, data.key, 20, data.pairs);
        compare(openedUrls.urls, ["https://example.com/en/docs/terms-of-service"]);
    }
}
