pragma Singleton
import QtQuick

// Plan labels, option lists and number formats shared by the store and reward pages.
QtObject {
    id: root

    readonly property var offeredQuantities: [1, 3, 6, 12, 24]

    function isChineseLanguageCode(language: var): bool {
        let code = language === undefined || language === null ? "" : String(language);
        if (code === "")
            code = Translations.currentLanguage || "";
        return code.toLowerCase().startsWith("zh");
    }

    function unitText(rawUnitTime: var): string {
        return rawUnitTime === undefined || rawUnitTime === null ? "" : String(rawUnitTime).trim();
    }

    // "month", "year", "week", "day" or "" for a unit the client does not know.
    function unitKind(rawUnitTime: var): string {
        const unit = root.unitText(rawUnitTime).toLowerCase();
        if (unit.includes("month") || unit.includes("月"))
            return "month";
        if (unit.includes("year") || unit.includes("年"))
            return "year";
        if (unit.includes("week") || unit.includes("周"))
            return "week";
        if (unit.includes("day") || unit.includes("日") || unit.includes("天"))
            return "day";
        return "";
    }

    function planDurationLabel(rawUnitTime: var, language: var): string {
        const unit = root.unitText(rawUnitTime);
        if (unit === "")
            return "";
        const chinese = root.isChineseLanguageCode(language);
        const words = { month: ["月", "mo"], year: ["年", "yr"], week: ["周", "wk"], day: ["天", "day"] };
        const kind = root.unitKind(unit);
        return kind === "" ? unit : words[kind][chinese ? 0 : 1];
    }

    function planQuantityLabel(quantity: var, rawUnitTime: var, language: var): string {
        const count = String(Math.round(Number(quantity) || 0));
        const word = root.planDurationLabel(rawUnitTime, language);
        return root.isChineseLanguageCode(language) ? count + word : count + " " + word;
    }

    function planOptionTitle(quantity: var, rawUnitTime: var, language: var): string {
        if (root.unitKind(rawUnitTime) === "month") {
            const keys = { 1: "plan_month_card", 3: "plan_quarter_card", 6: "plan_half_year_card",
                           12: "plan_year_card", 24: "plan_two_year_card" };
            const key = keys[Number(quantity)];
            if (key)
                return Translations.t(key);
        }
        return root.planQuantityLabel(quantity, rawUnitTime, language);
    }

    // One option per offered number of periods: always 1, and 3, 6, 12, 24 when the plan's
    // discount list offers them.
    function planOptionsFor(plan: var, language: var): var {
        if (!plan)
            return [];
        const unitPrice = Number(plan.unit_price) || 0;
        const offered = new Set([1]);
        for (const entry of (plan.discount || [])) {
            const quantity = Math.max(1, Number(entry && entry.quantity) || 1);
            offered.add(quantity);
        }
        return root.offeredQuantities.filter(quantity => offered.has(quantity)).map(quantity => ({
            quantity: quantity,
            original_price: unitPrice * quantity,
            total_price: unitPrice * quantity,
            label: root.planOptionTitle(quantity, plan.unit_time, language)
        }));
    }

    function daysFor(rawUnitTime: var, quantity: var): real {
        const perUnit = { month: 30, year: 365, week: 7, day: 1 }[root.unitKind(rawUnitTime)] || 0;
        return perUnit * (Number(quantity) || 0);
    }

    function badgeLabel(quantity: var): string {
        const count = Number(quantity);
        if (count !== 3 && count !== 12)
            return "";
        return Translations.isChineseLanguage(undefined) ? "热门" : "Hot";
    }

    // Fixed point with the given decimals, halves away from zero, no grouping.
    function fixed(value: var, decimals: int): string {
        const number = Number(value);
        if (!isFinite(number) || number === 0)
            return (0).toFixed(decimals);
        const factor = Math.pow(10, decimals);
        const rounded = Math.sign(number) * Math.round(Math.abs(number) * factor + 1e-9) / factor;
        return rounded.toFixed(decimals);
    }

    function formatStoreNumber(value: var): string {
        const number = Number(value);
        if (!isFinite(number) || number === 0)
            return "0";
        const whole = Math.sign(number) * Math.round(Math.abs(number));
        return Math.abs(number - whole) < 0.001 ? root.fixed(whole, 0) : root.fixed(number, 2);
    }

    function priceLabel(symbol: string, value: var): string {
        return symbol + root.fixed(value, 2);
    }

    function pointsLabel(value: var): string {
        return root.formatStoreNumber(value) + " " + Translations.t("points_unit");
    }
}
