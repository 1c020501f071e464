import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// What the connection page shows without subscriptions: the free-plan button, the empty hero and
// the button that leads to sign-in or the store. Always one pixel taller than the view, so a
// downward drag moves it for the pull-to-refresh.
Flickable {
    id: emptyStateFlickable

    required property bool signedIn
    // The page that holds it is the current one.
    required property bool pageActive
    required property bool claimInProgress
    // The last load of the subscription list failed: a retry is offered, not a plan.
    required property bool loadFailed

    signal claimFreeRequested
    // The hero or the route button: sign in, retry or the store, as the labels say.
    signal actionRequested

    // A control that took the keyboard focus below or above the view scrolls in (its top and
    // height in the content).
    function reveal(top: real, height: real): void {
        const bottom = top + height;
        if (top < emptyStateFlickable.contentY)
            emptyStateFlickable.contentY = top;
        else if (bottom > emptyStateFlickable.contentY + emptyStateFlickable.height)
            emptyStateFlickable.contentY = bottom - emptyStateFlickable.height;
    }

    objectName: "emptyStateFlickable"
    clip: true
    boundsBehavior: Flickable.DragOverBounds
    contentWidth: emptyStateFlickable.width
    contentHeight: Math.max(emptyStateFlickable.height + 1, emptyStateContent.implicitHeight)

    ColumnLayout {
        id: emptyStateContent
        objectName: "emptyStateContent"
        width: emptyStateFlickable.width
        height: Math.max(emptyStateFlickable.height, emptyStateContent.implicitHeight)
        spacing: 12

        KeyButton {
            id: freeTimeButton
            objectName: "freeTimeButton"

            Layout.fillWidth: true
            Layout.preferredHeight: 56
            enabled: emptyStateFlickable.pageActive && !emptyStateFlickable.claimInProgress
            opacity: freeTimeButton.enabled ? 1.0 : 0.68
            leftPadding: 14
            rightPadding: 14
            Accessible.name: freeTimeLabel.text
            onClicked: emptyStateFlickable.claimFreeRequested()
            onActiveFocusChanged: {
                if (freeTimeButton.activeFocus)
                    emptyStateFlickable.reveal(freeTimeButton.y, freeTimeButton.height);
            }

            Behavior on opacity {
                NumberAnimation {
                    duration: 120
                }
            }

            background: Rectangle {
                radius: Theme.menuItemRadius
                color: freeTimeButton.down || freeTimeButton.hovered ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
                border.width: 1
                border.color: Theme.hairlineColor

                Behavior on color {
                    ColorAnimation {
                        duration: 120
                    }
                }
            }

            contentItem: RowLayout {
                spacing: 12

                AppIcon {
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    source: "qrc:/icons/reward.svg"
                    tint: Theme.accentColor
                }
                Text {
                    id: freeTimeLabel
                    objectName: "freeTimeLabel"
                    Layout.fillWidth: true
                    text: Translations.t(emptyStateFlickable.claimInProgress ? "processing" : "get_free_time")
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                AppIcon {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    visible: !emptyStateFlickable.claimInProgress
                    source: "qrc:/icons/chevron-right.svg"
                    tint: Theme.mutedTextColor
                }
                BusyIndicator {
                    objectName: "freeTimeBusy"
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    visible: emptyStateFlickable.claimInProgress
                    running: visible
                }
            }
        }

        // The panel adds only what its smallest hero needs to the implicit height: the content
        // stays as tall as the view, and scrolls where the view is shorter.
        Rectangle {
            id: emptyPanel
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: emptyHero.minimumPanelHeight + emptyHero.clusterLift + emptyNodeSelectorButton.Layout.preferredHeight + emptyNodeSelectorButton.Layout.topMargin + 12
            color: "transparent"

            // The gaps above and below the hero are the first to go in a short view.
            ColumnLayout {
                id: emptyPanelColumn
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 30
                }

                ColumnLayout {
                    id: emptyHeroColumn
                    Layout.fillWidth: true
                    Layout.topMargin: emptyHero.clusterLift
                    spacing: 12

                    PowerHero {
                        id: emptyHero
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredHeight: emptyHero.panelHeight
                        Layout.maximumHeight: emptyHero.panelHeight
                        Layout.minimumHeight: emptyHero.minimumPanelHeight
                        pageActive: emptyStateFlickable.pageActive
                        emptyMode: true
                        // Signed out, the two buttons are named by what each does.
                        actionName: emptyNodeSelectorButton.shouldPromptLogin ? Translations.t("sign_in_to_connect") : emptyNodeSelectorButton.label
                        onButtonFocused: emptyStateFlickable.reveal(emptyPanel.y + emptyPanelColumn.y + emptyHeroColumn.y + emptyHero.y, emptyHero.height)
                        // A failed load is no empty account.
                        statusText: Translations.t(!emptyStateFlickable.signedIn ? "not_logged_in" : (emptyStateFlickable.loadFailed ? "error_fetch_failed" : "no_purchased_subscription"))
                        onClicked: {
                            emptyHero.pulse();
                            emptyStateFlickable.actionRequested();
                        }
                    }

                    RouteButton {
                        id: emptyNodeSelectorButton
                        objectName: "emptyNodeSelectorButton"
                        readonly property bool shouldPromptLogin: !emptyStateFlickable.signedIn
                        readonly property bool offersRetry: !emptyNodeSelectorButton.shouldPromptLogin && emptyStateFlickable.loadFailed
                        iconSource: emptyNodeSelectorButton.shouldPromptLogin ? "qrc:/icons/lock.svg" : (emptyNodeSelectorButton.offersRetry ? "qrc:/icons/globe.svg" : "qrc:/icons/store.svg")
                        label: Translations.t(emptyNodeSelectorButton.shouldPromptLogin ? "sign_in_account" : (emptyNodeSelectorButton.offersRetry ? "retry" : "purchase_plan"))
                        Accessible.name: emptyNodeSelectorButton.shouldPromptLogin ? Translations.t("sign_in_to_choose_route") : emptyNodeSelectorButton.label
                        onClicked: emptyStateFlickable.actionRequested()
                        onActiveFocusChanged: {
                            if (emptyNodeSelectorButton.activeFocus)
                                emptyStateFlickable.reveal(emptyPanel.y + emptyPanelColumn.y + emptyHeroColumn.y + emptyNodeSelectorButton.y, emptyNodeSelectorButton.height);
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 31
                }
            }
        }
    }
}
