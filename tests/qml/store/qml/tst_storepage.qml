import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The store page with the real store handler against the fake backend: catalogue rows and
// prices, the live preview and coupons, the purchase from the drawer through the payment
// overlay's states, the status checks and the failure routing.
StorePageCase {
    id: testCase
    name: "StorePage"
    signedInAs: "buyer@example.com"

    function test_catalogueRows() {
        scriptCatalogue("$")
        const page = createStorePage()
        compare(page.catalogPlanOptions.length, 6)
        const expected = [
            { label: "Monthly Pass", sub: "1 mo · ¥0.33 / day", price: "¥10.00", badge: "" },
            { label: "Quarterly Pass", sub: "3 mo · ¥0.33 / day", price: "¥30.00", badge: "Hot" },
            { label: "Annual Pass", sub: "12 mo · ¥0.33 / day", price: "¥120.00", badge: "Hot" },
            { label: "Two-Year Pass", sub: "24 mo · ¥0.33 / day", price: "¥240.00", badge: "" },
            { label: "1 yr", sub: "1 yr · ¥1.00 / day", price: "¥365.00", badge: "" },
            { label: "1 Quarter", sub: "1 Quarter · ¥— / day", price: "¥9.00", badge: "" }
        ]
        expected.forEach((want, index) => {
            const got = rowTexts(page, index)
            compare(got.label, want.label, "label of row " + index)
            compare(got.sub, want.sub, "per-day line of row " + index)
            compare(got.price, want.price, "price of row " + index)
            compare(got.struck, "", "no struck-through price without a payment method's preview")
            const pill = child(planRow(page, index), "pillText")
            compare(pill.parent.visible ? pill.text : "", want.badge, "badge of row " + index)
        })
        // Dividers on every row but the first; the card's outer corners on the first and last.
        verify(!child(planRow(page, 0), "rowDivider").visible)
        verify(child(planRow(page, 1), "rowDivider").visible)
        compare(child(planRow(page, 0), "rowBackground").topLeftRadius, page.cardRadius)
        compare(child(planRow(page, 0), "rowBackground").bottomLeftRadius, 0)
        compare(child(planRow(page, 5), "rowBackground").bottomRightRadius, page.cardRadius)
        compare(child(planRow(page, 3), "rowBackground").topRightRadius, 0)
        tryCompare(child(page, "plansColumn"), "height", 6 * 72)

        Translations.currentLanguage = "zh"
        compare(rowTexts(page, 1).label, "季卡")
        compare(rowTexts(page, 1).sub, "3月 · ¥0.33 / 天")
        compare(rowTexts(page, 4).label, "1年")
        compare(child(planRow(page, 2), "pillText").text, "热门")
        Translations.currentLanguage = "zh-Hant"
        compare(child(planRow(page, 2), "pillText").text, "热门")
    }

    function test_currencySymbol_data() {
        return [
            { tag: "dollar", symbol: "$", shown: "¥" },
            { tag: "none", symbol: "", shown: "¥" },
            { tag: "euro", symbol: "€", shown: "€" }
        ]
    }

    function test_currencySymbol(data) {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [])], [], data.symbol)
        const page = createStorePage()
        compare(page.displayCurrencySymbol, data.shown)
        compare(rowTexts(page, 0).price, data.shown + "10.00")
        compare(rowTexts(page, 0).sub, "1 mo · " + data.shown + "0.33 / day")
    }

    function test_cachedPreviewPrices() {
        scriptCatalogue("€")
        scriptPreview(3000, 2700)
        const page = createStorePage()
        compare(page.selectedPaymentIndex, 0, "the first listed method is chosen")
        // Every row asks for its preview once; each answer replaces the list price.
        tryVerify(() => [0, 1, 2, 3, 4, 5].every(i => rowTexts(page, i).price === "€27.00"), 5000)
        const got = rowTexts(page, 1)
        compare(got.struck, "€30.00")
        compare(got.sub, "3 mo · €0.30 / day")
        compare(testBackend.requestCount("POST", "/v1/public/order/pre"), 6)
        const body = testBackend.lastRequestJson("POST", "/v1/public/order/pre")
        compare(body.payment, 4)
        verify(!("coupon" in body), "background previews carry no coupon")

        // Coming back to the page asks only for previews the store does not hold.
        page.active = false
        page.active = true
        wait(50)
        compare(testBackend.requestCount("POST", "/v1/public/order/pre"), 6)
    }

    function test_noPaymentMethod() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [], "¥")
        const page = createStorePage()
        compare(page.selectedPaymentIndex, -1)
        const drawer = openSelection(page, 1)
        compare(testBackend.requestCount("POST", "/v1/public/order/pre"), 0, "no preview without a method")
        compare(drawerItem(drawer, "drawerSubtitle").text, "¥30.00")
        verify(!drawerItem(drawer, "submitButton").enabled, "nothing to pay with")
    }

    function test_emptyCatalogue() {
        Fixture.script(testBackend, [], [Fixture.method(4, "Card", "stripe")], "¥")
        const page = createStorePage()
        compare(page.catalogPlanOptions.length, 0)
        compare(child(page, "plansColumn").height, 0)
        verify(!child(page, "storeErrorText").visible)
        verify(!page.showingPageLoading, "no loading overlay once the (empty) data is there")
    }

    function test_deferredFirstLoad() {
        scriptCatalogue()
        const page = createStorePage(false)
        page.active = true
        verify(page.pendingPageRefresh)
        verify(page.showingPageLoading, "the overlay shows from the moment the load is scheduled")
        wait(200)
        page.ensureStoreDataLoaded()
        wait(200)
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), 0, "re-armed by the second call")
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/subscribe/list") === 1, 1000)
        tryVerify(() => !page.showingPageLoading)
        wait(400)
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), 1, "one load")
    }

    function test_failedStoreLoadShowsTheLine() {
        scriptCatalogue()
        testBackend.reply("GET", "/v1/public/subscribe/list", { msg: "", data: null })
        const page = createStorePage(false)
        page.active = true
        const line = child(page, "storeErrorText")
        tryCompare(line, "text", "Failed to load data. Please try again.")
        verify(line.visible)
        compare(page.catalogPlanOptions.length, 0)
        tryCompare(store, "isLoading", false)
        scriptCatalogue()
        store.refreshStoreData()
        tryCompare(line, "text", "", 5000, "the next plan list empties the line")
        tryVerify(() => page.catalogPlanOptions.length === 6, 5000)
    }

    function test_serverTextsArePlain() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "<b>Week</b>", [])], [], "¥")
        testBackend.reply("GET", "/v1/public/subscribe/list", { msg: "<i>down</i>" })
        const page = createStorePage(false)
        page.active = true
        const line = child(page, "storeErrorText")
        tryCompare(line, "text", "<i>down</i>")
        tryCompare(store, "isLoading", false)
        compare(line.textFormat, Text.PlainText)
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "<b>Qtr</b>", [])], [], "¥")
        reloadStore()
        tryVerify(() => page.catalogPlanOptions.length === 1, 5000)
        compare(child(planRow(page, 0), "planLabel").textFormat, Text.PlainText)
        compare(rowTexts(page, 0).label, "1 <b>Qtr</b>")
    }

    function test_couponRules() {
        scriptCatalogue()
        const page = createStorePage()
        scriptPreview(3000, 3000)
        const drawer = openSelection(page, 1)
        verify(page.hasOrderPreview)
        compare(drawerItem(drawer, "drawerTitle").text, "Quarterly Pass")
        compare(drawerItem(drawer, "drawerSubtitle").text, "¥30.00")

        scriptPreview(3000, 2500, 500)
        drawerItem(drawer, "couponField").text = " SAVE5 "
        mouseClick(drawerItem(drawer, "applyCouponButton"))
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/pre").coupon, "SAVE5")
        compare(page.appliedCoupon, "SAVE5")
        compare(page.displayedDiscount, 5)
        verify(page.hasBreakdownRows)
        compare(drawerItem(drawer, "totalAmount").text, "¥25.00")
        compare(drawerItem(drawer, "discountRow").value, "-¥5.00")
        compare(rowTexts(page, 1).price, "¥25.00", "the selected row shows the live amount")
        compare(rowTexts(page, 1).struck, "¥30.00")

        // A refused code: the message names the coupon, and the price goes back to what the
        // order would cost without any coupon.
        testBackend.reply("POST", "/v1/public/order/pre", { msg: "Coupon Not Found" })
        drawerItem(drawer, "couponField").text = "BOGUS"
        mouseClick(drawerItem(drawer, "applyCouponButton"))
        compare(page.drawerErrorMessage, "Invalid coupon code")
        verify(drawerItem(drawer, "drawerError").visible)
        compare(page.appliedCoupon, "")
        verify(!page.hasOrderPreview)
        compare(page.displayedDiscount, 0)
        compare(page.selectedPlanPrice, 30)
        compare(drawerItem(drawer, "totalAmount").text, "¥30.00")

        // Typing clears the error; applying an empty field previews without a coupon.
        drawerItem(drawer, "couponField").forceActiveFocus()
        keyClick(Qt.Key_X)
        compare(page.drawerErrorMessage, "")
        scriptPreview(3000, 3000)
        drawerItem(drawer, "couponField").text = "  "
        mouseClick(drawerItem(drawer, "applyCouponButton"))
        verify(!("coupon" in testBackend.lastRequestJson("POST", "/v1/public/order/pre")))
        verify(page.hasOrderPreview)
    }

    function test_couponFailureTexts_data() {
        return [
            { tag: "mentions coupon", msg: "This COUPON has expired", shown: "Invalid coupon code" },
            { tag: "other server text", msg: "Plan closed", shown: "Plan closed" },
            { tag: "known phrase", msg: "", shown: "Order failed. Please try again." }
        ]
    }

    function test_couponFailureTexts(data) {
        scriptCatalogue()
        const page = createStorePage()
        scriptPreview(1000, 1000)
        const drawer = openSelection(page, 0)
        testBackend.reply("POST", "/v1/public/order/pre", { msg: data.msg })
        page.applyCoupon("X")
        compare(page.drawerErrorMessage, data.shown)
        compare(page.pendingCoupon, "X", "the refused code is the pending one")
        verify(!page.previewLoading && !page.couponApplyInProgress)
        verify(drawer.opened)
        compare(child(page, "storeErrorText").text, "", "one line receives the failure")
    }

    function test_paymentChoice() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [])],
                       [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥")
        const page = createStorePage()
        scriptPreview(1000, 900)
        const drawer = openSelection(page, 0)
        compare(page.selectedPlanPrice, 9)
        testBackend.reply("POST", "/v1/public/order/pre", { msg: "Method closed" })
        mouseClick(drawerItem(drawer, "paymentButton1"))
        compare(page.selectedPaymentIndex, 1)
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/pre").payment, 5)
        verify(!page.hasOrderPreview, "the earlier method's breakdown is gone")
        compare(page.drawerErrorMessage, "Method closed")
        verify(drawerItem(drawer, "paymentButton1").selected)
    }

    function test_purchaseStates() {
        scriptCatalogue()
        verify(testBackend.passVersionCheck(updateUrl))
        const page = createStorePage()
        scriptPreview(3000, 3000)
        const drawer = openSelection(page, 1)
        scriptOrder("A1", { type: "stripe", checkout_url: "https://pay.example/c/1" })
        testBackend.hold("GET", "/v1/public/order/detail")
        const states = []
        const record = () => states.push(page.paymentState)
        page.paymentStateChanged.connect(record)
        mouseClick(drawerItem(drawer, "submitButton"))
        page.paymentStateChanged.disconnect(record)
        compare(states, ["preparing", "opening", "waiting"])
        tryCompare(drawer, "opened", false)
        verify(page.paymentOverlayOpen)
        verify(overlayItem(page, "paymentOverlayLayer").visible)
        compare(page.paymentOrderNo, "A1")
        compare(overlayItem(page, "paymentOrderNumber").text, "A1")
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment in progress")
        compare(overlayItem(page, "paymentOverlayMessage").text,
                "Complete the payment in your browser. We will update this screen automatically.")
        compare(openedUrls.urls, ["https://pay.example/c/1"])
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"),
                { subscribe_id: 7, quantity: 3, payment: 4 })
        compare(testBackend.lastRequestJson("POST", "/v1/public/portal/order/checkout"),
                { orderNo: "A1", returnUrl: updateUrl })
        compare(page.paymentPollAttempts, 1, "the first check goes out at once")
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/order/detail") === 1, 3000)
        verify(overlayItem(page, "paymentReturnButton").visible)
        verify(!overlayItem(page, "paymentOkButton").visible)
        verify(overlayItem(page, "paymentBusy").running)

        verify(testBackend.release({ msg: "success", data: { order_no: "A1", status: 2 } }))
        tryCompare(page, "paymentState", "success")
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment successful")
        compare(overlayItem(page, "paymentOverlayMessage").text,
                "Your payment was processed. Refreshing your subscription now...")
        verify(!overlayItem(page, "paymentOrderNumber").visible)
        verify(!overlayItem(page, "paymentBusy").visible)
        verify(overlayItem(page, "paymentOkButton").visible)
        verify(!findChild(page, "paymentPollTimer").running)
        clickOverlayButton(page, "paymentOkButton")
        compare(page.paymentState, "idle")
        verify(!page.paymentOverlayOpen)
        verify(!overlayItem(page, "paymentOverlayLayer").visible)
        verify(page.selectedSubIndex === 0 && page.selectedPlanOptionIndex === 1, "the selection stays")
        verify(!drawer.opened)
    }

    // No browser to take the checkout page: the overlay says so and shows the link with a copy
    // button, the status checks go on, and the order still completes.
    function test_checkoutWithoutBrowserShowsTheLink() {
        scriptCatalogue()
        const page = createStorePage()
        openedUrls.available = false
        startWaiting(page)
        compare(openedUrls.urls, [])
        const fallback = overlayItem(page, "linkFallback")
        tryCompare(fallback, "visible", true)
        compare(overlayItem(page, "linkFallbackUrl").text, "https://pay.example/b2")
        verify(overlayItem(page, "paymentReturnButton").visible)
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/order/detail") >= 1, 3000)
        verify(findChild(page, "paymentPollTimer").running, "the status checks go on")
        tryVerify(() => !isPolishScheduled(fallback) && !isPolishScheduled(fallback.parent))
        clickOverlayButton(page, "linkFallbackCopy")
        compare(overlayItem(page, "linkFallbackCopy").text, "Link copied")

        testBackend.reply("GET", "/v1/public/order/detail", { msg: "success", data: { order_no: "B2", status: 2 } })
        tryCompare(page, "paymentState", "success", 8000)
        verify(!fallback.visible)
    }

    // Opens the payment overlay in "waiting" for order B2 (quantity 1 of plan 7); the status
    // route answers "pending" unless the caller scripts it after.
    function startWaiting(page) {
        verify(testBackend.passVersionCheck(updateUrl))
        scriptPreview(1000, 1000)
        scriptOrder("B2", { checkout_url: "https://pay.example/b2" })
        testBackend.reply("GET", "/v1/public/order/detail", { msg: "success", data: { order_no: "B2", status: 1 } })
        const drawer = openSelection(page, 0)
        mouseClick(drawerItem(drawer, "submitButton"))
        compare(page.paymentState, "waiting")
        return findChild(page, "paymentPollTimer")
    }

    function detailChecks() {
        return testBackend.requestCount("GET", "/v1/public/order/detail")
    }

    function test_pollEveryThreeSeconds() {
        scriptCatalogue()
        const page = createStorePage()
        const timer = startWaiting(page)
        tryVerify(() => detailChecks() === 1, 3000)
        verify(timer.running && timer.repeat)
        compare(timer.interval, 3000)
        wait(2500)
        compare(detailChecks(), 1, "no second check before 3 s")
        tryVerify(() => detailChecks() === 2, 1500, "the second check at 3 s")
        compare(page.paymentPollAttempts, 2)
        page.returnToStoreFromPayment()
    }

    function test_pollingRunsOutAfterHundredChecks() {
        scriptCatalogue()
        const page = createStorePage()
        const timer = startWaiting(page)
        timer.interval = 40
        tryCompare(page, "paymentState", "timeout", 20000)
        compare(page.paymentPollAttempts, 100)
        verify(!timer.running)
        const sent = detailChecks()
        verify(sent <= 100 && sent > 50, "at most one request per check: " + sent)
        compare(overlayItem(page, "paymentOverlayTitle").text, "Still waiting for payment")
        compare(overlayItem(page, "paymentOverlayMessage").text,
                "We have not received payment confirmation yet. You can check again later from the store.")
        wait(200)
        compare(detailChecks(), sent, "no 101st check")
        // A late answer still counts; a late check error does not.
        store.orderStatusFailed("B2", "Connection timed out")
        compare(page.paymentState, "timeout")
        store.orderStatusUpdated("B2", 5)
        compare(page.paymentState, "success")
        page.resetPaymentOverlay()
    }

    function test_pollingPauses() {
        scriptCatalogue()
        const page = createStorePage()
        const timer = startWaiting(page)
        timer.interval = 60
        tryVerify(() => page.paymentPollAttempts >= 3, 3000)

        page.menuOpen = true
        verify(!timer.running, "the menu pauses the checks")
        const attempts = page.paymentPollAttempts
        wait(200)
        compare(page.paymentPollAttempts, attempts)
        page.menuOpen = false
        verify(timer.running)

        page.active = false
        verify(!timer.running, "an inactive page pauses the checks")
        verify(page.paymentOverlayOpen, "the overlay stays while waiting")
        const paused = page.paymentPollAttempts
        wait(200)
        compare(page.paymentPollAttempts, paused)
        verify(overlayItem(page, "paymentReturnButton").visible)
        page.active = true
        verify(timer.running)
        compare(page.paymentPollAttempts, paused, "the count goes on from where it was")
        tryVerify(() => page.paymentPollAttempts === paused + 1, 1000)
        compare(page.selectedSubIndex, 0, "returning to an open overlay keeps the selection")

        // Back to the store: the check in flight is dropped and the overlay is gone.
        testBackend.hold("GET", "/v1/public/order/detail")
        tryVerify(() => detailChecks() > 0)
        timer.interval = 5000
        page.pollPaymentStatus()
        clickOverlayButton(page, "paymentReturnButton")
        compare(page.paymentState, "idle")
        verify(!page.paymentOverlayOpen)
        compare(page.paymentOrderNo, "")
        verify(testBackend.release({ msg: "success", data: { order_no: "B2", status: 2 } }))
        wait(100)
        compare(page.paymentState, "idle", "the dropped answer changes nothing")
        compare(page.selectedSubIndex, 0)
    }

    function test_statusOutcomes_data() {
        return [
            { tag: "paid", status: 2, state: "success", message: "Your payment was processed. Refreshing your subscription now..." },
            { tag: "finished", status: 5, state: "success", message: "Your payment was processed. Refreshing your subscription now..." },
            { tag: "closed", status: 3, state: "failed", message: "The payment could not be completed. Please try again." },
            { tag: "failed", status: 4, state: "failed", message: "The payment could not be completed. Please try again." },
            { tag: "pending", status: 1, state: "waiting", message: "Complete the payment in your browser. We will update this screen automatically." }
        ]
    }

    function test_statusOutcomes(data) {
        scriptCatalogue()
        const page = createStorePage()
        startWaiting(page)
        store.orderStatusUpdated("other", 2)
        compare(page.paymentState, "waiting", "another order's status changes nothing")
        store.orderStatusFailed("B2", "Connection timed out")
        compare(overlayItem(page, "paymentOverlayMessage").text, "Connection timed out")
        verify(findChild(page, "paymentPollTimer").running, "checks go on after a failed check")
        store.orderStatusUpdated("B2", data.status)
        compare(page.paymentState, data.state)
        compare(overlayItem(page, "paymentOverlayMessage").text, data.message)
        compare(findChild(page, "paymentPollTimer").running, data.state === "waiting")
        page.returnToStoreFromPayment()
        store.orderStatusUpdated("B2", 2)
        compare(page.paymentState, "idle", "an answer while the overlay is closed changes nothing")
    }

    function test_orderFailures_data() {
        return [
            { tag: "order refused", purchase: { msg: "" }, checkout: null, message: "Order failed. Please try again." },
            { tag: "unknown backend text", purchase: { msg: "Plan sold out" }, checkout: null, message: "Plan sold out" },
            { tag: "no checkout address", purchase: { msg: "success", data: { order_no: "C3" } },
              checkout: { msg: "success", data: { type: "stripe" } }, message: "Checkout link is unavailable. Please try again." },
            { tag: "checkout refused", purchase: { msg: "success", data: { order_no: "C3" } },
              checkout: { msg: "" }, message: "Order failed. Please try again." },
            { tag: "plain http checkout", purchase: { msg: "success", data: { order_no: "C3" } },
              checkout: { msg: "success", data: { checkout_url: "http://pay.example/c3" } },
              message: "Checkout link is unavailable. Please try again." },
            { tag: "script checkout", purchase: { msg: "success", data: { order_no: "C3" } },
              checkout: { msg: "success", data: { checkout_url: "javascript:alert(1)" } },
              message: "Checkout link is unavailable. Please try again." }
        ]
    }

    function test_orderFailures(data) {
        scriptCatalogue()
        verify(testBackend.passVersionCheck(updateUrl))
        const page = createStorePage()
        scriptPreview(1000, 1000)
        testBackend.reply("GET", "/v1/public/user/subscribe", { msg: "success", data: { list: [] } })
        testBackend.reply("POST", "/v1/public/order/purchase", data.purchase)
        if (data.checkout)
            testBackend.reply("POST", "/v1/public/portal/order/checkout", data.checkout)
        const drawer = openSelection(page, 0)
        mouseClick(drawerItem(drawer, "submitButton"))
        compare(page.paymentState, "failed")
        verify(!page.purchaseInProgress)
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment failed")
        compare(overlayItem(page, "paymentOverlayMessage").text, data.message)
        compare(overlayItem(page, "paymentOverlayMessage").textFormat, Text.PlainText)
        compare(openedUrls.urls, [], "nothing reaches the browser")
        compare(detailChecks(), 0)
        clickOverlayButton(page, "paymentOkButton")
        verify(!page.paymentOverlayOpen)
        compare(page.selectedSubIndex, 0, "the selection stays")
        compare(child(page, "storeErrorText").text, "")
    }

    function test_authExpired_data() {
        return [
            { tag: "while ordering", purchase: { msg: "invalid access" }, checkout: null,
              open: true, state: "failed", message: "Something went wrong. Please try again." },
            { tag: "at checkout", purchase: { msg: "success", data: { order_no: "E5" } },
              checkout: { msg: "Invalid Access." }, open: false, state: "opening", message: "" }
        ]
    }

    function test_authExpired(data) {
        scriptCatalogue()
        verify(testBackend.passVersionCheck(updateUrl))
        const page = createStorePage()
        scriptPreview(1000, 1000)
        testBackend.reply("GET", "/v1/public/user/subscribe", { msg: "success", data: { list: [] } })
        testBackend.reply("POST", "/v1/public/order/purchase", data.purchase)
        if (data.checkout)
            testBackend.reply("POST", "/v1/public/portal/order/checkout", data.checkout)
        const drawer = openSelection(page, 0)
        mouseClick(drawerItem(drawer, "submitButton"))
        const flash = child(page, "storeFlash")
        compare(flash.title, "Something went wrong")
        compare(flash.message, "Please refresh this page and try again.")
        verify(!flash.success)
        compare(page.paymentOverlayOpen, data.open)
        compare(page.paymentState, data.state)
        if (data.open)
            compare(overlayItem(page, "paymentOverlayMessage").text, data.message)
        verify(!page.purchaseInProgress)
        verify(!drawer.opened)
        if (!data.open) {
            // Leaving with the overlay closed mid-payment resets it.
            page.active = false
            compare(page.paymentState, "idle")
        }
    }

    function test_authExpiredWhileWaiting() {
        scriptCatalogue()
        const page = createStorePage()
        const timer = startWaiting(page)
        store.orderStatusFailed("B2", "Authentication expired, please log in again")
        verify(!page.paymentOverlayOpen)
        compare(page.paymentState, "waiting")
        verify(!timer.running)
        compare(child(page, "storeFlash").title, "Something went wrong")
    }

    function test_balanceCheckoutOnTheOverlayIsPaid() {
        scriptCatalogue()
        verify(testBackend.passVersionCheck(updateUrl))
        const page = createStorePage()
        scriptPreview(1000, 1000)
        scriptOrder("D4", { type: "balance" })
        const drawer = openSelection(page, 0)
        mouseClick(drawerItem(drawer, "submitButton"))
        compare(page.paymentState, "success", "a settled checkout does not stay in opening")
        verify(!page.purchaseInProgress)
        compare(openedUrls.urls, [])
        page.resetPaymentOverlay()
    }

    function test_activationClearsTheSelection() {
        scriptCatalogue()
        const page = createStorePage()
        scriptPreview(1000, 1000)
        const drawer = openSelection(page, 0)
        drawerItem(drawer, "couponField").text = "KEEP"
        page.active = false
        tryCompare(drawer, "opened", false)
        page.active = true
        compare(page.selectedSubIndex, -1)
        compare(drawerItem(drawer, "couponField").text, "", "the coupon field is emptied")
    }

    function test_pullToRefresh() {
        scriptCatalogue()
        const page = createStorePage()
        const pull = child(page, "storePullToRefresh")
        verify(pull.enabled)
        const before = testBackend.requestCount("GET", "/v1/public/subscribe/list")
        page.manualRefreshStoreData()
        verify(page.manualRefreshInProgress)
        verify(page.showingPageLoading)
        verify(!pull.enabled, "no second pull while one runs")
        page.manualRefreshStoreData()
        tryVerify(() => !page.manualRefreshInProgress, 5000)
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), before + 1, "one forced reload")
        page.menuOpen = true
        verify(!pull.enabled, "no pull while the menu is open")
        page.menuOpen = false
        scriptPreview(1000, 1000)
        openSelection(page, 0)
        verify(!pull.enabled, "no pull while the drawer is open")
    }

    function test_selectionFollowsThePlanAcrossReloads() {
        scriptCatalogue()
        const page = createStorePage()
        scriptPreview(1000, 1000)
        const drawer = openSelection(page, 5)
        compare(page.selectedSubIndex, 2)
        // The plans come back in another order: the selection follows plan 9, and the payment
        // method follows its id.
        Fixture.script(testBackend, [Fixture.plan(9, "Odd", 900, "Quarter", []), Fixture.plan(7, "Basic", 1000, "Month", [3])],
                       [Fixture.method(5, "Other", "epay"), Fixture.method(4, "Card", "stripe")], "¥")
        store.refreshStoreData()
        tryCompare(store, "isLoading", false)
        compare(page.selectedSubIndex, 0)
        compare(page.selectedPaymentIndex, 1, "the payment method is kept by id")
        verify(drawer.opened)
        compare(drawerItem(drawer, "drawerTitle").text, "1 Quarter")
        // Plan 9 disappears: the drawer closes instead of ordering another plan.
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [Fixture.method(4, "Card", "stripe")], "¥")
        store.refreshStoreData()
        tryCompare(store, "isLoading", false)
        compare(page.selectedSubIndex, -1)
        tryCompare(drawer, "opened", false)
    }

    function test_signOutEmptiesTheCatalogue() {
        scriptCatalogue()
        const page = createStorePage()
        compare(page.catalogPlanOptions.length, 6)
        auth.logout()
        compare(page.catalogPlanOptions.length, 0)
        compare(page.selectedPaymentIndex, -1)
        verify(!child(page, "storePullToRefresh").enabled)
        page.ensureStoreDataLoaded()
        verify(!page.pendingPageRefresh)
    }
}
