import QtQuick
import QtTest
import appclient

// Plan titles, unit words, option lists and number formats shared by the store and reward pages.
TestCase {
    name: "StoreFormat"

    function cleanup() {
        Translations.currentLanguage = "en";
    }

    function test_optionTitles_data() {
        return [
            { tag: "monthly 1", q: 1, unit: "Month", lang: "en", title: "Monthly Pass" },
            { tag: "monthly 3", q: 3, unit: "Month", lang: "en", title: "Quarterly Pass" },
            { tag: "monthly 6", q: 6, unit: "month", lang: "en", title: "Half-Year Pass" },
            { tag: "monthly 12", q: 12, unit: "Month", lang: "en", title: "Annual Pass" },
            { tag: "monthly 24", q: 24, unit: "Month", lang: "en", title: "Two-Year Pass" },
            { tag: "monthly 24 traditional", q: 24, unit: "月", lang: "zh-Hant", title: "兩年卡" },
            { tag: "yearly en", q: 3, unit: "Year", lang: "en", title: "3 yr" },
            { tag: "yearly zh", q: 12, unit: "Year", lang: "zh", title: "12年" },
            { tag: "weekly", q: 1, unit: "Week", lang: "en", title: "1 wk" },
            { tag: "daily zh", q: 1, unit: "Day", lang: "zh", title: "1天" },
            { tag: "unknown unit en", q: 3, unit: "Quarter", lang: "en", title: "3 Quarter" },
            { tag: "unknown unit zh", q: 3, unit: " Quarter ", lang: "zh", title: "3Quarter" },
            { tag: "empty unit en", q: 2, unit: "", lang: "en", title: "2 " },
            { tag: "empty unit zh", q: 2, unit: undefined, lang: "zh", title: "2" }
        ];
    }

    function test_optionTitles(data) {
        Translations.currentLanguage = data.lang;
        compare(StoreFormat.planOptionTitle(data.q, data.unit, data.lang), data.title);
    }

    function test_optionsOfAPlan_data() {
        return [
            { tag: "no discount list", discount: undefined, quantities: [1] },
            { tag: "out of order", discount: [12, 3, 24], quantities: [1, 3, 12, 24] },
            { tag: "unoffered and invalid quantities", discount: [0, -4, 2, 36], quantities: [1] },
            { tag: "half year", discount: [3, 6, 12], quantities: [1, 3, 6, 12] },
            { tag: "duplicates", discount: [3, 3], quantities: [1, 3] }
        ];
    }

    function test_optionsOfAPlan(data) {
        const plan = { unit_price: 10, unit_time: "Month" };
        if (data.discount)
            plan.discount = data.discount.map(q => ({ quantity: q, discount: 1 }));
        const options = StoreFormat.planOptionsFor(plan, "en");
        compare(options.map(o => o.quantity), data.quantities);
        options.forEach(o => {
            compare(o.total_price, 10 * o.quantity);
            compare(o.original_price, 10 * o.quantity);
        });
    }

    function test_numbers_data() {
        return [
            { tag: "whole", value: 350, store: "350", price: "¥350.00" },
            { tag: "near whole", value: 7.0004, store: "7", price: "¥7.00" },
            { tag: "half", value: 12.5, store: "12.50", price: "¥12.50" },
            { tag: "quarter", value: 0.25, store: "0.25", price: "¥0.25" },
            { tag: "zero", value: 0, store: "0", price: "¥0.00" },
            { tag: "missing", value: undefined, store: "0", price: "¥0.00" },
            { tag: "not a number", value: "abc", store: "0", price: "¥0.00" },
            { tag: "halfway rounds up", value: 0.125, store: "0.13", price: "¥0.13" },
            { tag: "negative", value: -5, store: "-5", price: "¥-5.00" },
            { tag: "a third", value: 10 / 30, store: "0.33", price: "¥0.33" }
        ];
    }

    function test_numbers(data) {
        compare(StoreFormat.formatStoreNumber(data.value), data.store);
        compare(StoreFormat.priceLabel("¥", data.value), data.price);
    }

    function test_badge_data() {
        return [
            { tag: "1", q: 1, lang: "en", badge: "" },
            { tag: "3", q: 3, lang: "en", badge: "Hot" },
            { tag: "12 zh", q: 12, lang: "zh", badge: "热门" },
            { tag: "12 zh-Hant", q: 12, lang: "zh-Hant", badge: "热门" },
            { tag: "24", q: 24, lang: "en", badge: "" }
        ];
    }

    function test_badge(data) {
        Translations.currentLanguage = data.lang;
        compare(StoreFormat.badgeLabel(data.q), data.badge);
    }
}
