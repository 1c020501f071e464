import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The store with the keyboard alone: Tab, Space and Return choose a plan, open the checkout
// sheet, pick the payment method and order; nothing closed or covered takes a key.
StorePageCase {
    id: testCase
    name: "StoreKeyboard"
    signedInAs: "keys@example.com"

    function focused(page) {
        return page.Window.window.activeFocusItem
    }

    function isInside(item, container) {
        for (let node = item; node; node = node.parent) {
            if (node === container)
                return true
        }
        return false
    }

    // Tabs until item has the focus; every stop on the way must lie inside container.
    function tabTo(page, item, container) {
        for (let step = 0; step < 12 && !item.activeFocus; ++step) {
            keyClick(Qt.Key_Tab)
            verify(isInside(focused(page), container), "Tab stays inside, stopped at " + focused(page))
        }
        verify(item.activeFocus, "reached " + item.objectName)
    }

    function scriptShop() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])],
                       [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥")
        scriptPreview(3000, 3000)
    }

    function test_purchaseWithTheKeyboard_data() {
        return [
            { tag: "Space", key: Qt.Key_Space },
            { tag: "Return", key: Qt.Key_Return }
        ]
    }

    function test_purchaseWithTheKeyboard(data) {
        scriptShop()
        verify(testBackend.passVersionCheck(updateUrl))
        const page = createStorePage()
        const drawer = child(page, "purchaseDrawer")

        // The quarterly row: the second stop of the catalogue.
        tabTo(page, planRow(page, 1), page)
        keyClick(data.key)
        tryCompare(drawer, "opened", true)
        compare(page.selectedPlanQuantity, 3)
        verify(isInside(focused(page), drawer.contentItem.parent), "the sheet takes the keyboard")

        const alipay = drawerItem(drawer, "paymentButton1")
        tabTo(page, alipay, drawer.contentItem.parent)
        keyClick(data.key)
        compare(page.selectedPaymentId, 5)
        verify(!page.previewLoading)

        scriptOrder("K1", { checkout_url: "https://pay.example/k1" })
        testBackend.hold("GET", "/v1/public/order/detail")
        const submit = drawerItem(drawer, "submitButton")
        tabTo(page, submit, drawer.contentItem.parent)
        keyClick(data.key)
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"),
                { subscribe_id: 7, quantity: 3, payment: 5 })
        compare(page.paymentState, "waiting")
        compare(openedUrls.urls, ["https://pay.example/k1"])

        // The overlay holds the keyboard: Tab stays on it, and a key reaches nothing beneath.
        const back = overlayItem(page, "paymentReturnButton")
        tryVerify(() => back.activeFocus, 2000, "the overlay's button takes the focus")
        keyClick(Qt.Key_Tab)
        verify(back.activeFocus)
        keyClick(data.key)
        verify(!page.paymentOverlayOpen, "back to the store")
        tryCompare(drawer, "visible", false)
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1)
    }

    function test_redeemWithTheKeyboard() {
        testBackend.reply("GET", "/v1/public/user/info",
                          { msg: "success", data: { balance: 5000, refer_code: "INV-7" } })
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 3000, "Month", [])],
                       [Fixture.method(9, "Balance", "balance")], "¥")
        verify(testBackend.passVersionCheck(updateUrl))
        scriptOrder("K2", { type: "balance" })
        signIn("points@example.com")
        const rewardPage = createRewardPage()
        rewardPage.active = true
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 5000)
        tryCompare(rewardPage, "rewardPointsValue", 50)
        const drawer = child(rewardPage, "redeemCheckoutDrawer")
        tabTo(rewardPage, child(rewardPage, "redeemButton"), rewardPage)
        keyClick(Qt.Key_Return)
        tryCompare(drawer, "opened", true)
        tabTo(rewardPage, drawerItem(drawer, "submitButton"), drawer.contentItem.parent)
        keyClick(Qt.Key_Space)
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"),
                { subscribe_id: 7, quantity: 1, payment: 9 })
        verify(child(rewardPage, "redeemFlash").success)
        tryCompare(drawer, "visible", false)
    }

    // A closed sheet, the hidden overlay and the copy field of the reward page take no key.
    function test_closedPartsTakeNoKey() {
        scriptShop()
        const page = createStorePage()
        const drawer = child(page, "purchaseDrawer")
        tabTo(page, planRow(page, 0), page)
        keyClick(Qt.Key_Space)
        tryCompare(drawer, "opened", true)
        const coupon = drawerItem(drawer, "couponField")
        tabTo(page, coupon, drawer.contentItem.parent)
        keyClick(Qt.Key_A)
        compare(coupon.text, "a")
        keyClick(Qt.Key_Escape)
        tryCompare(drawer, "visible", false)
        verify(!coupon.activeFocus)
        keyClick(Qt.Key_B)
        compare(coupon.text, "a", "the closed sheet's field takes no key")
        verify(planRow(page, 0).activeFocus, "the focus is back on the row that opened the sheet")
        // Tab goes through the catalogue, never into the closed sheet or the hidden overlay.
        for (let step = 0; step < 8; ++step) {
            keyClick(Qt.Key_Tab)
            verify(!isInside(focused(page), drawer.contentItem))
            verify(!isInside(focused(page), overlayItem(page, "paymentOverlayLayer")))
        }
    }
}
