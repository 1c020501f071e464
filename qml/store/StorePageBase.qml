import QtQuick

// What the catalogue (StoreCatalogue) reads and calls on the store page. StorePage derives from
// this type and implements the functions; the catalogue names this type, as naming the page
// itself would make the page and its part depend on each other.
Item {
    property int selectedSubIndex: -1
    property int selectedPlanOptionIndex: 0
    // The rows of the catalogue; StorePage binds it to the store's plans.
    property var catalogPlanOptions: []
    readonly property int cardRadius: 14
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    function badgeLabelFor(item: var): string { return "" }
    function planSubLabel(item: var): string { return "" }
    function priceText(value: var): string { return "" }
    function displayPriceForPlanItem(item: var): real { return 0 }
    function originalPriceForPlanItem(item: var): real { return 0 }
    function hasBackendDiscountForPlanItem(item: var): bool { return false }
    function rowBackground(isActive: bool, isHovered: bool, isDown: bool): color { return "transparent" }
    function selectPlanItem(item: var): void {}
}
