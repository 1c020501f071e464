import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "PageLoadingOverlay"
    width: 400
    height: 400
    visible: true
    when: windowShown

    // A page that covers the right half of the window, with an overlay of its own.
    Component {
        id: pageComponent
        Item {
            property alias overlay: overlay
            property alias presses: underneath.presses
            property alias hovered: underneath.containsMouse
            x: 200
            width: 200
            height: 400

            MouseArea {
                id: underneath
                property int presses: 0
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
                onPressed: presses += 1
            }

            PageLoadingOverlay {
                id: overlay
            }
        }
    }

    function cleanup() {
        Theme.darkMode = false;
    }

    function layerOf(page) {
        const layer = findChild(page.overlay, "overlayLayer");
        verify(layer);
        return layer;
    }

    function test_coversTheWholeWindow() {
        const page = createTemporaryObject(pageComponent, testCase);
        page.overlay.active = true;
        const layer = layerOf(page);
        compare(layer.parent, testCase.Window.window.contentItem);
        compare(layer.width, testCase.Window.window.contentItem.width);
        compare(layer.height, testCase.Window.window.contentItem.height);
        compare(layer.z, 95);
        verify(layer.visible);
    }

    function test_coversOnlyItsParent() {
        const page = createTemporaryObject(pageComponent, testCase);
        page.overlay.coverWindow = false;
        page.overlay.active = true;
        const layer = layerOf(page);
        compare(layer.parent, page);
        compare(layer.width, 200);
        page.width = 150;
        compare(layer.width, 150);
    }

    function test_pointerInput_data() {
        return [
            {
                tag: "inactive",
                active: false,
                presses: 2,
                hovered: true
            },
            {
                tag: "active",
                active: true,
                presses: 0,
                hovered: false
            },
        ];
    }

    function test_pointerInput(data) {
        const page = createTemporaryObject(pageComponent, testCase);
        page.overlay.active = data.active;
        mouseMove(page, 60, 60);
        mouseMove(page, 70, 70);
        tryVerify(() => page.hovered || !data.hovered);
        compare(page.hovered, data.hovered);
        mouseClick(page, 50, 50);
        mouseClick(page, 50, 50, Qt.RightButton);
        compare(page.presses, data.presses);
    }

    function test_inputReturnsWhenInactive() {
        const page = createTemporaryObject(pageComponent, testCase);
        page.overlay.active = true;
        mouseClick(page, 50, 50);
        page.overlay.active = false;
        mouseClick(page, 50, 50);
        compare(page.presses, 1);
    }

    function test_hiddenPageStillCovers() {
        const page = createTemporaryObject(pageComponent, testCase);
        page.overlay.active = true;
        page.visible = false;
        verify(layerOf(page).visible);
    }

    function test_scrimAndIndicator() {
        const page = createTemporaryObject(pageComponent, testCase);
        const layer = layerOf(page);
        const scrim = layer.children[0];
        const indicator = layer.children[2];
        verify(!indicator.running);
        page.overlay.active = true;
        verify(indicator.running);
        compare(indicator.implicitWidth, 72);
        compare(indicator.implicitHeight, 72);
        compare(scrim.opacity, 0.62);
        verify(Qt.colorEqual(scrim.color, Theme.contentBackgroundColor));
        Theme.darkMode = true;
        compare(scrim.opacity, 0.56);
        verify(Qt.colorEqual(scrim.color, Theme.contentBackgroundColor));
        page.overlay.backgroundColor = "#112233";
        verify(Qt.colorEqual(scrim.color, "#112233"));
    }
}
