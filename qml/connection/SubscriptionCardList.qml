pragma ComponentBehavior: Bound
import QtQuick

// The account's subscriptions, a card each, each as high as the list (or as its controls need,
// should the list be shorter); the list comes to rest on a whole card. It keeps, by key, which
// card shows a connect sweep, also for a resumed connection whose card is made later.
ListView {
    id: cardList

    required property SubscribeHandler subscribeHandler
    required property Service service
    required property bool signedIn
    required property bool connectStarting
    required property bool pageActive

    signal loginRequested
    signal connectRequested(subscriptionUrl: string)
    signal nodePickerRequested(subscriptionUrl: string)
    // The card in row is to take the keyboard focus on its route button or its power button.
    signal focusRequested(row: int, onRoute: bool)
    // The connect of the subscription did not get under way: its card goes back to idle.
    signal connectAborted(subscriptionUrl: string)

    // The subscription whose connect sweep runs ("": none), by key: a card made again while it
    // runs picks it up. One at a time: a connect on another card takes it over.
    property string connectingUrl: ""
    // The card whose control has the keyboard focus, by key, and which control (its route
    // button or its power button): a card made again after a refresh takes it back.
    property string keyFocusUrl: ""
    property bool keyFocusOnRoute: false
    // The subscription of a resumed connection whose card may not exist yet; its card takes the
    // sweep when it is made, only while the sweep would still run ("": none).
    property string queuedProgressUrl: ""
    // A resumed connection whose subscription is not listed yet: its sweep shows once the list
    // has it (resumeProgress again after the load).
    property string pendingResumeUrl: ""

    // The card in view, by its row: the one nearest to the list's top (cards are all as high).
    readonly property int shownRow: {
        const step = (cardList.contentHeight + cardList.spacing) / Math.max(1, cardList.count);
        const row = step > 0 ? Math.round((cardList.contentY - cardList.originY) / step) : 0;
        return Math.max(0, Math.min(cardList.count - 1, row));
    }
    // The subscription name of the card in view, kept by that card.
    property string shownName: ""

    function setConnecting(subscriptionUrl: string, inProgress: bool): void {
        if (inProgress)
            cardList.connectingUrl = subscriptionUrl;
        else if (cardList.connectingUrl === subscriptionUrl)
            cardList.connectingUrl = "";
    }

    function abortConnect(subscriptionUrl: string): void {
        cardList.setConnecting(subscriptionUrl, false);
        cardList.connectAborted(subscriptionUrl);
    }

    function holds(item: Item): bool {
        for (let ancestor = item; ancestor; ancestor = ancestor.parent) {
            if (ancestor === cardList)
                return true;
        }
        return false;
    }

    // Tab from a card's route button or Shift+Tab from its power button: the next card in
    // reading order, or what follows (precedes) the list.
    function moveFocus(row: int, from: Item, forward: bool): void {
        const next = row + (forward ? 1 : -1);
        if (next >= 0 && next < cardList.count) {
            cardList.positionViewAtIndex(next, ListView.Beginning);
            cardList.focusRequested(next, !forward);
            return;
        }
        let item = from.nextItemInFocusChain(forward) as Item;
        while (item && item !== from && cardList.holds(item))
            item = item.nextItemInFocusChain(forward) as Item;
        if (item && item !== from)
            item.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    // The subscription's row (-1: not listed).
    function rowOf(subscriptionUrl: string): int {
        return cardList.subscribeHandler.subscriptionModel.indexOfUrl(subscriptionUrl);
    }

    // The card of the subscription, when the list has made it.
    function cardFor(subscriptionUrl: string): SubscriptionCard {
        const row = cardList.rowOf(subscriptionUrl);
        return row < 0 ? null : cardList.itemAtIndex(row) as SubscriptionCard;
    }

    // The card of the subscription starts its connect sweep.
    function showProgress(subscriptionUrl: string): void {
        const card = cardList.cardFor(subscriptionUrl);
        if (!card)
            return;
        cardList.takeQueuedProgress(subscriptionUrl);
        card.startConnectProgressAnimation();
    }

    function flashReconnect(subscriptionUrl: string): void {
        const card = cardList.cardFor(subscriptionUrl);
        if (card)
            card.startReconnectFlash();
    }

    // The core's start of the subscription has returned.
    function connectStartReturned(subscriptionUrl: string): void {
        const card = cardList.cardFor(subscriptionUrl);
        if (card)
            card.connectStartReturned();
    }

    // True once: the card of this subscription was found for a resumed connection and has not
    // shown it yet, and the sweep would still run.
    function takeQueuedProgress(subscriptionUrl: string): bool {
        if (subscriptionUrl === "" || cardList.queuedProgressUrl !== subscriptionUrl)
            return false;
        cardList.queuedProgressUrl = "";
        queuedProgressTimer.stop();
        return true;
    }

    // The sweep of a resumed connection; false while its subscription has no card yet.
    function resumeProgress(subscriptionUrl: string): bool {
        if (subscriptionUrl === "")
            return false;
        if (cardList.rowOf(subscriptionUrl) < 0) {
            cardList.pendingResumeUrl = subscriptionUrl;
            return false;
        }
        cardList.pendingResumeUrl = "";
        // Kept for the sweep's time: the list may create the card only after this turn.
        cardList.queuedProgressUrl = subscriptionUrl;
        queuedProgressTimer.restart();
        cardList.showProgress(subscriptionUrl);
        return true;
    }

    // The keyboard focus to a card's route button or power button.
    function focusCard(subscriptionUrl: string, onRoute: bool): void {
        const row = cardList.rowOf(subscriptionUrl);
        if (row < 0)
            return;
        cardList.positionViewAtIndex(row, ListView.Beginning);
        cardList.focusRequested(row, onRoute);
    }

    // The first card takes the keyboard focus on its power button, made now where the list has
    // not made it yet; false where there is no card to take it.
    function focusFirstCard(): bool {
        if (cardList.count === 0)
            return false;
        cardList.forceLayout();
        cardList.positionViewAtIndex(0, ListView.Beginning);
        cardList.focusRequested(0, false);
        return FocusChain.within(cardList.Window.activeFocusItem, cardList) && cardList.Window.activeFocusItem !== cardList;
    }

    // A change of account: no sweep of the previous one shows or waits.
    function forgetProgress(): void {
        cardList.queuedProgressUrl = "";
        queuedProgressTimer.stop();
        cardList.pendingResumeUrl = "";
        cardList.connectingUrl = "";
    }

    // The keyboard focus rests on the list itself only when the card that had it went (a refresh
    // dropped its subscription): the card with that key, or else the first, takes it once the
    // list has made its cards.
    readonly property bool holdsFocusItself: cardList.activeFocus && cardList.Window.activeFocusItem === cardList
    onHoldsFocusItselfChanged: {
        if (cardList.holdsFocusItself)
            focusRestorer.restart();
    }
    onCountChanged: {
        if (cardList.holdsFocusItself)
            focusRestorer.restart();
    }

    function restoreFocus(): void {
        if (!cardList.holdsFocusItself || cardList.count === 0)
            return;
        const row = cardList.rowOf(cardList.keyFocusUrl);
        cardList.positionViewAtIndex(Math.max(row, 0), ListView.Beginning);
        cardList.focusRequested(Math.max(row, 0), row >= 0 && cardList.keyFocusOnRoute);
    }

    Timer {
        id: focusRestorer
        interval: 0
        onTriggered: cardList.restoreFocus()
    }

    Timer {
        id: queuedProgressTimer
        interval: 1500
        repeat: false
        onTriggered: cardList.queuedProgressUrl = ""
    }

    // A wheel turn (120 units, the sum of a touchpad's small steps) moves one whole card.
    WheelHandler {
        id: cardWheel
        property real remainder: 0
        target: null
        onWheel: event => {
            cardWheel.remainder += event.angleDelta.y;
            const steps = Math.trunc(cardWheel.remainder / 120);
            if (steps === 0)
                return;
            cardWheel.remainder -= steps * 120;
            const shown = cardList.indexAt(0, cardList.contentY + cardList.height / 2);
            const row = Math.max(0, Math.min(cardList.count - 1, shown - steps));
            cardList.positionViewAtIndex(row, ListView.Beginning);
        }
    }

    objectName: "subscriptionCardsList"
    model: cardList.subscribeHandler.subscriptionModel
    clip: true
    spacing: 16
    snapMode: ListView.SnapOneItem
    // No current card: the list would give it the focus, taking it from the control that has it.
    currentIndex: -1

    delegate: SubscriptionCard {
        id: subscriptionCard
        objectName: "subscriptionCard"
        width: cardList.width
        height: Math.max(cardList.height, subscriptionCard.minimumHeight)
        connectInProgress: cardList.connectingUrl !== "" && cardList.connectingUrl === subscriptionCard.url
        signedIn: cardList.signedIn
        connectStarting: cardList.connectStarting
        // The list makes the card below ahead of time: a card out of view counts as away.
        pageActive: cardList.pageActive && subscriptionCard.y < cardList.contentY + cardList.height && subscriptionCard.y + subscriptionCard.height > cardList.contentY
        service: cardList.service
        subscribeHandler: cardList.subscribeHandler
        cardCount: cardList.count
        onLoginRequested: cardList.loginRequested()
        onDisconnectRequested: cardList.service.ToggleConnection()
        onConnectRequested: cardList.connectRequested(subscriptionCard.subscriptionUrl)
        onNodePickerRequested: cardList.nodePickerRequested(subscriptionCard.subscriptionUrl)
        onConnectProgressSet: inProgress => cardList.setConnecting(subscriptionCard.url, inProgress)
        onControlFocused: onRoute => {
            cardList.keyFocusUrl = subscriptionCard.url;
            cardList.keyFocusOnRoute = onRoute;
            cardList.positionViewAtIndex(subscriptionCard.index, ListView.Beginning);
        }
        onFocusLeaving: forward => cardList.moveFocus(subscriptionCard.index, cardList.Window.activeFocusItem, forward)

        Binding {
            target: cardList
            property: "shownName"
            value: subscriptionCard.name
            when: subscriptionCard.index === cardList.shownRow
            restoreMode: Binding.RestoreNone
        }

        Connections {
            target: cardList
            function onFocusRequested(row: int, onRoute: bool): void {
                if (row === subscriptionCard.index)
                    subscriptionCard.focusControl(onRoute);
            }
            function onConnectAborted(subscriptionUrl: string): void {
                if (subscriptionUrl === subscriptionCard.url)
                    subscriptionCard.abortConnectProgress();
            }
        }

        Component.onCompleted: {
            if (subscriptionCard.url !== "" && subscriptionCard.url === cardList.keyFocusUrl && cardList.activeFocus && cardList.Window.activeFocusItem === cardList)
                subscriptionCard.focusControl(cardList.keyFocusOnRoute);
            if (cardList.takeQueuedProgress(subscriptionCard.subscriptionUrl))
                subscriptionCard.startConnectProgressAnimation();
        }
    }
}
