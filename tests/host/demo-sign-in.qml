// Drives the demo client as a person would: waits for the version gate, signs in with the demo
// account, waits for the account's subscriptions and connects through the first. Prints
// "[Demo check] …" lines and quits with 0 when connected, 1 on a failure.
import QtQuick

QtObject {
    id: driver

    required property var window
    property var tools
    property string email: "demo@dravelmont.test"
    property string password: "demo1234"
    property string step: "gate"
    property int ticks: 0

    function report(text: string): void {
        console.log("[Demo check] " + text);
    }

    function fail(text: string): void {
        report("FAILED: " + text);
        Qt.exit(1);
    }

    // The first item under root whose objectName is name, or null.
    function findItem(root: var, name: string): var {
        if (!root)
            return null;
        if (root.objectName === name)
            return root;
        const children = root.children || [];
        for (let i = 0; i < children.length; ++i) {
            const found = findItem(children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    // The sign-in page's own fields and button, once the page exists; false while it does not.
    function signInThroughPage(): bool {
        const emailField = findItem(driver.window.contentItem, "loginEmailField");
        const passwordField = findItem(driver.window.contentItem, "loginPasswordField");
        const button = findItem(driver.window.contentItem, "loginButton");
        if (!emailField || !passwordField || !button)
            return false;
        emailField.text = driver.email;
        passwordField.text = driver.password;
        button.clicked();
        return true;
    }

    property Timer timer: Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: driver.advance()
    }

    // The client's calls may run the event loop (a request that waits for its answer): the timer
    // must not step the driver again from inside one.
    property bool advancing: false

    function advance(): void {
        if (advancing)
            return;
        advancing = true;
        try {
            advanceStep();
        } finally {
            advancing = false;
        }
    }

    function advanceStep(): void {
        if (++ticks > 300)
            return fail("no progress in step " + step);
        // qmllint disable unqualified
        if (step === "gate") {
            if (versionChecker.updateRequired)
                return fail("the version gate closed: " + versionChecker.errorMessage);
            if (!versionChecker.canUseApp)
                return;
            report("version gate open");
            step = "sign in";
        } else if (step === "sign in") {
            if (auth.isLoggedIn || auth.isLoading || auth.isInitializing)
                return;
            if (signInThroughPage()) {
                report("signing in through the sign-in page");
            } else {
                report("signing in through auth (no sign-in page yet)");
                auth.login(driver.email, driver.password);
            }
            step = "signed in";
        } else if (step === "signed in") {
            if (!auth.isLoggedIn)
                return;
            report("signed in as " + auth.userEmail);
            step = "subscriptions";
        } else if (step === "subscriptions") {
            if (!subscribeHandler.hasFetchedNodes) {
                if (!subscribeHandler.isLoading && ticks % 10 === 0)
                    subscribeHandler.fetchNodes();
                return;
            }
            const names = [];
            for (let i = 0; i < subscribeHandler.subscriptionCount; ++i) {
                const item = subscribeHandler.getSubscription(i);
                names.push(item.name + " (" + item.node_count + " countries)");
            }
            report("subscriptions: " + names.join(", "));
            step = "connect";
        } else if (step === "connect") {
            // As the connection page does once the privilege check passed.
            if (!service.hasPrivileges)
                return fail("the demo build does not count as elevated");
            const first = subscribeHandler.getSubscription(0);
            service.tunEnabled = true;
            if (!service.selectSubscription(first.url))
                return fail("the subscription could not be selected");
            service.ToggleConnection();
            step = "connected";
        } else if (step === "connected") {
            if (!service.isConnected || service.selectedProxy === "")
                return;
            report("connected through " + service.selectedProxy);
            service.ToggleConnection();
            timer.stop();
            Qt.quit();
        }
    // qmllint enable unqualified
    }
}
