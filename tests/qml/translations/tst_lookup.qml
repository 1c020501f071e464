import QtQuick
import QtCore
import QtTest
import appclient

TestCase {
    id: testCase
    name: "Lookup"

    // The INI file that AppInfo names, read through a store of its own.
    Settings {
        id: iniFile
        category: "Language"
        location: AppInfo.settingsFileUrl
    }

    Text {
        id: boundLabel
        text: Translations.t("logout")
    }

    SignalSpy {
        id: languageSpy
        target: Translations
        signalName: "currentLanguageChanged"
    }

    function init() {
        Translations.setLanguagePreference("en");
        languageSpy.clear();
    }

    function test_fallback_data() {
        return [
            {
                tag: "own text",
                dictionaries: [
                    {
                        a: "A1"
                    },
                    {
                        a: "A2"
                    }
                ],
                key: "a",
                text: "A1"
            },
            {
                tag: "missing in first",
                dictionaries: [
                    {},
                    {
                        a: "A2"
                    }
                ],
                key: "a",
                text: "A2"
            },
            {
                tag: "empty counts as missing",
                dictionaries: [
                    {
                        a: ""
                    },
                    {
                        a: "A2"
                    }
                ],
                key: "a",
                text: "A2"
            },
            {
                tag: "non-text counts as missing",
                dictionaries: [
                    {
                        a: 5
                    },
                    {
                        a: null
                    },
                    {
                        a: "A3"
                    }
                ],
                key: "a",
                text: "A3"
            },
            {
                tag: "last of three",
                dictionaries: [
                    {},
                    {},
                    {
                        a: "A3"
                    }
                ],
                key: "a",
                text: "A3"
            },
            {
                tag: "none holds it",
                dictionaries: [
                    {
                        b: "B"
                    },
                    {}
                ],
                key: "a",
                text: "a"
            },
            {
                tag: "all empty",
                dictionaries: [
                    {
                        a: ""
                    },
                    {
                        a: ""
                    }
                ],
                key: "a",
                text: "a"
            },
            {
                tag: "empty key",
                dictionaries: [
                    {
                        a: "A"
                    }
                ],
                key: "",
                text: ""
            },
            {
                tag: "key is not trimmed",
                dictionaries: [
                    {
                        a: "A"
                    }
                ],
                key: " a ",
                text: " a "
            },
            {
                tag: "key keeps its case",
                dictionaries: [
                    {
                        a: "A"
                    }
                ],
                key: "A",
                text: "A"
            },
            {
                tag: "constructor",
                dictionaries: [
                    {
                        a: "A"
                    }
                ],
                key: "constructor",
                text: "constructor"
            },
            {
                tag: "__proto__",
                dictionaries: [
                    {
                        a: "A"
                    }
                ],
                key: "__proto__",
                text: "__proto__"
            },
            {
                tag: "toString",
                dictionaries: [
                    {
                        a: "A"
                    }
                ],
                key: "toString",
                text: "toString"
            }
        ];
    }

    function test_fallback(data) {
        compare(Translations.firstText(data.dictionaries, data.key), data.text);
    }

    function test_chainPerLanguage_data() {
        return [
            {
                tag: "zh-Hant",
                language: "zh-Hant",
                chain: ["zhHant", "zh", "en"]
            },
            {
                tag: "zh",
                language: "zh",
                chain: ["zh", "en"]
            },
            {
                tag: "en",
                language: "en",
                chain: ["en"]
            },
            {
                tag: "fr",
                language: "fr",
                chain: ["en"]
            },
            {
                tag: "empty",
                language: "",
                chain: ["en"]
            },
            {
                tag: "ZH",
                language: "ZH",
                chain: ["en"]
            },
            {
                tag: "zh_TW",
                language: "zh_TW",
                chain: ["en"]
            },
            {
                tag: "zh-hant",
                language: "zh-hant",
                chain: ["en"]
            }
        ];
    }

    function test_chainPerLanguage(data) {
        const chain = Translations.dictionariesFor(data.language);
        compare(chain.length, data.chain.length);
        for (let i = 0; i < chain.length; ++i)
            verify(chain[i] === Translations[data.chain[i]], "position " + i + " is not " + data.chain[i]);
    }

    function test_t_data() {
        return [
            {
                tag: "en",
                language: "en",
                key: "tickets",
                text: "Support"
            },
            {
                tag: "zh",
                language: "zh",
                key: "tickets",
                text: "客服"
            },
            {
                tag: "zh-Hant",
                language: "zh-Hant",
                key: "ticket_content",
                text: "內容"
            },
            {
                tag: "zh own text",
                language: "zh",
                key: "ticket_content",
                text: "内容"
            },
            {
                tag: "zh-Hant same as zh",
                language: "zh-Hant",
                key: "resetting_password",
                text: "重置中..."
            },
            {
                tag: "unknown key en",
                language: "en",
                key: "no_such_key",
                text: "no_such_key"
            },
            {
                tag: "unknown key zh",
                language: "zh",
                key: "no_such_key",
                text: "no_such_key"
            },
            {
                tag: "unknown key zh-Hant",
                language: "zh-Hant",
                key: "no_such_key",
                text: "no_such_key"
            },
            {
                tag: "empty key",
                language: "zh-Hant",
                key: "",
                text: ""
            },
            {
                tag: "upper-case key",
                language: "en",
                key: "LOGOUT",
                text: "LOGOUT"
            },
            {
                tag: "spaced key",
                language: "en",
                key: " logout ",
                text: " logout "
            },
            {
                tag: "constructor",
                language: "zh-Hant",
                key: "constructor",
                text: "constructor"
            },
            {
                tag: "__proto__",
                language: "zh",
                key: "__proto__",
                text: "__proto__"
            },
            {
                tag: "hasOwnProperty",
                language: "en",
                key: "hasOwnProperty",
                text: "hasOwnProperty"
            }
        ];
    }

    function test_t(data) {
        Translations.setLanguagePreference(data.language);
        compare(Translations.t(data.key), data.text);
    }

    function test_placeholders_data() {
        return [
            {
                tag: "resend en",
                language: "en",
                key: "resend_in",
                args: [60],
                shown: "Resend in 60s"
            },
            {
                tag: "resend zh",
                language: "zh",
                key: "resend_in",
                args: [60],
                shown: "60 秒后重发"
            },
            {
                tag: "length en",
                language: "en",
                key: "password_requirement_length",
                args: [8, 64],
                shown: "8 to 64 characters"
            },
            {
                tag: "length zh-Hant",
                language: "zh-Hant",
                key: "password_requirement_length",
                args: [8, 64],
                shown: "8 到 64 個字元"
            },
            {
                tag: "wait en",
                language: "en",
                key: "free_plan_claim_wait_hours",
                args: [2, 5],
                shown: "You can claim again in 2h 5m."
            },
            {
                tag: "wait zh",
                language: "zh",
                key: "free_plan_claim_wait_hours",
                args: [2, 5],
                shown: "距离下次领取还有 2 小时 5 分钟。"
            },
            {
                tag: "copyright",
                language: "zh-Hant",
                key: "copyright_template",
                args: [2026, "Dravelmont VPN"],
                shown: "© 2026 Dravelmont VPN"
            },
            {
                tag: "percent stays",
                language: "en",
                key: "invite_rewards_body",
                args: [],
                shown: "When a friend signs up and subscribes with your invite code, you earn 15% of their spend as points that can be redeemed for plan time directly on this page."
            }
        ];
    }

    function test_placeholders(data) {
        Translations.setLanguagePreference(data.language);
        let text = Translations.t(data.key);
        for (const arg of data.args)
            text = text.arg(arg);
        compare(text, data.shown);
    }

    function test_languageChangeRedrawsBoundTexts() {
        const stored = Translations.t("logout");
        compare(boundLabel.text, "Logout");
        Translations.setLanguagePreference("zh-Hant");
        compare(languageSpy.count, 1);
        compare(boundLabel.text, "登出");
        compare(stored, "Logout");
        Translations.setLanguagePreference("zh");
        compare(boundLabel.text, "退出");
    }

    function test_setLanguagePreference_data() {
        return [
            {
                tag: "zh",
                code: "zh",
                language: "zh"
            },
            {
                tag: "zh-Hant",
                code: "zh-Hant",
                language: "zh-Hant"
            },
            {
                tag: "en",
                code: "en",
                language: "en"
            },
            {
                tag: "fr",
                code: "fr",
                language: "en"
            },
            {
                tag: "empty",
                code: "",
                language: "en"
            },
            {
                tag: "missing",
                code: undefined,
                language: "en"
            },
            {
                tag: "upper-case ZH",
                code: "ZH",
                language: "en"
            },
            {
                tag: "locale form",
                code: "zh_TW",
                language: "en"
            }
        ];
    }

    function test_setLanguagePreference(data) {
        Translations.setLanguagePreference("zh");
        Translations.setLanguagePreference(data.code);
        compare(Translations.currentLanguage, data.language);
        verify(Translations.hasLanguagePreference);
        compare(iniFile.value("language"), data.language);
        compare(String(iniFile.value("languagePreferenceSaved")), "true");
    }

    function test_isChineseLanguage_data() {
        return [
            {
                tag: "current en",
                language: "en",
                code: undefined,
                chinese: false
            },
            {
                tag: "current zh",
                language: "zh",
                code: undefined,
                chinese: true
            },
            {
                tag: "current zh-Hant",
                language: "zh-Hant",
                code: undefined,
                chinese: true
            },
            {
                tag: "empty argument",
                language: "zh",
                code: "",
                chinese: true
            },
            {
                tag: "zh-TW",
                language: "en",
                code: "zh-TW",
                chinese: true
            },
            {
                tag: "ZH",
                language: "zh",
                code: "ZH",
                chinese: false
            },
            {
                tag: "en given",
                language: "zh",
                code: "en",
                chinese: false
            },
            {
                tag: "zhx",
                language: "en",
                code: "zhx",
                chinese: false
            }
        ];
    }

    function test_isChineseLanguage(data) {
        Translations.setLanguagePreference(data.language);
        compare(Translations.isChineseLanguage(data.code), data.chinese);
    }

    function test_supportedLanguages() {
        compare(Translations.supportedLanguages.map(language => language.code), ["en", "zh", "zh-Hant"]);
        compare(Translations.supportedLanguages.map(language => language.nativeLabel), ["English", "简体中文", "繁體中文"]);
        compare(Translations.supportedLanguages.map(language => language.badge), ["EN", "简中", "繁中"]);
    }
}
