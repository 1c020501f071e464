import QtQuick
import QtTest
import QtCore
import appclient

// The language page: one row per language in its own name, the mark on the language in use, and
// a click that makes a language the stored choice.
TestCase {
    id: testCase
    name: "LanguagePage"
    width: 400
    height: 760
    // Shown, so clicks reach what the tests create in it.
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        LanguagePage {
            width: 376
            height: 600
        }
    }

    Settings {
        id: stored
        category: "Language"
        location: AppInfo.settingsFileUrl
    }

    function init() {
        Translations.currentLanguage = "en";
        Translations.hasLanguagePreference = false;
        Theme.darkMode = false;
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page);
        return page;
    }

    function row(page, code) {
        const found = findChild(page, "languageOption_" + code);
        verify(found, code);
        return found;
    }

    function part(item, name) {
        const found = findChild(item, name);
        verify(found, name);
        return found;
    }

    function storedValue(key) {
        stored.sync();
        return stored.value(key, "");
    }

    function test_rows_data() {
        return [
            {
                tag: "en",
                code: "en",
                title: "English"
            },
            {
                tag: "zh",
                code: "zh",
                title: "简体中文"
            },
            {
                tag: "zh-Hant",
                code: "zh-Hant",
                title: "繁體中文"
            },
        ];
    }

    // Every row shows its language's own name and no subtitle, whatever the display language.
    function test_rows(data) {
        const page = createPage();
        for (const language of ["en", "zh", "zh-Hant"]) {
            Translations.currentLanguage = language;
            const option = row(page, data.code);
            compare(part(option, "languageTitle").text, data.title);
            verify(!part(option, "languageSubtitle").visible);
            compare(part(option, "selectionMark").visible, language === data.code);
            compare(option.selected, language === data.code);
            compare(part(option, "languageTitle").color, language === data.code ? Theme.accentColor : Theme.textColor);
            compare(option.background.color, language === data.code ? Theme.activeBackgroundColor : Qt.color("transparent"));
        }
    }

    // The click rule: a click on the language in use stores it as the choice while there is none;
    // once stored, a click on it does nothing.
    function test_clickOnTheLanguageInUse() {
        const page = createPage();
        const english = row(page, "en");
        stored.setValue("languagePreferenceSaved", false);
        stored.setValue("language", "");
        mouseClick(english);
        verify(Translations.hasLanguagePreference);
        compare(Translations.currentLanguage, "en");
        compare(storedValue("language"), "en");
        compare(String(storedValue("languagePreferenceSaved")), "true");

        stored.setValue("language", "marker");
        stored.sync();
        mouseClick(english);
        compare(storedValue("language"), "marker", "a second click stores nothing");
    }

    function test_clickSwitchesAndStores() {
        const page = createPage();
        mouseClick(row(page, "zh"));
        compare(Translations.currentLanguage, "zh");
        verify(Translations.hasLanguagePreference);
        verify(row(page, "zh").selected);
        verify(!row(page, "en").selected);
        verify(part(row(page, "zh"), "selectionMark").visible);
        compare(part(row(page, "zh"), "languageTitle").font.weight, Theme.emphasisFontWeight);
        compare(storedValue("language"), "zh");
    }

    function test_hoverAndPress() {
        const page = createPage();
        const english = row(page, "en");
        const chinese = row(page, "zh");
        mouseMove(english);
        wait(20); // the hover changes nothing meanwhile
        compare(english.background.color, Theme.activeBackgroundColor);
        mouseMove(chinese);
        tryCompare(chinese.background, "color", Theme.hoverBackgroundColor);
        mouseMove(testCase, 390, 750);
        tryCompare(chinese.background, "color", Qt.color("transparent"));
        Theme.darkMode = true;
        compare(english.background.color, Qt.color("#2a394d"));
    }

    function test_sameWhetherActiveOrNot() {
        const page = createPage();
        page.active = true;
        mouseClick(row(page, "zh-Hant"));
        compare(Translations.currentLanguage, "zh-Hant");
        page.active = false;
        mouseClick(row(page, "en"));
        compare(Translations.currentLanguage, "en");
    }
}
