pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The card of an account view: it keeps its gaps and cap while its content fits in them, grows
// into the gaps (up to the whole view) before it scrolls, and keeps the item with the keyboard
// focus in sight. Its children stack in a column.
Rectangle {
    id: card

    readonly property bool isMobile: Theme.mobile
    // What the view is called: the name of its scroll bar.
    property string title: ""
    default property alias content: mainColumn.data
    function isInside(item: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (at === mainColumn)
                return true;
        }
        return false;
    }

    function reveal(item: Item): void {
        if (!card.isInside(item))
            return;
        const top = item.mapToItem(scroller.contentItem, Qt.point(0, 0)).y;
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top - 8);
        else if (top + item.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(top + item.height + 8 - scroller.height, scroller.contentHeight - scroller.height);
    }

    // An item just shown is revealed now and again as the column lays it out.
    property Item revealing: null

    function revealShown(item: Item): void {
        card.revealing = item;
        card.revealAgain();
    }

    // Once the keyboard moves on, the focused control is the one kept in sight, also when the
    // layout settles after the move.
    function revealAgain(): void {
        if (card.revealing !== null && !card.revealing.visible)
            card.revealing = null;
        if (card.revealing !== null)
            card.reveal(card.revealing);
        else
            scroller.revealFocus();
    }

    Connections {
        target: scroller

        function onFocusedItemChanged(): void {
            card.revealing = null;
        }
    }

    Connections {
        target: card.revealing

        function onYChanged(): void {
            card.revealAgain();
        }

        function onHeightChanged(): void {
            card.revealAgain();
        }

        function onVisibleChanged(): void {
            card.revealAgain();
        }
    }

    anchors.centerIn: parent
    width: parent.width
    height: Math.min(parent.height, Math.max(Math.min(parent.height - (card.isMobile ? 24 : 64), card.isMobile ? 620 : 560), mainColumn.implicitHeight + 2 * scroller.margin))
    radius: card.isMobile ? 28 : 34
    color: Theme.authShellColor

    Item {
        anchors.fill: parent

        // Scrolls only when the content is taller than the whole view.
        FocusFlickable {
            id: scroller
            objectName: "scroller"
            readonly property int margin: card.isMobile ? 16 : 24
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, mainColumn.implicitHeight + 2 * margin)
            interactive: contentHeight > height
            clip: interactive
            boundsBehavior: Flickable.StopAtBounds
            onContentHeightChanged: {
                returnToBounds();
                card.revealAgain();
            }
            // Not drawn, and not in the accessibility tree, while nothing scrolls; named by the
            // view's title.
            ScrollBar.vertical: DrawnScrollBar {
                visible: scroller.interactive
                policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                name: card.title
            }

            ColumnLayout {
                id: mainColumn
                x: scroller.margin
                y: scroller.margin
                width: scroller.width - 2 * scroller.margin
                height: scroller.contentHeight - 2 * scroller.margin
                spacing: card.isMobile ? 16 : 18

                Item {
                    Layout.fillHeight: card.isMobile
                    Layout.preferredHeight: card.isMobile ? 0 : 8
                }
            }
        }
    }
}
