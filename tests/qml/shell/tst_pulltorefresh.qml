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

    // A scrolling view with room to scroll into; the pull switches it to DragOverBounds.
    Component {
        id: flickableComponent
        Flickable {
            width: 200
            height: 600
            contentWidth: width
            contentHeight: 2000
            boundsBehavior: Flickable.StopAtBounds

            Rectangle {
                width: 200
                height: 2000
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: "#ffffff"
                    }
                    GradientStop {
                        position: 1
                        color: "#888888"
                    }
                }
            }
        }
    }

    // A list whose origin lies above zero once a row is put in front of the rows in view.
    Component {
        id: listComponent
        ListView {
            width: 200
            height: 600
            model: ListModel {}
            delegate: Rectangle {
                required property int index
                width: 200
                height: 40
                color: index % 2 ? "#dddddd" : "#ffffff"
            }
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
                delegate: Rectangle {
                    required property int index
                    width: ListView.view.width
                    height: 48
                    color: index % 2 ? "#ddd" : "#fff"
                }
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

    function createFlickable(x) {
        return createTemporaryObject(flickableComponent, testCase, {
            x: x || 0
        });
    }

    // A list resting at originY -40.
    function createListBelowZero() {
        const list = createTemporaryObject(listComponent, testCase);
        for (let i = 0; i < 40; ++i)
            list.model.append({});
        list.positionViewAtIndex(10, ListView.Beginning);
        list.model.insert(0, {});
        list.positionViewAtBeginning();
        tryCompare(list, "originY", -40);
        compare(list.contentY, -40);
        return list;
    }

    function createPull(view) {
        const page = createTemporaryObject(pullComponent, testCase);
        page.pull.targetFlickable = view;
        return page;
    }

    // One real drag: presses on the view, moves the mouse a pixel at a time until the content
    // has passed each position (relative to its resting place) in turn, then releases.
    function drag(view, positions) {
        const rest = view.originY;
        const x = view.width / 2;
        let y = positions[0] < 0 ? 20 : view.height - 20;
        mousePress(view, x, y);
        for (const position of positions) {
            const target = rest + position;
            const step = target < view.contentY ? 1 : -1;
            for (let moves = 0; step > 0 ? view.contentY > target : view.contentY < target; ++moves) {
                verify(moves < 1500, "the content reaches " + target + ", stuck at " + view.contentY);
                y += step;
                mouseMove(view, x, y);
            }
        }
        verify(view.dragging);
        mouseRelease(view, x, y);
        verify(!view.dragging);
    }

    function test_triggerDistance_data() {
        return [
            {
                tag: "600 high",
                height: 600,
                distance: 100
            },
            {
                tag: "432 high",
                height: 432,
                distance: 72
            },
            {
                tag: "300 high",
                height: 300,
                distance: 72
            },
        ];
    }

    function test_triggerDistance(data) {
        const page = createPull(null);
        page.height = data.height;
        compare(page.pull.triggerDistance, data.distance);
    }

    function test_release_data() {
        return [
            {
                tag: "pulled to the distance",
                positions: [-50, -100],
                signals: 1
            },
            {
                tag: "pulled beyond",
                positions: [-160],
                signals: 1
            },
            {
                tag: "one short",
                positions: [-99],
                signals: 0
            },
            {
                tag: "pushed partly back",
                positions: [-120, -10],
                signals: 1
            },
            {
                tag: "pushed back to rest",
                positions: [-120, 0],
                signals: 0
            },
            {
                tag: "scrolled into the content",
                positions: [200, 400],
                signals: 0
            },
            {
                tag: "origin below zero",
                belowZero: true,
                positions: [-50, -100],
                signals: 1
            },
            {
                tag: "origin below zero, short",
                belowZero: true,
                positions: [-99],
                signals: 0
            },
            {
                tag: "refreshing",
                positions: [-150],
                refreshing: true,
                signals: 0
            },
            {
                tag: "disabled",
                positions: [-150],
                disabled: true,
                signals: 0
            },
        ];
    }

    function test_release(data) {
        const view = data.belowZero ? createListBelowZero() : createFlickable();
        const page = createPull(view);
        tryCompare(view, "boundsBehavior", Flickable.DragOverBounds);
        page.pull.refreshing = !!data.refreshing;
        page.pull.enabled = !data.disabled;
        drag(view, data.positions);
        compare(page.spy.count, data.signals);
        verify(!page.pull.pulledDuringDrag);
        if (!data.disabled)
            verify(!page.pull.triggerArmed);
    }

    function test_oneSignalPerDrag() {
        const view = createFlickable();
        const page = createPull(view);
        tryCompare(view, "boundsBehavior", Flickable.DragOverBounds);
        drag(view, [-150]);
        compare(page.spy.count, 1);
        tryCompare(view, "contentY", 0, 20000); // the content springs back after the release
        compare(page.spy.count, 1);
        drag(view, [-150]);
        compare(page.spy.count, 2);
    }

    function test_indicatorVisibility_data() {
        return [
            {
                tag: "2 px",
                pull: 2,
                visible: false
            },
            {
                tag: "3 px",
                pull: 3,
                visible: true
            },
            {
                tag: "full pull",
                pull: 150,
                visible: true
            },
            {
                tag: "full pull while refreshing",
                pull: 150,
                refreshing: true,
                visible: false
            },
            {
                tag: "full pull while disabled",
                pull: 150,
                disabled: true,
                visible: false
            },
        ];
    }

    // The indicator follows the content's place, however it got there: set it exactly here.
    function test_indicatorVisibility(data) {
        const view = createFlickable();
        const page = createPull(view);
        page.pull.refreshing = !!data.refreshing;
        page.pull.enabled = !data.disabled;
        view.contentY = -data.pull;
        compare(page.pull.visible, data.visible);
        compare(page.pull.progress, Math.min(1, data.pull / 100));
        compare(page.pull.indicatorTopOffset, 10 + 28 * Math.min(1, data.pull / 100));
    }

    function test_noPullWithoutAFlickable() {
        const page = createPull(null);
        compare(page.pull.pullDistance, 0);
        verify(!page.pull.visible);
    }

    function test_notAViewIsRefused() {
        const page = createPull(null);
        let refused = false;
        try {
            page.pull.targetFlickable = testCase;
        } catch (error) {
            refused = true;
        }
        verify(refused);
        compare(page.pull.targetFlickable, null);
        compare(page.pull.pullDistance, 0);
        verify(!page.pull.visible);
    }

    function test_targetGetsDragOverBounds() {
        const first = createFlickable(0);
        const second = createFlickable(200);
        const page = createPull(first);
        tryCompare(first, "boundsBehavior", Flickable.DragOverBounds);
        compare(second.boundsBehavior, Flickable.StopAtBounds);
        page.pull.targetFlickable = second;
        tryCompare(second, "boundsBehavior", Flickable.DragOverBounds);
        drag(second, [-150]);
        tryCompare(second, "contentY", 0, 20000);
        drag(first, [-150]);
        compare(page.spy.count, 1, "only the current target counts");
    }

    function test_realListPull() {
        const page = createTemporaryObject(listPageComponent, testCase);
        tryCompare(page.list, "boundsBehavior", Flickable.DragOverBounds);
        const x = page.width / 2;
        mousePress(page.list, x, 20);
        for (let y = 30; y <= 320; y += 10)
            mouseMove(page.list, x, y, 10);
        verify(page.list.dragging);
        verify(page.pull.pullDistance >= 100, "pulled " + page.pull.pullDistance);
        verify(page.pull.visible);
        mouseRelease(page.list, x, 320);
        compare(page.spy.count, 1);
        tryVerify(() => page.pull.pullDistance === 0, 20000);
    }
}
