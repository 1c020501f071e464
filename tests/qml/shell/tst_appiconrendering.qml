import QtQuick
import QtTest
import appclient

// Runs on OpenGL under Xvfb and on the software scene graph.
TestCase {
    id: testCase
    name: "AppIconRendering"
    width: 200
    height: 200
    visible: true
    when: windowShown

    Rectangle {
        id: backdrop
        width: 96
        height: 48
        color: "#808080"

        AppIcon {
            id: icon
            width: 48
            height: 48
            source: Qt.resolvedUrl("data/block.svg")
        }
    }

    function test_tintColoursOnlyTheDrawnShapes_data() {
        return [
            {
                tag: "theme icon colour, light",
                dark: false,
                tint: null,
                expected: "#3a4555"
            },
            {
                tag: "theme icon colour, dark",
                dark: true,
                tint: null,
                expected: "#f3f7ff"
            },
            {
                tag: "literal",
                dark: false,
                tint: "#d23030",
                expected: "#d23030"
            },
        ];
    }

    function test_tintColoursOnlyTheDrawnShapes(data) {
        Theme.darkMode = data.dark;
        if (data.tint !== null)
            icon.tint = data.tint;
        waitForRendering(backdrop);
        const image = grabImage(backdrop);
        const drawn = image.pixel(12, 24);
        const transparent = image.pixel(36, 24);
        verify(Qt.colorEqual(Qt.rgba(drawn.r, drawn.g, drawn.b, 1), data.expected), `drawn half ${drawn}, expected ${data.expected}`);
        verify(Qt.colorEqual(transparent, "#808080"), `transparent half ${transparent}`);
    }
}
