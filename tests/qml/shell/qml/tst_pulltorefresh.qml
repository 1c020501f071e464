import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "PullToRefresh"
    width: 400
    height: 600
    visible: true
    when: windowShown

    // Stands for a scrolling view: the component reads only these members.
    Component {
        id: fakeViewComponent
        QtObject {
            property real originY: 0
            property real contentY: 0
            property bool dragging: false
            property int boundsBehavior: Flickable.StopAtBounds
        }
    }

    Component {
        id: pullComponent
        Item {
            property alias pull: pull
            property alias spy: spy
            width: 400
            height: 600

            PullToRefresh {
                id: pull
            }

            SignalSpy {
                id: spy
                target: pull
                signalName: "refreshRequested"
            }
        }
    }

    Component {
        id: listPageComponent
        Item {
            property alias pull: pull
            property alias spy: spy
            property alias list: list
            width: 400
            height: 600

            ListView {
                id: list
                anchors.fill: parent
                model: 30
                delegate: Rectangle { width: ListView.view.width; height: 48; color: index % 2 ? "#ddd" : "#fff" }
            }

            PullToRefresh {
                id: pull
                targetFlickable: list
            }

            SignalSpy {
                id: spy
                target: pull
                signalName: "refreshRequested"
            }
        }
    }

    function createPull(view) {
        const page = createTemporaryObject(pullComponent, testCase)
        page.pull.targetFlickable = view
        return page
    }

    // One drag: begins, moves the content through the given positions, ends.
    function drag(view, positions) {
        view.dragging = true
        for (const y of positions)
            view.contentY = y
        view.dragging = false
    }

    function test_triggerDistance_data() {
        return [
            { tag: "600 high", height: 600, distance: 100 },
            { tag: "432 high", height: 432, distance: 72 },
            { tag: "300 high", height: 300, distance: 72 },
        ]
    }

    function test_triggerDistance(data) {
        const page = createPull(null)
        page.height = data.height
        compare(page.pull.triggerDistance, data.distance)
    }

    function test_release_data() {
        return [
            { tag: "pulled to the distance", positions: [-50, -100], signals: 1 },
            { tag: "pulled beyond", positions: [-160], signals: 1 },
            { tag: "one short", positions: [-99], signals: 0 },
            { tag: "pushed partly back", positions: [-120, -10], signals: 1 },
            { tag: "pushed back to rest", positions: [-120, 0], signals: 0 },
            { tag: "scrolled into the content", positions: [200, 400], signals: 0 },
            { tag: "origin below zero", origin: -40, positions: [-90, -140], signals: 1 },
            { tag: "origin below zero, short", origin: -40, positions: [-139], signals: 0 },
            { tag: "refreshing", positions: [-150], refreshing: true, signals: 0 },
            { tag: "disabled", positions: [-150], disabled: true, signals: 0 },
        ]
    }

    function test_release(data) {
        const view = createTemporaryObject(fakeViewComponent, testCase)
        view.originY = data.origin || 0
        view.contentY = view.originY
        const page = createPull(view)
        page.pull.refreshing = !!data.refreshing
        page.pull.enabled = !data.disabled
        drag(view, data.positions)
        compare(page.spy.count, data.signals)
        verify(!page.pull.pulledDuringDrag)
        if (!data.disabled)
            verify(!page.pull.triggerArmed)
    }

    function test_oneSignalPerDrag() {
        const view = createTemporaryObject(fakeViewComponent, testCase)
        const page = createPull(view)
        drag(view, [-150])
        view.contentY = -200 // the content springing back after the release
        view.contentY = 0
        compare(page.spy.count, 1)
        drag(view, [-150])
        compare(page.spy.count, 2)
    }

    function test_indicatorVisibility_data() {
        return [
            { tag: "2 px", pull: 2, visible: false },
            { tag: "3 px", pull: 3, visible: true },
            { tag: "full pull", pull: 150, visible: true },
            { tag: "full pull while refreshing", pull: 150, refreshing: true, visible: false },
            { tag: "full pull while disabled", pull: 150, disabled: true, visible: false },
        ]
    }

    function test_indicatorVisibility(data) {
        const view = createTemporaryObject(fakeViewComponent, testCase)
        const page = createPull(view)
        page.pull.refreshing = !!data.refreshing
        page.pull.enabled = !data.disabled
        view.dragging = true
        view.contentY = -data.pull
        compare(page.pull.visible, data.visible)
        compare(page.pull.progress, Math.min(1, data.pull / 100))
        compare(page.pull.indicatorTopOffset, 10 + 28 * Math.min(1, data.pull / 100))
    }

    function test_noPullWithoutAFlickable_data() {
        return [
            { tag: "no target", target: () => null },
            { tag: "not a view", target: () => testCase },
        ]
    }

    function test_noPullWithoutAFlickable(data) {
        const page = createPull(data.target())
        compare(page.pull.pullDistance, 0)
        verify(!page.pull.visible)
    }

    function test_targetGetsDragOverBounds() {
        const first = createTemporaryObject(fakeViewComponent, testCase)
        const second = createTemporaryObject(fakeViewComponent, testCase)
        const page = createPull(first)
        tryCompare(first, "boundsBehavior", Flickable.DragOverBounds)
        page.pull.targetFlickable = second
        tryCompare(second, "boundsBehavior", Flickable.DragOverBounds)
        drag(second, [-150])
        drag(first, [-150])
        compare(page.spy.count, 1, "only the current target counts")
    }

    function test_realListPull() {
        const page = createTemporaryObject(listPageComponent, testCase)
        tryCompare(page.list, "boundsBehavior", Flickable.DragOverBounds)
        const x = page.width / 2
        mousePress(page.list, x, 20)
        for (let y = 30; y <= 320; y += 10)
            mouseMove(page.list, x, y, 10)
        verify(page.list.dragging)
        verify(page.pull.pullDistance >= 100, "pulled " + page.pull.pullDistance)
        verify(page.pull.visible)
        mouseRelease(page.list, x, 320)
        compare(page.spy.count, 1)
        tryVerify(() => page.pull.pullDistance === 0, 3000)
    }
}
