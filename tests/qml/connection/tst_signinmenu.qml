import QtQuick
import QtTest
import appclient

// Signing in from a view other than the connection page: the account's subscriptions are
// fetched at the sign-in itself, so the side menu shows them without the page ever opening.
TestCase {
    id: testCase
    name: "SignInMenu"

    when: windowShown
    width: 480
    height: 760

    // The context objects under names the views' own properties do not hide.
    readonly property var authObject: auth
    readonly property var subscriptionsObject: subscribeHandler

    Component {
        id: viewsComponent
        Row {
            property alias login: loginView
            property alias menu: menuPage
            LoginView {
                id: loginView
                width: 240
                height: 760
                auth: testCase.authObject
            }
            MenuPage {
                id: menuPage
                width: 240
                height: 760
                subscribeHandler: testCase.subscriptionsObject
            }
        }
    }

    function init() {
        testConnection.reset();
        testBackend.clear();
        Translations.setLanguagePreference("en");
    }

    function cleanup() {
        if (auth.isLoggedIn)
            auth.logout();
        testConnection.reset();
    }

    function typeText(text) {
        for (const character of text)
            keyClick(character);
    }

    function test_menuShowsTheSubscriptionsAfterSignIn() {
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: ["JP-01", "HK-01"]
            }
        ]);
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "menu-token"
            }
        });
        const views = createTemporaryObject(viewsComponent, testCase.parent ? testCase.parent : testCase);
        verify(views);
        const validity = findChild(views.menu, "validityText");
        compare(validity.text, "No valid subscription detected");

        const email = findChild(views.login, "emailField");
        mouseClick(email);
        keyClick(Qt.Key_A, Qt.ControlModifier);
        typeText("menu@example.com");
        mouseClick(findChild(views.login, "passwordField"));
        typeText("secret-pass");
        mouseClick(findChild(views.login, "loginButton"));
        tryVerify(() => auth.isLoggedIn, 20000);

        tryCompare(validity, "text", "Valid until No Subscription Info", 10000);
        compare(subscribeHandler.subscriptionCount, 1);
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), 1);
    }
}
