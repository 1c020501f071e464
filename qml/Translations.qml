pragma Singleton
import QtQuick
import "TranslationData.js" as Data

QtObject {
    id: root

    // Language code in force: "en", "zh" or "zh-Hant".
    property string currentLanguage: "en"
    // True when the language was chosen explicitly (now or in a stored choice).
    property bool hasLanguagePreference: false
    property bool _languageInitialized: false

    // The "Language" group of the settings file, or with start() given no file of the theme's file
    // (the native store); read and written once start() has chosen.
    readonly property StoredSettings languageSettings: StoredSettings {
        category: "Language"
    }
    property bool _started: false

    // Where earlier versions kept the choice: read at start, never written.
    readonly property StoredSettings legacyLanguageSettings: StoredSettings {
        store: StoredSettings.Theme
        category: "Language"
    }

    readonly property var supportedLanguages: [
        {
            code: "en",
            badge: "EN",
            label: "English",
            nativeLabel: "English"
        },
        {
            code: "zh",
            badge: "简中",
            label: "简体中文",
            nativeLabel: "简体中文"
        },
        {
            code: "zh-Hant",
            badge: "繁中",
            label: "繁體中文",
            nativeLabel: "繁體中文"
        }
    ]

    readonly property var en: root.mapFromPairs(Data.en)
    readonly property var zh: root.mapFromPairs(Data.zh)
    readonly property var zhHant: root.mapFromPairs(Data.zhHant)
    readonly property var errorPhrases: root.mapFromPairs(Data.errorPhrases)

    // Called once at start with the settings file's URL (AppInfo.settingsFileUrl), whose
    // "Language" group keeps the choice, through the application's settings; an empty URL keeps
    // it in the native store. Reads the stored choice.
    function start(settingsFile: url): void {
        if (root._started)
            return;
        root._started = true;
        root.languageSettings.store = `${settingsFile}` === "" ? StoredSettings.Theme : StoredSettings.Settings;
        root.initializeLanguage();
    }

    onCurrentLanguageChanged: {
        if (root._languageInitialized && root.hasLanguagePreference)
            root.persistLanguagePreference(root.currentLanguage);
    }

    function initializeLanguage(): void {
        let savedLanguage = root.normalizeLanguageCode(root.languageSettings.value("language", ""));
        let savedPreference = root.boolSettingValue(root.languageSettings.value("languagePreferenceSaved", false));
        const legacyLanguage = root.normalizeLanguageCode(root.legacyLanguageSettings.value("language", ""));
        const legacyPreference = root.boolSettingValue(root.legacyLanguageSettings.value("languagePreferenceSaved", false));
        if (savedLanguage === "" && legacyLanguage !== "") {
            savedLanguage = legacyLanguage;
            savedPreference = legacyPreference;
        }
        // Earlier versions stored "en" as an unchosen default, so a bare "en" is no choice.
        root.hasLanguagePreference = savedLanguage !== "" && (savedPreference || savedLanguage !== "en");
        root.currentLanguage = root.hasLanguagePreference ? savedLanguage : root.systemLanguageCode();
        if (root.hasLanguagePreference)
            root.persistLanguagePreference(root.currentLanguage);
        root._languageInitialized = true;
    }

    function setLanguagePreference(code: var): void {
        const language = root.normalizeLanguageCode(code) || "en";
        root.hasLanguagePreference = true;
        root.currentLanguage = language;
        root.persistLanguagePreference(language);
    }

    function persistLanguagePreference(code: var): void {
        const language = root.normalizeLanguageCode(code) || "en";
        if (!root._started)
            return;
        root.languageSettings.setValue("language", language);
        root.languageSettings.setValue("languagePreferenceSaved", true);
        root.languageSettings.sync();
    }

    // One of the supported codes (as in supportedLanguages), else "".
    function normalizeLanguageCode(code: var): string {
        const text = code === undefined || code === null || code === false ? "" : `${code}`;
        return text === "en" || text === "zh" || text === "zh-Hant" ? text : "";
    }

    function boolSettingValue(value: var): bool {
        return value === true || value === "true" || value === 1 || value === "1";
    }

    function systemLanguageCode(): string {
        const locale = Qt.locale();
        const name = locale && locale.name ? String(locale.name) : "";
        const tag = name.replace("_", "-").toLowerCase();
        if (!tag.startsWith("zh"))
            return "en";
        return ["tw", "hk", "mo", "hant"].some(part => tag.includes(part)) ? "zh-Hant" : "zh";
    }

    function isChineseLanguage(code: var): bool {
        const language = code === undefined || code === null || code === "" ? root.currentLanguage : String(code);
        return language === "zh" || language.startsWith("zh-");
    }

    // The text under key in the current language, falling back as dictionariesFor lists.
    function t(key: string): string {
        const language = root.currentLanguage;
        if (language === "zh-Hant") {
            const text = root.ownText(root.zhHant, key);
            if (text !== "")
                return text;
        }
        if (language === "zh-Hant" || language === "zh") {
            const text = root.ownText(root.zh, key);
            if (text !== "")
                return text;
        }
        const text = root.ownText(root.en, key);
        return text !== "" ? text : key;
    }

    // The dictionaries that t tries for a language, in order.
    function dictionariesFor(language: string): var {
        if (language === "zh-Hant")
            return [root.zhHant, root.zh, root.en];
        if (language === "zh")
            return [root.zh, root.en];
        return [root.en];
    }

    // The first non-empty text that one of the dictionaries holds under key, else key itself.
    function firstText(dictionaries: var, key: string): string {
        for (const dictionary of dictionaries) {
            const text = root.ownText(dictionary, key);
            if (text !== "")
                return text;
        }
        return key;
    }

    function normalizedErrorPhrase(raw: var): string {
        // White space written out: QString-based trim() would also remove U+0085.
        const space = "[\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff]";
        const ends = new RegExp("^" + space + "+|" + space + "+$", "g");
        const runs = new RegExp(space + "+", "g");
        const endPunctuation = /[.!?;:\u3002\uff01\uff1f\uff1b\uff1a]$/;
        let text = String(raw).replace(ends, "").toLowerCase().replace(runs, " ");
        while (endPunctuation.test(text))
            text = text.slice(0, -1).replace(ends, "");
        return text;
    }

    function errorKey(raw: var): string {
        if (raw === undefined || raw === null || raw === "" || raw === 0 || raw === false)
            return "error_unknown";
        return root.ownText(root.errorPhrases, root.normalizedErrorPhrase(raw));
    }

    function translateError(raw: var): var {
        const key = root.errorKey(raw);
        return key !== "" ? root.t(key) : raw;
    }

    // The map's own non-empty text under key, else "": never a member inherited from Object.
    function ownText(map: var, key: string): string {
        if (!Object.prototype.hasOwnProperty.call(map, key))
            return "";
        const text = map[key];
        return typeof text === "string" ? text : "";
    }

    function mapFromPairs(pairs: var): var {
        const map = Object.create(null);
        for (const pair of pairs)
            map[pair[0]] = pair[1];
        return Object.freeze(map);
    }
}
