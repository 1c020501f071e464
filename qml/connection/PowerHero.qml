import QtQuick
import QtQuick.Shapes

// The hero panel: drifting blobs around a large power button with the line below it. A card's
// hero shows its connection through colour and plays the connect sweep and the reconnect flash;
// the empty hero (emptyMode) always wears the accent colours and has no progress ring.
Item {
    id: hero

    // The page that holds the hero is the current one.
    required property bool pageActive
    property bool emptyMode: false
    // Success colours instead of accent colours.
    property bool connectedLook: false
    // Keep the ring shown while the owner's sweep flags stand.
    property bool sweepActive: false
    property string statusText: ""
    // What the power button does, as a screen reader says it.
    property string actionName: ""
    // Shift+Tab on the power button is the owner's to handle (buttonBacktab).
    property bool ownBacktab: false

    readonly property string namePrefix: hero.emptyMode ? "emptyPower" : "power"
    readonly property color mainColor: hero.connectedLook ? Theme.successColor : Theme.accentColor
    readonly property color accentSoftColor: Theme.darkMode ? "#8be1ff" : "#3aa3eb"
    readonly property color accentShadowColor: Theme.darkMode ? "#5dc2ff" : "#1289e0"
    readonly property color successSoftColor: Theme.darkMode ? "#86f0dc" : "#39c1a4"
    readonly property color successShadowColor: Theme.darkMode ? "#42e4c8" : "#15b594"
    readonly property color softColor: hero.connectedLook ? hero.successSoftColor : hero.accentSoftColor
    readonly property color shadowColor: hero.connectedLook ? hero.successShadowColor : hero.accentShadowColor
    // The panel's height, and how far its owner lifts it.
    readonly property int panelHeight: 300
    readonly property int clusterLift: -10
    // A short window gives the hero less than its height: the button and its blobs shrink to
    // fit (down to minimumPanelHeight), the status line keeps its size.
    readonly property int minimumPanelHeight: 146
    readonly property real fit: Math.max(0.4, Math.min(1, (hero.height - 43) / 257))

    // The sweep has closed the ring; the owner shows its real state from here.
    signal connectSweepReleased
    signal reconnectFlashStarted
    signal reconnectFlashReleased
    signal clicked
    signal buttonFocused
    signal buttonBacktab

    function startConnectSweep(): void {
        powerProgressAnim.restart();
    }
    // The connect did not get under way: the ring goes at once (a running flash keeps its own).
    function stopConnectSweep(): void {
        if (!powerProgressAnim.running)
            return;
        powerProgressAnim.stop();
        if (!reconnectFlashAnim.running)
            powerProgressRing.sweepDeg = 0;
    }
    function startReconnectFlash(): void {
        reconnectFlashAnim.restart();
    }
    function pulse(): void {
        powerPulse.restart();
    }
    function focusButton(): void {
        powerButton.forceActiveFocus(Qt.TabFocusReason);
    }

    implicitHeight: hero.panelHeight

    // Someone can see the hero: it shows in the current page, with nothing over the page (no
    // dialog, sheet or overlay either: their dim hides the faint blobs), in a window that is
    // shown and not minimised. The blobs drift only then.
    readonly property bool seen: hero.visible && hero.pageActive && !LayerStack.modalOpen && hero.Window.visibility !== Window.Hidden && hero.Window.visibility !== Window.Minimized

    BlobField {
        id: blobField
        objectName: hero.emptyMode ? "emptyBlobField" : "blobField"
        // The field is 252 × 252 inside its blank border.
        width: 252 + 2 * blobField.margin
        height: 252 + 2 * blobField.margin
        anchors.horizontalCenter: parent.horizontalCenter
        y: 150 * hero.fit - 126 - blobField.margin
        scale: hero.fit
        // Unscaled, the picture lands on whole pixels and needs no filtering.
        smooth: hero.fit < 1
        mainColor: hero.mainColor
        softColor: hero.softColor
        shadowColor: hero.shadowColor
        strong: hero.connectedLook

        // Counted among the drift clock's viewers.
        property bool counted: false

        function countAsViewer(viewing: bool): void {
            if (viewing === blobField.counted)
                return;
            blobField.counted = viewing;
            DriftClock.viewers += viewing ? 1 : -1;
        }

        readonly property bool drifting: hero.seen
        onDriftingChanged: blobField.countAsViewer(blobField.drifting)
        Component.onCompleted: blobField.countAsViewer(blobField.drifting)
        Component.onDestruction: blobField.countAsViewer(false)

        Connections {
            target: DriftClock
            enabled: blobField.counted
            function onStep(elapsed: real): void {
                blobField.advance(elapsed);
            }
        }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 8

        Item {
            id: powerHeroContent
            objectName: hero.emptyMode ? "emptyPowerHeroContent" : "powerHeroContent"
            anchors.fill: parent

            Item {
                id: powerCluster
                objectName: hero.namePrefix + "Cluster"
                width: 214
                height: 214
                anchors.horizontalCenter: parent.horizontalCenter
                y: 150 * hero.fit - 115
                scale: hero.fit

                Rectangle {
                    objectName: hero.namePrefix + "Corona"
                    width: 200
                    height: 200
                    radius: 100
                    anchors.centerIn: parent
                    color: hero.softColor
                    opacity: 0.30
                    // Drawn once: the drift repaints the area around it at every step.
                    layer.enabled: true
                }

                Shape {
                    id: powerProgressRing
                    objectName: "powerProgressRing"
                    property real sweepDeg: 0
                    width: 214
                    height: 214
                    anchors.centerIn: parent
                    visible: !hero.emptyMode && (hero.sweepActive || sweepDeg > 0)
                    antialiasing: true
                    layer.enabled: visible
                    layer.samples: 4

                    ShapePath {
                        strokeColor: Theme.successColor
                        strokeWidth: 4
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        startX: 107
                        startY: 5
                        PathAngleArc {
                            id: powerProgressArc
                            centerX: 107
                            centerY: 107
                            radiusX: 102
                            radiusY: 102
                            startAngle: -90
                            sweepAngle: powerProgressRing.sweepDeg
                        }
                    }
                }

                KeyButton {
                    id: powerButton
                    objectName: hero.namePrefix + "Button"
                    width: 132
                    height: 132
                    anchors.centerIn: parent
                    focusRingRadius: 66
                    // At least 3 px as drawn, however far the hero shrinks.
                    focusRingThickness: 3 / hero.fit
                    scale: powerButton.hovered ? 1.08 : 1.0
                    Accessible.name: hero.actionName
                    onClicked: hero.clicked()
                    onActiveFocusChanged: {
                        if (powerButton.activeFocus)
                            hero.buttonFocused();
                    }
                    leavesBackward: hero.ownBacktab
                    onLeaving: hero.buttonBacktab()

                    Behavior on scale {
                        id: hoverScale
                        NumberAnimation {
                            duration: 140
                            easing.type: Easing.OutBack
                        }
                    }

                    Rectangle {
                        id: powerTapRing
                        objectName: hero.namePrefix + "TapRing"
                        anchors.fill: parent
                        radius: 66
                        color: "transparent"
                        border.width: 2
                        border.color: hero.softColor
                        opacity: 0
                        scale: 0.86
                    }
                    Rectangle {
                        id: powerTapFlash
                        objectName: hero.namePrefix + "TapFlash"
                        anchors.fill: parent
                        radius: 66
                        color: hero.softColor
                        opacity: 0
                        scale: 0.78
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        width: 64
                        height: 64
                        source: "qrc:/icons/connect.svg"
                        tint: "white"
                    }
                }
            }

            Column {
                y: 257 * hero.fit - 8 + (hero.emptyMode ? 22 : 18)
                anchors.left: parent.left
                anchors.right: parent.right

                Text {
                    objectName: hero.emptyMode ? "emptyStateLabel" : "statusText"
                    width: parent.width
                    text: hero.statusText
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: 18
                    font.weight: Theme.emphasisFontWeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: hero.emptyMode ? Text.WordWrap : Text.NoWrap
                    maximumLineCount: hero.emptyMode ? 3 : 1
                    elide: hero.emptyMode ? Text.ElideNone : Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: hero.statusText
                }
            }
        }
    }

    SequentialAnimation {
        id: powerProgressAnim
        PropertyAction {
            target: powerProgressRing
            property: "sweepDeg"
            value: 0
        }
        NumberAnimation {
            target: powerProgressRing
            property: "sweepDeg"
            from: 0
            to: 360
            duration: 1500
            easing.type: Easing.InOutCubic
        }
        ScriptAction {
            script: hero.connectSweepReleased()
        }
        PauseAnimation {
            duration: 200
        }
        NumberAnimation {
            target: powerProgressRing
            property: "sweepDeg"
            to: 0
            duration: 220
            easing.type: Easing.OutCubic
        }
    }

    SequentialAnimation {
        id: reconnectFlashAnim
        ScriptAction {
            script: {
                powerProgressRing.sweepDeg = 0;
                hero.reconnectFlashStarted();
            }
        }
        NumberAnimation {
            target: powerProgressRing
            property: "sweepDeg"
            from: 0
            to: 360
            duration: 1500
            easing.type: Easing.InOutCubic
        }
        ScriptAction {
            script: hero.reconnectFlashReleased()
        }
        NumberAnimation {
            target: powerProgressRing
            property: "sweepDeg"
            to: 0
            duration: 180
            easing.type: Easing.OutCubic
        }
    }

    SequentialAnimation {
        id: powerPulse
        ScriptAction {
            script: hoverScale.enabled = false
        }
        ParallelAnimation {
            NumberAnimation {
                target: powerTapRing
                property: "opacity"
                from: 0.95
                to: 0
                duration: 620
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: powerTapRing
                property: "scale"
                from: 0.78
                to: 1.42
                duration: 620
                easing.type: Easing.OutCubic
            }
            SequentialAnimation {
                NumberAnimation {
                    target: powerButton
                    property: "scale"
                    to: 0.92
                    duration: 90
                    easing.type: Easing.OutCubic
                }
                NumberAnimation {
                    target: powerButton
                    property: "scale"
                    to: powerButton.hovered ? 1.08 : 1.0
                    duration: 260
                    easing.type: Easing.OutBack
                }
            }
            SequentialAnimation {
                ParallelAnimation {
                    NumberAnimation {
                        target: powerTapFlash
                        property: "opacity"
                        from: 0
                        to: 0.52
                        duration: 80
                        easing.type: Easing.OutCubic
                    }
                    NumberAnimation {
                        target: powerTapFlash
                        property: "scale"
                        from: 0.78
                        to: 1.04
                        duration: 120
                        easing.type: Easing.OutCubic
                    }
                }
                ParallelAnimation {
                    NumberAnimation {
                        target: powerTapFlash
                        property: "opacity"
                        to: 0
                        duration: 420
                        easing.type: Easing.OutCubic
                    }
                    NumberAnimation {
                        target: powerTapFlash
                        property: "scale"
                        to: 1.22
                        duration: 420
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }
        ScriptAction {
            script: {
                powerTapRing.opacity = 0;
                powerTapRing.scale = 0.86;
                powerTapFlash.opacity = 0;
                powerTapFlash.scale = 0.78;
                powerButton.scale = Qt.binding(() => powerButton.hovered ? 1.08 : 1.0);
                hoverScale.enabled = true;
            }
        }
    }
}
