import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The store page's orders with the real store handler against the fake backend: the purchase
// from the drawer through the payment overlay's states, the status checks and their polling,
// and the failure routing of an order.
StorePageCase {
    id: testCase
    name: "StoreOrders"
    signedInAs: "buyer@example.com"

    // An order call that returns without its outcome, because the account changed while it
    // waited, leaves no overlay and no purchase under way; a later redemption's order is not
    // taken by the store page.
    function test_accountChangeDuringCheckout() {
        scriptCatalogue("¥", true);
        verify(testBackend.passVersionCheck(updateUrl));
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 90000,
                refer_code: "INV-1"
            }
        });
        const page = createStorePage();
        scriptPreview(1000, 1000);
        scriptOrder("S1", {});
        const drawer = openSelection(page, 0);
        testBackend.hold("POST", "/v1/public/portal/order/checkout");
        whileWaiting(() => {
            auth.logout();
            testBackend.release({
                msg: "success",
                data: {
                    checkout_url: "https://pay.example/s1"
                }
            });
        });
        mouseClick(drawerItem(drawer, "submitButton"));
        waited();
        verify(!page.purchaseInProgress);
        verify(!page.paymentOverlayOpen, "no overlay over the sign-in view");
        compare(page.paymentState, "idle");
        verify(!overlayItem(page, "paymentOverlayLayer").visible);
        compare(openedUrls.urls, []);
        tryCompare(drawer, "visible", false);

        // The next account redeems points: its order is the reward page's alone.
        scriptCatalogue("¥", true);
        scriptOrder("R2", {
            type: "balance"
        });
        signIn("second@example.com");
        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 20000);
        tryVerify(() => rewardPage.rewardPointsValue >= 10, 20000);
        const checkouts = testBackend.requestCount("POST", "/v1/public/portal/order/checkout");
        mouseClick(child(rewardPage, "redeemButton"));
        const redeemDrawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(redeemDrawer, "opened", true);
        mouseClick(drawerItem(redeemDrawer, "submitButton"));
        compare(testBackend.requestCount("POST", "/v1/public/portal/order/checkout"), checkouts + 1, "one checkout of the redemption's order");
        compare(page.paymentState, "idle");
        verify(!page.paymentOverlayOpen);
        verify(child(rewardPage, "redeemFlash").success);
    }

    function test_purchaseStates() {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        scriptOrder("A1", {
            type: "stripe",
            checkout_url: "https://pay.example/c/1"
        });
        testBackend.hold("GET", "/v1/public/order/detail");
        const states = [];
        const record = () => states.push(page.paymentState);
        page.paymentStateChanged.connect(record);
        mouseClick(drawerItem(drawer, "submitButton"));
        page.paymentStateChanged.disconnect(record);
        compare(states, ["preparing", "opening", "waiting"]);
        tryCompare(drawer, "opened", false);
        verify(page.paymentOverlayOpen);
        verify(overlayItem(page, "paymentOverlayLayer").visible);
        compare(page.paymentOrderNo, "A1");
        compare(overlayItem(page, "paymentOrderNumber").text, "A1");
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment in progress");
        compare(overlayItem(page, "paymentOverlayMessage").text, "Complete the payment in your browser. We will update this screen automatically.");
        compare(openedUrls.urls, ["https://pay.example/c/1"]);
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"), {
            subscribe_id: 7,
            quantity: 3,
            payment: 4
        });
        compare(testBackend.lastRequestJson("POST", "/v1/public/portal/order/checkout"), {
            orderNo: "A1",
            returnUrl: updateUrl
        });
        compare(page.paymentPollAttempts, 1, "the first check goes out at once");
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/order/detail") === 1, 20000);
        verify(overlayItem(page, "paymentReturnButton").visible);
        verify(!overlayItem(page, "paymentOkButton").visible);
        verify(overlayItem(page, "paymentBusy").running);

        verify(testBackend.release({
            msg: "success",
            data: {
                order_no: "A1",
                status: 2
            }
        }));
        tryCompare(page, "paymentState", "success");
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment successful");
        compare(overlayItem(page, "paymentOverlayMessage").text, "Your payment was processed. Refreshing your subscription now...");
        verify(!overlayItem(page, "paymentOrderNumber").visible);
        verify(!overlayItem(page, "paymentBusy").visible);
        verify(overlayItem(page, "paymentOkButton").visible);
        verify(!findChild(page, "paymentPollTimer").running);
        clickOverlayButton(page, "paymentOkButton");
        compare(page.paymentState, "idle");
        verify(!page.paymentOverlayOpen);
        verify(!overlayItem(page, "paymentOverlayLayer").visible);
        verify(page.selectedSubIndex === 0 && page.selectedPlanQuantity === 3, "the selection stays");
        verify(!drawer.opened);
    }

    // No browser to take the checkout page (nothing to open it with, or an xdg-open that exits
    // with a failure after it took the link): the overlay says so and shows the link with a copy
    // button, claims no browser, the status checks go on, and the order still completes.
    function test_checkoutWithoutBrowserShowsTheLink_data() {
        return [
            {
                tag: "no opener"
            },
            {
                tag: "xdg-open fails",
                failingOpener: true
            },
        ];
    }

    function test_checkoutWithoutBrowserShowsTheLink(data) {
        scriptCatalogue();
        const page = createStorePage();
        if (data.failingOpener) {
            verify(openedUrls.useFailingOpener());
            ignoreWarning(/^\[LinkOpener\] xdg-open did not open the link/);
        } else {
            openedUrls.available = false;
        }
        startWaiting(page);
        compare(openedUrls.urls, []);
        const fallback = overlayItem(page, "linkFallback");
        tryCompare(fallback, "visible", true);
        compare(overlayItem(page, "linkFallbackUrl").text, "https://pay.example/b2");
        const message = overlayItem(page, "paymentOverlayMessage").text;
        compare(message, Translations.t("payment_waiting_unopened_message"));
        verify(message.indexOf("in your browser") < 0, message);
        verify(overlayItem(page, "paymentReturnButton").visible);
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/order/detail") >= 1, 20000);
        verify(findChild(page, "paymentPollTimer").running, "the status checks go on");
        tryVerify(() => !isPolishScheduled(fallback) && !isPolishScheduled(fallback.parent));
        clickOverlayButton(page, "linkFallbackCopy");
        compare(overlayItem(page, "linkFallbackCopy").text, "Link copied");

        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "B2",
                status: 2
            }
        });
        tryCompare(page, "paymentState", "success", 20000);
        verify(!fallback.visible);
    }

    function detailChecks() {
        return testBackend.requestCount("GET", "/v1/public/order/detail");
    }

    // The second check follows the poll timer's first turn: none is sent before it fires.
    function test_pollEveryThreeSeconds() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = findChild(page, "paymentPollTimer");
        let checksWhenFired = -1;
        const onFired = () => {
            if (checksWhenFired < 0)
                checksWhenFired = detailChecks();
        };
        timer.triggered.connect(onFired);
        startWaiting(page);
        tryVerify(() => detailChecks() === 1, 20000);
        verify(timer.running && timer.repeat);
        compare(timer.interval, 3000);
        tryVerify(() => detailChecks() === 2, 20000, "the second check at 3 s");
        timer.triggered.disconnect(onFired);
        compare(checksWhenFired, 1, "no second check before the poll timer fired");
        compare(page.paymentPollAttempts, 2);
        page.returnToStoreFromPayment();
    }

    function test_pollingRunsOutAfterHundredChecks() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = startWaiting(page);
        timer.interval = 40;
        tryCompare(page, "paymentState", "timeout", 20000);
        compare(page.paymentPollAttempts, 100);
        verify(!timer.running);
        const sent = detailChecks();
        verify(sent <= 100 && sent > 50, "at most one request per check: " + sent);
        compare(overlayItem(page, "paymentOverlayTitle").text, "Still waiting for payment");
        compare(overlayItem(page, "paymentOverlayMessage").text, "We have not received payment confirmation yet. You can check again later from the store.");
        // The timer has stopped: no check comes after it, however long one waits.
        wait(200);
        compare(detailChecks(), sent, "no 101st check");
        // A late answer still counts; a late check error does not.
        store.orderStatusFailed("B2", "Connection timed out", Failure.Timeout);
        compare(page.paymentState, "timeout");
        store.orderStatusUpdated("B2", 5);
        compare(page.paymentState, "success");
        page.resetPaymentOverlay();
    }

    function test_pollingPauses() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = startWaiting(page);
        timer.interval = 60;
        tryVerify(() => page.paymentPollAttempts >= 3, 20000);

        page.menuOpen = true;
        verify(!timer.running, "the menu pauses the checks");
        const attempts = page.paymentPollAttempts;
        wait(200); // the timer has stopped: no check comes while paused
        compare(page.paymentPollAttempts, attempts);
        page.menuOpen = false;
        verify(timer.running);

        page.active = false;
        verify(!timer.running, "an inactive page pauses the checks");
        verify(page.paymentOverlayOpen, "the overlay stays while waiting");
        const paused = page.paymentPollAttempts;
        wait(200); // the timer has stopped: no check comes while paused
        compare(page.paymentPollAttempts, paused);
        verify(overlayItem(page, "paymentReturnButton").visible);
        page.active = true;
        verify(timer.running);
        compare(page.paymentPollAttempts, paused, "the count goes on from where it was");
        tryVerify(() => page.paymentPollAttempts > paused, 20000);
        compare(page.selectedSubIndex, 0, "returning to an open overlay keeps the selection");

        // Back to the store: the check in flight is dropped and the overlay is gone.
        testBackend.hold("GET", "/v1/public/order/detail");
        timer.interval = 5000;
        page.pollPaymentStatus();
        // The checks before the hold were answered: wait for this one to reach the backend.
        tryVerify(() => testBackend.heldCount() > 0, 20000, "a status check is held");
        clickOverlayButton(page, "paymentReturnButton");
        compare(page.paymentState, "idle");
        verify(!page.paymentOverlayOpen);
        compare(page.paymentOrderNo, "");
        verify(testBackend.release({
            msg: "success",
            data: {
                order_no: "B2",
                status: 2
            }
        }));
        wait(100); // the dropped answer arrives and is ignored
        compare(page.paymentState, "idle", "the dropped answer changes nothing");
        compare(page.selectedSubIndex, 0);
    }

    function test_statusOutcomes_data() {
        return [
            {
                tag: "paid",
                status: 2,
                state: "success",
                message: "Your payment was processed. Refreshing your subscription now..."
            },
            {
                tag: "finished",
                status: 5,
                state: "success",
                message: "Your payment was processed. Refreshing your subscription now..."
            },
            {
                tag: "closed",
                status: 3,
                state: "failed",
                message: "The payment could not be completed. Please try again."
            },
            {
                tag: "failed",
                status: 4,
                state: "failed",
                message: "The payment could not be completed. Please try again."
            },
            {
                tag: "pending",
                status: 1,
                state: "waiting",
                message: "Complete the payment in your browser. We will update this screen automatically."
            }
        ];
    }

    function test_statusOutcomes(data) {
        scriptCatalogue();
        const page = createStorePage();
        startWaiting(page);
        store.orderStatusUpdated("other", 2);
        compare(page.paymentState, "waiting", "another order's status changes nothing");
        store.orderStatusFailed("B2", "Connection timed out", Failure.Timeout);
        compare(overlayItem(page, "paymentOverlayMessage").text, "Connection timed out");
        verify(findChild(page, "paymentPollTimer").running, "checks go on after a failed check");
        store.orderStatusUpdated("B2", data.status);
        compare(page.paymentState, data.state);
        compare(overlayItem(page, "paymentOverlayMessage").text, data.message);
        compare(findChild(page, "paymentPollTimer").running, data.state === "waiting");
        page.returnToStoreFromPayment();
        store.orderStatusUpdated("B2", 2);
        compare(page.paymentState, "idle", "an answer while the overlay is closed changes nothing");
    }

    function test_orderFailures_data() {
        return [
            {
                tag: "order refused",
                purchase: {
                    msg: ""
                },
                checkout: null,
                message: "Order failed. Please try again."
            },
            {
                tag: "unknown backend text",
                purchase: {
                    msg: "Plan sold out"
                },
                checkout: null,
                message: "Plan sold out"
            },
            {
                tag: "no checkout address",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: "success",
                    data: {
                        type: "stripe"
                    }
                },
                message: "Checkout link is unavailable. Please try again."
            },
            {
                tag: "checkout refused",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: ""
                },
                message: "Order failed. Please try again."
            },
            {
                tag: "plain http checkout",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: "success",
                    data: {
                        checkout_url: "http://pay.example/c3"
                    }
                },
                message: "Checkout link is unavailable. Please try again."
            },
            {
                tag: "script checkout",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: "success",
                    data: {
                        checkout_url: "javascript:alert(1)"
                    }
                },
                message: "Checkout link is unavailable. Please try again."
            }
        ];
    }

    function test_orderFailures(data) {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(1000, 1000);
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("POST", "/v1/public/order/purchase", data.purchase);
        if (data.checkout)
            testBackend.reply("POST", "/v1/public/portal/order/checkout", data.checkout);
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "failed");
        verify(!page.purchaseInProgress);
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment failed");
        compare(overlayItem(page, "paymentOverlayMessage").text, data.message);
        compare(overlayItem(page, "paymentOverlayMessage").textFormat, Text.PlainText);
        compare(openedUrls.urls, [], "nothing reaches the browser");
        compare(detailChecks(), 0);
        clickOverlayButton(page, "paymentOkButton");
        verify(!page.paymentOverlayOpen);
        compare(page.selectedSubIndex, 0, "the selection stays");
        compare(child(page, "storeErrorText").text, "");
    }

    function test_authExpired_data() {
        return [
            {
                tag: "while ordering",
                purchase: {
                    msg: "invalid access"
                },
                checkout: null,
                open: true,
                state: "failed",
                message: "Something went wrong. Please try again."
            },
            {
                tag: "at checkout",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "E5"
                    }
                },
                checkout: {
                    msg: "Invalid Access."
                },
                open: false,
                state: "opening",
                message: ""
            }
        ];
    }

    function test_authExpired(data) {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(1000, 1000);
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("POST", "/v1/public/order/purchase", data.purchase);
        if (data.checkout)
            testBackend.reply("POST", "/v1/public/portal/order/checkout", data.checkout);
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        const flash = child(page, "storeFlash");
        compare(flash.title, "Something went wrong");
        compare(flash.message, "Your sign-in could not be renewed just now. Check your network connection and try again.");
        verify(!flash.success);
        compare(page.paymentOverlayOpen, data.open);
        compare(page.paymentState, data.state);
        if (data.open)
            compare(overlayItem(page, "paymentOverlayMessage").text, data.message);
        verify(!page.purchaseInProgress);
        verify(!drawer.opened);
        if (!data.open) {
            // Leaving with the overlay closed mid-payment resets it.
            page.active = false;
            compare(page.paymentState, "idle");
        }
    }

    function test_authExpiredWhileWaiting() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = startWaiting(page);
        store.orderStatusFailed("B2", "Authentication expired, please log in again", Failure.ExpiredLogin);
        verify(!page.paymentOverlayOpen);
        compare(page.paymentState, "waiting");
        verify(!timer.running);
        compare(child(page, "storeFlash").title, "Something went wrong");
    }

    function test_balanceCheckoutOnTheOverlayIsPaid() {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(1000, 1000);
        scriptOrder("D4", {
            type: "balance"
        });
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "success", "a settled checkout does not stay in opening");
        verify(!page.purchaseInProgress);
        compare(openedUrls.urls, []);
        page.resetPaymentOverlay();
    }

    // After a purchase with a coupon, neither the row nor the next checkout keeps its price.
    function test_purchaseForgetsTheCoupon() {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        scriptPreview(3000, 2500, 500);
        drawerItem(drawer, "couponField").text = "SAVE5";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        priced(page);
        compare(drawerItem(drawer, "totalAmount").text, "¥25.00");
        scriptOrder("F1", {
            checkout_url: "https://pay.example/f1"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "F1",
                status: 2
            }
        });
        scriptPreview(3000, 3000);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase").coupon, "SAVE5");
        tryCompare(page, "paymentState", "success", 20000);
        clickOverlayButton(page, "paymentOkButton");
        tryVerify(() => !store.isLoading);
        compare(rowTexts(page, 1).price, "¥30.00", "the row shows its own price again");

        testBackend.hold("POST", "/v1/public/order/pre");
        whileWaiting(() => {
            compare(drawerItem(drawer, "totalAmount").text, "¥30.00");
            compare(drawerItem(drawer, "couponField").text, "");
            testBackend.release(Fixture.preview(3000, 3000));
        });
        openSelection(page, 1);
        waited();
        priced(page);
        compare(drawerItem(drawer, "totalAmount").text, "¥30.00");
        verify(!drawerItem(drawer, "discountRow").visible);
        compare(page.appliedCoupon, "");
    }
}
