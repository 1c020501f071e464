import QtQuick
import QtTest
import appclient

// The store's rules as QML reaches them: option titles put together with the translations in
// each language, and the number formats of JavaScript values.
TestCase {
    name: "StoreFormat"

    function cleanup() {
        Translations.currentLanguage = "en";
    }

    // As the catalogue and the reward page name an option.
    function optionTitle(quantity, unit, language) {
        const key = StoreFormat.optionTitleKey(quantity, unit);
        return key !== "" ? Translations.t(key) : StoreFormat.quantityLabel(quantity, unit, language);
    }

    function test_optionTitles_data() {
        return [
            {
                tag: "monthly 1",
                q: 1,
                unit: "Month",
                lang: "en",
                title: "Monthly Pass"
            },
            {
                tag: "monthly 3",
                q: 3,
                unit: "Month",
                lang: "en",
                title: "Quarterly Pass"
            },
            {
                tag: "monthly 6",
                q: 6,
                unit: "month",
                lang: "en",
                title: "Half-Year Pass"
            },
            {
                tag: "monthly 12",
                q: 12,
                unit: "Month",
                lang: "en",
                title: "Annual Pass"
            },
            {
                tag: "monthly 24",
                q: 24,
                unit: "Month",
                lang: "en",
                title: "Two-Year Pass"
            },
            {
                tag: "monthly 3 simplified",
                q: 3,
                unit: "Month",
                lang: "zh",
                title: "季卡"
            },
            {
                tag: "monthly 24 traditional",
                q: 24,
                unit: "月",
                lang: "zh-Hant",
                title: "兩年卡"
            },
            {
                tag: "yearly en",
                q: 3,
                unit: "Year",
                lang: "en",
                title: "3 yr"
            },
            {
                tag: "yearly zh",
                q: 12,
                unit: "Year",
                lang: "zh",
                title: "12年"
            },
            {
                tag: "unknown unit zh",
                q: 3,
                unit: " Quarter ",
                lang: "zh",
                title: "3Quarter"
            }
        ];
    }

    function test_optionTitles(data) {
        Translations.currentLanguage = data.lang;
        compare(optionTitle(data.q, data.unit, data.lang), data.title);
    }

    function test_numbers_data() {
        return [
            {
                tag: "whole",
                value: 350,
                store: "350",
                price: "¥350.00"
            },
            {
                tag: "halfway rounds up",
                value: 0.125,
                store: "0.13",
                price: "¥0.13"
            },
            {
                tag: "missing",
                value: undefined,
                store: "0",
                price: "¥0.00"
            },
            {
                tag: "not a number",
                value: "abc",
                store: "0",
                price: "¥0.00"
            }
        ];
    }

    function test_numbers(data) {
        compare(StoreFormat.storeNumber(data.value), data.store);
        compare(StoreFormat.price("¥", data.value), data.price);
    }
}
