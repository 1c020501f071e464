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

    signal claimFreeRequested()
    // The hero or the route button: sign in, retry or the store, as the labels say.
    signal actionRequested()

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

        Rectangle {
            id: freeTimeButton
            objectName: "freeTimeButton"
            readonly property bool hovered: freeTimeButtonHover.hovered
            readonly property bool down: freeTimeButtonTap.pressed

            Layout.fillWidth: true
            Layout.preferredHeight: 56
            enabled: emptyStateFlickable.pageActive && !emptyStateFlickable.claimInProgress
            radius: Theme.menuItemRadius
            color: freeTimeButton.down || freeTimeButton.hovered ? Theme.activeBackgroundColor
                                                                 : Theme.hoverBackgroundColor
            border.width: 1
            border.color: Theme.hairlineColor
            opacity: freeTimeButton.enabled ? 1.0 : 0.68

            Behavior on color { ColorAnimation { duration: 120 } }
            Behavior on opacity { NumberAnimation { duration: 120 } }

            HoverHandler {
                id: freeTimeButtonHover
                cursorShape: freeTimeButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
            TapHandler {
                id: freeTimeButtonTap
                objectName: "freeTimeButtonTap"
                enabled: freeTimeButton.enabled
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: emptyStateFlickable.claimFreeRequested()
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 12

                AppIcon {
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    source: "qrc:/icons/reward.svg"
                    tint: Theme.accentColor
                }
                Text {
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

        // The panel adds nothing to the implicit height: the content stays as tall as the view.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: 0
            color: "transparent"

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 14
                spacing: 14

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 2
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: emptyHero.clusterLift
                    spacing: 12

                    PowerHero {
                        id: emptyHero
                        Layout.fillWidth: true
                        Layout.preferredHeight: emptyHero.panelHeight
                        pageActive: emptyStateFlickable.pageActive
                        emptyMode: true
                        // A failed load is no empty account.
                        statusText: Translations.t(!emptyStateFlickable.signedIn ? "not_logged_in"
                            : (emptyStateFlickable.loadFailed ? "error_fetch_failed"
                                                              : "no_purchased_subscription"))
                        onClicked: {
                            emptyHero.pulse()
                            emptyStateFlickable.actionRequested()
                        }
                    }

                    RouteButton {
                        id: emptyNodeSelectorButton
                        objectName: "emptyNodeSelectorButton"
                        areaName: "emptyNodeSelectorArea"
                        readonly property bool shouldPromptLogin: !emptyStateFlickable.signedIn
                        readonly property bool offersRetry: !emptyNodeSelectorButton.shouldPromptLogin
                            && emptyStateFlickable.loadFailed
                        iconSource: emptyNodeSelectorButton.shouldPromptLogin ? "qrc:/icons/lock.svg"
                            : (emptyNodeSelectorButton.offersRetry ? "qrc:/icons/globe.svg" : "qrc:/icons/store.svg")
                        label: Translations.t(emptyNodeSelectorButton.shouldPromptLogin ? "sign_in_account"
                            : (emptyNodeSelectorButton.offersRetry ? "retry" : "purchase_plan"))
                        onClicked: emptyStateFlickable.actionRequested()
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 3
                }
            }
        }
    }
}
