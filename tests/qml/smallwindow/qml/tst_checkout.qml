import QtQuick
import QtTest
import appclient

// The checkout sheet in a short window: Tab and Shift+Tab bring each of its controls, Purchase
// included, whole into the sheet's visible part.
SmallWindowCase {
    id: testCase
    name: "SmallCheckout"

    function test_tabBringsEachControlIntoView() {
        testBackend.reply("GET", "/v1/common/site/config", {
            msg: "success",
            data: {
                site_name: "Shop",
                currency: {
                    currency_unit: "CNY",
                    currency_symbol: "¥"
                }
            }
        });
        testBackend.reply("GET", "/v1/public/subscribe/list", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 7,
                        name: "Monthly",
                        description: "Monthly",
                        unit_price: 1000,
                        unit_time: "Month",
                        discount: [],
                        traffic: 1024,
                        speed_limit: 0,
                        device_limit: 3
                    }
                ]
            }
        });
        testBackend.reply("GET", "/v1/public/portal/payment-method", {
            msg: "success",
            data: {
                list: [1, 2, 3].map(id => ({
                            id: id,
                            name: "Method " + id,
                            // Not "balance": that one pays with points and is not listed here.
                            platform: "alipay",
                            icon: "",
                            fee_percent: 0,
                            fee_amount: 0
                        }))
            }
        });
        testBackend.reply("POST", "/v1/public/order/pre", {
            msg: "success",
            data: {
                price: 1000,
                amount: 1000,
                discount: 0,
                coupon_discount: 0,
                fee_amount: 0
            }
        });
        createMain();
        signIn();
        openMenu();
        mouseClick(child("storeButton"));
        tryVerify(() => findChild(main, "storePage") !== null && child("storePage").active, 5000, "the store shows");
        const page = child("storePage");
        tryVerify(() => findChild(page, "planRow0") !== null, 5000, "the plan row was made");
        tryCompare(child("storeLoadingOverlay"), "active", false, 5000);
        waitForClickGuards();
        mouseClick(findChild(page, "planRow0"));
        const drawer = findChild(page, "purchaseDrawer");
        tryVerify(() => drawer.opened, 5000, "the checkout sheet opened");
        const submit = findChild(drawer.contentItem, "submitButton");
        // The sheet opens on the first payment method: Space chooses it, and Purchase can be
        // pressed once the method's price has answered.
        const first = findChild(drawer.contentItem, "paymentButton0");
        tryVerify(() => focused() === first, 5000, "the first payment method has the focus");
        keyClick(Qt.Key_Space);
        tryVerify(() => !drawer.previewLoading && submit.enabled, 5000, "Purchase can be pressed");
        tryVerify(() => showsWhole(first), 2000, "the first method shows");
        compare(scrollBarFaults(), [], "the sheet's scroll bar on " + screenName());
        // Round the sheet past Purchase, then back.
        for (let i = 0; i < 8 && focused() !== submit; ++i)
            tabShowsEach(1);
        compare(focused(), submit, "Tab reaches Purchase");
        tabShowsEach(6);
        tabShowsEach(6, Qt.ShiftModifier);
    }
}
