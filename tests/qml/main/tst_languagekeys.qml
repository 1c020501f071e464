import QtQuick
import QtTest
import appclient

// The language page's options are a group of radio buttons: Up and Down move the keyboard
// from one to the next, with the focus in sight, and Space chooses.
TestCase {
    id: testCase
    name: "LanguageKeys"
    width: 400
    height: 760
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        LanguagePage {
            width: 376
            height: 600
        }
    }

    function init() {
        Translations.currentLanguage = "en";
        Translations.hasLanguagePreference = false;
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        Translations.hasLanguagePreference = false;
    }

    function option(page, code) {
        const found = findChild(page, "languageOption_" + code);
        verify(found, code);
        return found;
    }

    function test_arrowsMoveWithinTheGroup() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        const codes = [];
        for (let i = 0; i < Translations.supportedLanguages.length; ++i)
            codes.push(Translations.supportedLanguages[i].code);
        verify(codes.length >= 3);
        option(page, codes[0]).forceActiveFocus(Qt.TabFocusReason);
        for (let i = 1; i < codes.length; ++i) {
            keyClick(Qt.Key_Down);
            verify(option(page, codes[i]).activeFocus, "Down reached " + codes[i]);
            verify(findChild(option(page, codes[i]), "focusRing").visible, "its focus shows");
        }
        keyClick(Qt.Key_Down);
        verify(option(page, codes[codes.length - 1]).activeFocus, "the last option keeps the focus");
        keyClick(Qt.Key_Up);
        verify(option(page, codes[codes.length - 2]).activeFocus, "Up goes back");
        compare(Translations.currentLanguage, "en", "moving chooses nothing");
        keyClick(Qt.Key_Space);
        compare(Translations.currentLanguage, codes[codes.length - 2]);
    }
}
