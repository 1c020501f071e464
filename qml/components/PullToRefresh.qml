import QtQuick
import QtQuick.Shapes

// Pull-down-to-refresh for a Flickable or ListView: a drag that pulls the content at least
// triggerDistance below its resting position and is released emits refreshRequested().
Item {
    id: pull

    property Flickable targetFlickable: null
    property bool enabled: true
    property bool refreshing: false
    property real minimumTriggerDistance: 72

    readonly property real triggerDistance: Math.max(minimumTriggerDistance, height / 6)
    readonly property real restingContentY: targetFlickable ? targetFlickable.originY : 0
    readonly property real pullDistance: targetFlickable ? Math.max(0, restingContentY - targetFlickable.contentY) : 0
    readonly property real progress: Math.min(1, pullDistance / triggerDistance)
    readonly property real indicatorTopOffset: 10 + 28 * progress

    property bool pulledDuringDrag: false
    property bool triggerArmed: false

    signal refreshRequested

    function setUpTarget(): void {
        if (pull.targetFlickable)
            pull.targetFlickable.boundsBehavior = Flickable.DragOverBounds;
    }

    anchors.fill: parent
    z: 70
    visible: enabled && !refreshing && pullDistance > 2

    Component.onCompleted: setUpTarget()
    onTargetFlickableChanged: setUpTarget()

    Connections {
        target: pull.targetFlickable

        function onDraggingChanged(): void {
            const target = pull.targetFlickable;
            if (!pull.enabled || !target) {
                pull.pulledDuringDrag = false;
                return;
            }
            if (target.dragging) {
                pull.pulledDuringDrag = pull.pullDistance > 0;
                pull.triggerArmed = pull.progress >= 1;
                return;
            }
            if (pull.pulledDuringDrag && !pull.refreshing && pull.triggerArmed)
                pull.refreshRequested();
            pull.pulledDuringDrag = false;
            pull.triggerArmed = false;
        }

        function onContentYChanged(): void {
            const target = pull.targetFlickable;
            if (pull.enabled && target && target.dragging) {
                pull.pulledDuringDrag = pull.pullDistance > 0;
                if (pull.progress >= 1)
                    pull.triggerArmed = true;
            }
        }
    }

    Item {
        id: indicator
        objectName: "pullIndicator"
        width: 44
        height: 44
        anchors.horizontalCenter: parent.horizontalCenter
        y: pull.indicatorTopOffset
        opacity: 0.45 + 0.55 * pull.progress
        scale: 0.90 + 0.10 * pull.progress

        Behavior on y {
            enabled: !pull.targetFlickable || !pull.targetFlickable.dragging
            NumberAnimation {
                duration: 180
                easing.type: Easing.OutCubic
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 120
            }
        }
        Behavior on scale {
            NumberAnimation {
                duration: 120
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            radius: indicator.width / 2
            color: "#000000"
            opacity: Theme.darkMode ? 0.24 : 0.12
        }

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.elevatedSurfaceColor
            border.color: Theme.hairlineColor
            border.width: 1
        }

        Ring {
            color: Theme.dividerColor
            opacity: 0.58
            startAngle: 0
            sweepAngle: 360
        }

        Ring {
            color: Theme.accentColor
            opacity: 0.35 + 0.65 * pull.progress
            startAngle: -90
            sweepAngle: 360 * Math.max(0.08, pull.progress) * 0.94
        }
    }

    // A faint full ring and the accent arc that grows with the pull.
    component Ring: Shape {
        id: ring
        property alias color: ringPath.strokeColor
        property alias startAngle: ringArc.startAngle
        property alias sweepAngle: ringArc.sweepAngle
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            id: ringPath
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                id: ringArc
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: Math.min(ring.width, ring.height) / 2 - 11
                radiusY: radiusX
            }
        }
    }
}
