import QtQuick
import QtTest
import appclient
import "qrc:/qt/qml/appclient/TranslationData.js" as Data

TestCase {
    id: testCase
    name: "Catalogue"

    readonly property var languages: [
        {
            tag: "en",
            pairs: Data.en,
            map: Translations.en
        },
        {
            tag: "zh",
            pairs: Data.zh,
            map: Translations.zh
        },
        {
            tag: "zhHant",
            pairs: Data.zhHant,
            map: Translations.zhHant
        }
    ]

    function keysOf(pairs) {
        return pairs.map(pair => pair[0]);
    }

    function duplicates(values) {
        return values.filter((value, index) => values.indexOf(value) !== index);
    }

    function test_dictionary_data() {
        return testCase.languages;
    }

    function test_dictionary(data) {
        const keys = testCase.keysOf(data.pairs);
        compare(keys.length, 269);
        compare(testCase.duplicates(keys), [], "keys defined twice");
        for (const pair of data.pairs) {
            compare(pair.length, 2, String(pair));
            verify(/^[a-z0-9]+(_[a-z0-9]+)*$/.test(pair[0]), "not a snake_case key: " + pair[0]);
            verify(typeof pair[1] === "string" && pair[1] !== "", "no text for " + pair[0]);
            verify(!pair[1].includes("\u2026"), pair[0] + " holds an ellipsis character");
        }
        compare(Object.keys(data.map).length, 269);
        compare(testCase.keysOf(data.pairs), testCase.keysOf(Data.en), "keys or order differ from en");
    }

    function test_errorPhrases() {
        const phrases = testCase.keysOf(Data.errorPhrases);
        compare(phrases.length, 67);
        compare(testCase.duplicates(phrases), []);
        const targets = new Set();
        for (const [phrase, key] of Data.errorPhrases) {
            compare(Translations.normalizedErrorPhrase(phrase), phrase, "not in normal form");
            for (const language of testCase.languages)
                verify(Object.prototype.hasOwnProperty.call(language.map, key), key + " missing in " + language.tag);
            targets.add(key);
        }
        compare(targets.size, 32);
    }

    function test_keysUsedInQmlExist() {
        const files = Object.keys(catalogueKeysInUse);
        verify(files.includes("Translations.qml"), "the scan did not reach the module's sources: " + files);
        const missing = [];
        for (const file of files) {
            for (const key of catalogueKeysInUse[file]) {
                for (const language of testCase.languages) {
                    if (!Object.prototype.hasOwnProperty.call(language.map, key))
                        missing.push(file + ": " + key + " (" + language.tag + ")");
                }
            }
        }
        compare(missing, []);
    }

    // Texts whose exact characters are easy to lose: trailing spaces, signs, look-alike glyphs.
    function test_exactText_data() {
        return [
            {
                tag: "total en",
                map: Translations.en,
                key: "total",
                text: "Total: "
            },
            {
                tag: "total zh",
                map: Translations.zh,
                key: "total",
                text: "总计："
            },
            {
                tag: "payment en",
                map: Translations.en,
                key: "payment",
                text: "Payment:"
            },
            {
                tag: "copyright",
                map: Translations.zhHant,
                key: "copyright_template",
                text: "\u00a9 %1 %2"
            },
            {
                tag: "content zh",
                map: Translations.zh,
                key: "ticket_content",
                text: "\u5185\u5bb9"
            },
            {
                tag: "content zhHant",
                map: Translations.zhHant,
                key: "ticket_content",
                text: "\u5167\u5bb9"
            },
            {
                tag: "apostrophe",
                map: Translations.en,
                key: "no_account",
                text: "Don't have an account? Register"
            },
            {
                tag: "percent",
                map: Translations.zh,
                key: "invite_rewards_body",
                text: "好友使用你的邀请码注册并订阅后，你获得他们消费金额 15% 的抵扣积分，可直接在此页面兑换套餐时间。"
            },
            {
                tag: "placeholder",
                map: Translations.zhHant,
                key: "resend_in",
                text: "%1 秒後重發"
            },
            {
                tag: "dashes",
                map: Translations.zhHant,
                key: "points_placeholder",
                text: "--"
            },
            {
                tag: "balance zh",
                map: Translations.zh,
                key: "balance_payment_unavailable",
                text: "积分兑换暂时不可用。"
            },
            {
                tag: "balance en",
                map: Translations.en,
                key: "balance_payment_unavailable",
                text: "Redemption unavailable"
            },
            {
                tag: "privilege zhHant",
                map: Translations.zhHant,
                key: "privilege_explanation",
                text: "此應用需要管理員權限來建立 VPN 隧道。請輸入密碼以繼續。"
            }
        ];
    }

    function test_exactText(data) {
        compare(data.map[data.key], data.text);
    }
}
