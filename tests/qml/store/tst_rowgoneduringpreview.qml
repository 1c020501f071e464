import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// A plan's row or a payment method's row clicked on a slow backend and removed while the price
// preview it asked for waits: the window goes on, and nothing opens for what is gone.
StoreViewCase {
    id: testCase
    name: "RowGoneDuringPreview"
    signedInAs: "slow@example.com"

    readonly property string previewPath: "/v1/public/order/pre"

    function test_planRowGone_data() {
        return [
            {
                tag: "signed out from the menu"
            },
            {
                tag: "reloaded without the period"
            },
            {
                tag: "renewal refused"
            }
        ];
    }

    function test_planRowGone(data) {
        scriptCatalogue();
        scriptPreview(3000, 3000);
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "INV-1"
            }
        });
        const view = createView();
        const page = visit(view, "storeButton", "storePage");
        tryVerify(() => store.planModel.loaded && !store.isLoading, 20000);
        const quarterly = shownRow(page, 1);
        compare(quarterly.quantity, 3);
        rowPreviewsAsked();
        testBackend.hold("POST", previewPath);
        whileWaiting(() => {
            if (data.tag === "signed out from the menu") {
                openMenu(view);
                mouseClick(child(view, "logoutButton"));
            } else if (data.tag === "reloaded without the period") {
                scriptPreview(3000, 3000);
                Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [12, 24])], [Fixture.method(4, "Card", "stripe")], "¥");
                store.refreshStoreData();
                tryVerify(() => !store.planModel.option(7, 3).valid && !store.isLoading, 20000, "reloaded: " + store.planModel.count + " " + store.isLoading);
            } else {
                // Rewards asks for the user information, which is refused, and so is the renewal.
                testBackend.reply("GET", "/v1/public/user/info", {
                    msg: "Unauthorized"
                }, 401);
                testBackend.reply("POST", "/v1/auth/login", {
                    msg: "Invalid email or password"
                }, 401);
                openMenu(view);
                mouseClick(child(view, "rewardButton"));
                tryVerify(() => !auth.isLoggedIn, 20000, "the session ended");
            }
            scriptPreview(3000, 3000); // none stays held into the next test
            testBackend.release(Fixture.preview(3000, 2700));
        });
        mouseClick(quarterly);
        waited();
        priced(page);
        const drawer = child(page, "purchaseDrawer");
        wait(50); // a late answer would open the sheet now
        verify(!drawer.visible, "nothing opens for the row that is gone");
        compare(page.selectedPlanId, 0);
        if (data.tag === "reloaded without the period") {
            verify(auth.isLoggedIn);
            compare(rowTexts(page, 0).label, "Monthly Pass");
            compare(rowTexts(page, 1).label, "Annual Pass");
        } else {
            verify(!auth.isLoggedIn);
            compare(store.planModel.count, 0);
        }
    }

    // The checkout sheet's payment row whose method a reload drops while its preview waits: the
    // sheet goes on with the method listed now and its price.
    function test_paymentRowGone() {
        const plans = [Fixture.plan(7, "Basic", 1000, "Month", [])];
        Fixture.script(testBackend, plans, [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(1000, 1000);
        const page = createStorePage();
        const drawer = openSelection(page, 0);
        priced(page);
        rowPreviewsAsked();
        testBackend.hold("POST", previewPath);
        whileWaiting(() => {
            scriptPreview(1000, 1000);
            Fixture.script(testBackend, plans, [Fixture.method(4, "Card", "stripe")], "¥");
            store.refreshStoreData();
            tryVerify(() => store.paymentMethodModel.count === 1 && !store.isLoading, 20000);
            testBackend.release(Fixture.preview(1700, 1700));
        });
        mouseClick(drawerItem(drawer, "paymentButton1"));
        waited();
        priced(page);
        compare(page.selectedPaymentId, 4);
        verify(drawer.opened);
        compare(drawerItem(drawer, "totalAmount").text, "¥10.00", "the price of the method listed");
        verify(drawerItem(drawer, "submitButton").available);
    }

    // Signed out and in as another account while the previous account's payment-method
    // preview waits: the next account's checkout lists its own methods, fetched for it.
    function test_nextAccountsOwnMethods_data() {
        return [
            {
                tag: "methods of its own",
                next: [Fixture.method(6, "Alipay", "alipay")]
            },
            {
                tag: "the same method",
                next: [Fixture.method(5, "Alipay", "alipay")]
            }
        ];
    }

    function test_nextAccountsOwnMethods(data) {
        const plans = [Fixture.plan(7, "Basic", 1000, "Month", [])];
        const methodsPath = "/v1/public/portal/payment-method";
        Fixture.script(testBackend, plans, [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(1000, 1000);
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "INV-1"
            }
        });
        const view = createView();
        const page = visit(view, "storeButton", "storePage");
        tryVerify(() => store.planModel.loaded && !store.isLoading, 20000);
        const drawer = openSelection(page, 0);
        priced(page);
        rowPreviewsAsked();
        testBackend.hold("POST", previewPath);
        whileWaiting(() => {
            keyClick(Qt.Key_Escape);
            tryCompare(drawer, "visible", false);
            Fixture.script(testBackend, plans, data.next, "¥");
            scriptPreview(1200, 1200);
            signOutAndIn(view, "next@example.com", "token-next-" + (++sessions));
            visit(view, "storeButton", "storePage");
            tryVerify(() => store.paymentMethodModel.loaded && !store.isLoading, 20000);
            testBackend.release(Fixture.preview(1700, 1700));
        });
        const loads = testBackend.requestCount("GET", methodsPath);
        mouseClick(drawerItem(drawer, "paymentButton1"));
        waited();
        priced(page);
        tryVerify(() => testBackend.requestCount("GET", methodsPath) > loads, 20000, "the next account's methods are fetched");
        tryVerify(() => store.paymentMethodModel.loaded && !store.isLoading, 20000);
        compare(store.paymentMethodModel.count, 1);
        const own = data.next[0].id;
        compare(store.paymentMethodModel.idAt(0), own);
        openSelection(page, 0);
        compare(drawerItem(drawer, "paymentButton0").methodId, own);
        compare(findChild(drawer.contentItem, "paymentButton1"), null, "only the next account's method");
        compare(page.selectedPaymentId, own);
    }
}
