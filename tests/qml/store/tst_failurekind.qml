import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The purchase flow decides by the kind a failure carries, not by its wording: a status check
// the backend refuses for an expired login ends the wait, whatever words it uses.
StorePageCase {
    id: testCase
    name: "FailureKind"
    signedInAs: "buyer@example.com"

    function startWaiting(page, detailReply, detailStatus) {
        verify(testBackend.passVersionCheck(updateUrl));
        scriptPreview(1000, 1000);
        scriptOrder("B2", {
            checkout_url: "https://pay.example/b2"
        });
        testBackend.reply("GET", "/v1/public/order/detail", detailReply, detailStatus);
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "waiting");
    }

    function test_statusFailure_data() {
        return [
            {
                tag: "login-expired wording outside the phrase table",
                reply: {
                    msg: "Invalid access token"
                },
                status: 200,
                expired: true
            },
            {
                tag: "unauthorized, in any case",
                reply: {
                    msg: "Unauthorized"
                },
                status: 200,
                expired: true
            },
            {
                tag: "HTTP 401",
                reply: {
                    msg: "token revoked"
                },
                status: 401,
                expired: true
            },
            {
                tag: "a refusal that only mentions expiry",
                reply: {
                    msg: "Authentication expired, please log in again soon"
                },
                status: 200,
                expired: false,
                detail: "Authentication expired, please log in again soon"
            },
            {
                tag: "server error",
                reply: {
                    msg: "boom"
                },
                status: 500,
                expired: false,
                detail: "Server error, please try again later"
            },
        ];
    }

    function test_statusFailure(data) {
        scriptCatalogue();
        const page = createStorePage();
        const failed = createTemporaryObject(statusSpy, testCase);
        startWaiting(page, data.reply, data.status);
        failed.wait(10000);
        compare(failed.signalArguments[0][2], data.expired ? Failure.ExpiredLogin : data.status === 500 ? Failure.Unknown : Failure.Refused);
        if (data.expired) {
            tryVerify(() => !page.paymentOverlayOpen);
            compare(child(page, "storeFlash").title, "Something went wrong");
            verify(!findChild(page, "paymentPollTimer").running);
        } else {
            verify(page.paymentOverlayOpen);
            compare(page.paymentState, "waiting");
            compare(page.paymentStatusDetail, Translations.translateError(data.detail));
        }
    }

    Component {
        id: statusSpy
        SignalSpy {
            target: store
            signalName: "orderStatusFailed"
        }
    }
}
