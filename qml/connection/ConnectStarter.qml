import QtQuick

// The start of a connection from the connection page: it waits for the frame that shows the
// card's sweep, goes through the privilege path (with its password and root dialogs) and runs
// the service's steps. Fills the page so that its dialogs centre on it.
Item {
    id: connectStarter

    required property Service service

    // A connect waits for the frame that shows its sweep, or its start runs: no second one.
    property bool starting: false
    // The subscription whose connect waits for the rights ("": none), and its steps.
    property string pendingSubscriptionUrl: ""
    property var pendingAction: null
    // The connect that waits for the frame showing its sweep (startAfterFrame); null: none.
    property var queuedStart: null

    // The connect steps stopped before the core was started ("": nothing to say).
    signal failed(subscriptionUrl: string, message: string)
    // The core's start of the subscription has returned.
    signal startReturned(subscriptionUrl: string)
    // The password dialog closed: the keyboard focus goes back to the card's power button.
    signal focusReturnRequested(subscriptionUrl: string)

    // Why the service's last write of the configuration or start of the core failed. The values
    // are put in at once: a "%2" inside a file name must stay as it is.
    function failureText(): string {
        const values = connectStarter.service.failureArguments;
        return Translations.t(connectStarter.service.failure).replace(/%([1-9])/g, (placeholder, number) => values[Number(number) - 1] ?? placeholder);
    }

    // The card's power button on a subscription that is not the connected one, or a route
    // chosen in the node picker: whatever runs stops, and the subscription starts on its stored
    // servers.
    function connectSubscription(url: string): void {
        const connection = connectStarter.service;
        connectStarter.startAfterFrame(url, function () {
            if (connection.isConnected) {
                connection.ToggleConnection();
                // The other subscription still runs: starting this one would fail or mix them.
                if (connection.isConnected) {
                    connectStarter.failed(url, Translations.t("connection_stop_failed"));
                    return;
                }
            }
            if (!connection.selectSubscription(url)) {
                connectStarter.failed(url, connectStarter.failureText());
                return;
            }
            connection.ToggleConnection();
            if (!connection.isConnected)
                connectStarter.failed(url, connectStarter.failureText());
        });
    }

    // The core's start blocks the window for as long as it takes: it runs once the frame that
    // shows the sweep has been drawn (or soon after, should no frame come). Until it has returned
    // no other connect starts.
    function startAfterFrame(subUrl: string, connectAction: var): void {
        if (connectStarter.starting)
            return;
        connectStarter.starting = true;
        connectStarter.queuedStart = function () {
            connectStarter.connectWithPrivilegeCheck(subUrl, function () {
                connectAction();
                connectStarter.startReturned(subUrl);
            });
        };
        fallbackTimer.restart();
    }

    function runQueuedStart(): void {
        const run = connectStarter.queuedStart;
        connectStarter.queuedStart = null;
        fallbackTimer.stop();
        if (!run)
            return;
        try {
            run();
        } finally {
            connectStarter.starting = false;
        }
    }

    // Privilege path

    function connectWithPrivilegeCheck(subUrl: string, connectAction: var): void {
        const connection = connectStarter.service;
        if (connection.hasPrivileges) {
            connection.clearPendingConnection();
            connection.tunEnabled = true;
            connectAction();
            return;
        }
        connectStarter.pendingSubscriptionUrl = subUrl;
        if (connection.requiresPasswordInput) {
            connectStarter.pendingAction = connectAction;
            elevationDialog.open();
            return;
        }
        connection.preparePendingConnection(subUrl);
        const ok = connection.requestPrivileges();
        if (ok && connection.hasPrivileges) {
            connection.clearPendingConnection();
            connectStarter.pendingSubscriptionUrl = "";
            connection.tunEnabled = true;
            connectAction();
        } else if (!ok) {
            connectStarter.pendingSubscriptionUrl = "";
            connection.clearPendingConnection();
            connectStarter.failed(subUrl, "");
            // Nothing here can grant the rights: say so, and how to start with them, until the
            // user has read it.
            if (!connection.canRequestPrivileges)
                rootRequiredDialog.open();
        }
    }

    // After an accepted password.
    function finishElevatedConnect(): void {
        const connection = connectStarter.service;
        const action = connectStarter.pendingAction;
        connectStarter.pendingAction = null;
        connectStarter.focusReturnRequested(connectStarter.pendingSubscriptionUrl);
        if (!connection.hasPrivileges)
            return;
        connection.clearPendingConnection();
        connectStarter.pendingSubscriptionUrl = "";
        connection.tunEnabled = true;
        if (action)
            action();
    }

    function cancelElevatedConnect(): void {
        connectStarter.focusReturnRequested(connectStarter.pendingSubscriptionUrl);
        connectStarter.pendingAction = null;
        connectStarter.pendingSubscriptionUrl = "";
        connectStarter.service.clearPendingConnection();
    }

    // A change of account: no connect of the previous one waits or asks any more.
    function reset(): void {
        connectStarter.queuedStart = null;
        fallbackTimer.stop();
        connectStarter.starting = false;
        connectStarter.pendingAction = null;
        connectStarter.pendingSubscriptionUrl = "";
        elevationDialog.close();
        rootRequiredDialog.close();
    }

    MessageDialog {
        id: rootRequiredDialog
        objectName: "rootRequiredDialog"
        messageTitle: Translations.t("admin_privileges_required")
        messageText: Translations.t("tun_needs_root")
    }

    ElevationDialog {
        id: elevationDialog
        service: connectStarter.service
        pendingSubscriptionUrl: connectStarter.pendingSubscriptionUrl
        onPrivilegesGranted: connectStarter.finishElevatedConnect()
        onConnectCancelled: connectStarter.cancelElevatedConnect()
    }

    Connections {
        target: connectStarter.Window.window
        enabled: connectStarter.queuedStart !== null
        // Animations have advanced for the next frame; the start runs once it is drawn.
        function onAfterAnimating(): void {
            Qt.callLater(connectStarter.runQueuedStart);
        }
    }

    // No frame comes (a hidden window): the start runs all the same.
    Timer {
        id: fallbackTimer
        interval: 250
        repeat: false
        onTriggered: connectStarter.runQueuedStart()
    }
}
