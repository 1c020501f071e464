import QtQuick
import QtQuick.Layouts
import QtTest
import appclient

// A scrolling view keeps the control with the keyboard in sight when the focus moves in the same
// turn as a change of layout above it (a notice shown as Tab is pressed, on a machine that draws
// late): the control is shown once the layout settles, however the change came.
TestCase {
    id: testCase
    name: "FocusFlickable"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component {
        id: viewComponent

        FocusFlickable {
            id: view
            property alias notice: notice
            property alias column: column
            width: 300
            height: 120
            contentWidth: width
            contentHeight: column.implicitHeight
            clip: true

            ColumnLayout {
                id: column
                width: view.width
                spacing: 4

                Repeater {
                    model: 2
                    Rectangle {
                        objectName: "above" + index
                        Layout.fillWidth: true
                        implicitHeight: 30
                        activeFocusOnTab: true
                    }
                }
                Rectangle {
                    id: notice
                    Layout.fillWidth: true
                    implicitHeight: 90
                    visible: false
                }
                Repeater {
                    model: 2
                    Rectangle {
                        objectName: "below" + index
                        Layout.fillWidth: true
                        implicitHeight: 30
                        activeFocusOnTab: true
                    }
                }
            }
        }
    }

    function showsWhole(view, item) {
        const top = item.mapToItem(view, 0, 0).y;
        return top >= -0.5 && top + item.height <= view.height + 0.5;
    }

    function test_focusMovedAsTheLayoutChanges_data() {
        return [
            {
                tag: "a notice shown above",
                change: view => {
                    view.notice.visible = true;
                }
            },
            {
                tag: "a notice grown above",
                change: view => {
                    view.notice.visible = true;
                    view.notice.implicitHeight = 40;
                }
            },
            {
                tag: "the view made shorter",
                change: view => {
                    view.height = 80;
                }
            }
        ];
    }

    function test_focusMovedAsTheLayoutChanges(data) {
        const view = createTemporaryObject(viewComponent, testCase);
        verify(view);
        const first = findChild(view, "below0");
        tryVerify(() => first.y > 0 && !isPolishScheduled(view.column), 5000, "laid out");
        if (data.tag === "a notice grown above") {
            view.notice.implicitHeight = 10;
            view.notice.visible = true;
            tryVerify(() => !isPolishScheduled(view.column), 5000);
            view.notice.visible = false;
            tryVerify(() => !isPolishScheduled(view.column), 5000);
        }
        verify(showsWhole(view, first), "the control shows before the change");
        // One turn: the layout is changed and the keyboard moves, before anything is drawn.
        data.change(view);
        first.forceActiveFocus();
        verify(isPolishScheduled(view.column) || data.tag === "the view made shorter", "the layout waits for the next frame");
        tryVerify(() => !isPolishScheduled(view.column), 5000);
        tryVerify(() => showsWhole(view, first), 5000, `below0 at ${first.mapToItem(view, 0, 0).y} in a view of ${view.height}, content at ${view.contentY}`);
    }
}
