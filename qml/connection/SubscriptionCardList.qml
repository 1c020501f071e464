pragma ComponentBehavior: Bound
import QtQuick

// The account's subscriptions, a card each, each at least as high as the list.
ListView {
    id: cardList

    required property SubscribeHandler subscribeHandler
    required property Service service
    required property bool signedIn
    required property bool connectStarting
    required property bool pageActive
    // A subscription whose card should start the connect sweep when it is made.
    required property string queuedProgressUrl

    signal loginRequested()
    signal connectRequested(subscriptionUrl: string)
    signal nodePickerRequested(subscriptionUrl: string)
    // The card of queuedProgressUrl was made and started the sweep.
    signal queuedProgressTaken()

    // The card of the subscription, when the list has made it.
    function cardFor(subscriptionUrl: string): SubscriptionCard {
        const row = cardList.subscribeHandler.subscriptionModel.indexOfUrl(subscriptionUrl)
        return row < 0 ? null : cardList.itemAtIndex(row) as SubscriptionCard
    }

    objectName: "subscriptionCardsList"
    model: cardList.subscribeHandler.subscriptionModel
    clip: true
    spacing: 16

    delegate: SubscriptionCard {
        id: subscriptionCard
        objectName: "subscriptionCard"
        width: cardList.width
        height: Math.max(cardList.height, subscriptionCard.implicitHeight)
        signedIn: cardList.signedIn
        connectStarting: cardList.connectStarting
        pageActive: cardList.pageActive
        service: cardList.service
        subscribeHandler: cardList.subscribeHandler
        onLoginRequested: cardList.loginRequested()
        onDisconnectRequested: cardList.service.ToggleConnection()
        onConnectRequested: cardList.connectRequested(subscriptionCard.subscriptionUrl)
        onNodePickerRequested: cardList.nodePickerRequested(subscriptionCard.subscriptionUrl)
        Component.onCompleted: {
            if (subscriptionCard.subscriptionUrl === "" || subscriptionCard.subscriptionUrl !== cardList.queuedProgressUrl)
                return
            cardList.queuedProgressTaken()
            subscriptionCard.startConnectProgressAnimation()
        }
    }
}
