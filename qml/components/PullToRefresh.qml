import QtQuick

// Pull-down-to-refresh for a Flickable or ListView: a drag that pulls the content at least
// triggerDistance below its resting position and is released emits refreshRequested().
Item {
    id: pull

    property var targetFlickable: null
    property bool enabled: true
    property bool refreshing: false
    property real minimumTriggerDistance: 72

    readonly property real triggerDistance: Math.max(minimumTriggerDistance, height / 6)
    readonly property real restingContentY: targetFlickable ? numberOrZero(targetFlickable.originY) : 0
    readonly property real pullDistance: targetFlickable
        ? Math.max(0, restingContentY - numberOrZero(targetFlickable.contentY)) : 0
    readonly property real progress: Math.min(1, pullDistance / triggerDistance)
    readonly property real indicatorTopOffset: 10 + 28 * progress

    property bool pulledDuringDrag: false
    property bool triggerArmed: false

    signal refreshRequested()

    function numberOrZero(value: var): real {
        return typeof value === "number" && isFinite(value) ? value : 0
    }

    function setUpTarget(): void {
        const target = pull.targetFlickable
        if (!target)
            return
        try {
            target.boundsBehavior = Flickable.DragOverBounds
        } catch (error) {
            // Not a flickable view: leave it as it is.
        }
    }

    anchors.fill: parent
    z: 70
    visible: enabled && !refreshing && pullDistance > 2

    Component.onCompleted: setUpTarget()
    onTargetFlickableChanged: Qt.callLater(setUpTarget)
    onProgressChanged: iconCanvas.requestPaint()
    onRefreshingChanged: iconCanvas.requestPaint()

    Connections {
        target: pull.targetFlickable
        ignoreUnknownSignals: true

        function onDraggingChanged() {
            const target = pull.targetFlickable
            if (!pull.enabled || !target) {
                pull.pulledDuringDrag = false
                return
            }
            if (target.dragging) {
                pull.pulledDuringDrag = pull.pullDistance > 0
                pull.triggerArmed = pull.progress >= 1
                return
            }
            if (pull.pulledDuringDrag && !pull.refreshing && pull.triggerArmed)
                pull.refreshRequested()
            pull.pulledDuringDrag = false
            pull.triggerArmed = false
        }

        function onContentYChanged() {
            const target = pull.targetFlickable
            if (pull.enabled && target && target.dragging) {
                pull.pulledDuringDrag = pull.pullDistance > 0
                if (pull.progress >= 1)
                    pull.triggerArmed = true
            }
            iconCanvas.requestPaint()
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
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
        Behavior on opacity {
            NumberAnimation { duration: 120 }
        }
        Behavior on scale {
            NumberAnimation { duration: 120 }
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

        Canvas {
            id: iconCanvas
            anchors.fill: parent
            antialiasing: true

            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.clearRect(0, 0, width, height)
                const centerX = width / 2
                const centerY = height / 2
                const radius = Math.min(width, height) / 2 - 11
                ctx.lineWidth = 3
                ctx.lineCap = "round"

                ctx.globalAlpha = 0.58
                ctx.strokeStyle = Theme.dividerColor
                ctx.beginPath()
                ctx.arc(centerX, centerY, radius, 0, 2 * Math.PI)
                ctx.stroke()

                const start = -Math.PI / 2
                ctx.globalAlpha = 0.35 + 0.65 * pull.progress
                ctx.strokeStyle = Theme.accentColor
                ctx.beginPath()
                ctx.arc(centerX, centerY, radius, start,
                        start + 2 * Math.PI * Math.max(0.08, pull.progress) * 0.94)
                ctx.stroke()
            }
        }
    }
}
