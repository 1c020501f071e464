import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "AppIcon"
    width: 200
    height: 200
    visible: true
    when: windowShown

    Component {
        id: iconComponent
        AppIcon {
            source: Qt.resolvedUrl("data/block.svg")
        }
    }

    function cleanup() {
        Theme.darkMode = false;
    }

    function image(icon) {
        const found = findChild(icon, "iconImage");
        verify(found);
        return found;
    }

    function test_defaultSize() {
        const icon = createTemporaryObject(iconComponent, testCase);
        compare(icon.width, 22);
        compare(icon.height, 22);
        compare(image(icon).sourceSize, Qt.size(44, 44));
        compare(image(icon).fillMode, Image.PreserveAspectFit);
        tryCompare(image(icon), "status", Image.Ready);
    }

    function test_sourceSizeFollowsTheItem_data() {
        return [
            {
                tag: "64",
                width: 64,
                height: 64,
                source: Qt.size(128, 128)
            },
            {
                tag: "22.5",
                width: 22.5,
                height: 22.5,
                source: Qt.size(45, 45)
            },
            {
                tag: "22.3",
                width: 22.3,
                height: 22.3,
                source: Qt.size(44, 44)
            },
            {
                tag: "wider than tall",
                width: 60,
                height: 20,
                source: Qt.size(120, 40)
            },
        ];
    }

    function test_sourceSizeFollowsTheItem(data) {
        const icon = createTemporaryObject(iconComponent, testCase);
        icon.width = data.width;
        icon.height = data.height;
        compare(image(icon).sourceSize, data.source);
        compare(image(icon).width, data.width);
        compare(image(icon).height, data.height);
    }

    function test_tint() {
        const icon = createTemporaryObject(iconComponent, testCase);
        verify(Qt.colorEqual(icon.tint, "#3a4555"));
        Theme.darkMode = true;
        verify(Qt.colorEqual(icon.tint, "#f3f7ff"), "the default tint follows the mode");
        icon.tint = "white";
        Theme.darkMode = false;
        verify(Qt.colorEqual(icon.tint, "white"), "a literal tint stays");
    }

    function test_missingSourceKeepsTheSize() {
        const icon = createTemporaryObject(iconComponent, testCase);
        ignoreWarning(new RegExp("Cannot open icon qrc:/icons/no-such-icon.svg"));
        ignoreWarning(new RegExp("Failed to get image from provider"));
        icon.source = "qrc:/icons/no-such-icon.svg";
        tryCompare(image(icon), "status", Image.Error);
        compare(icon.width, 22);
        compare(icon.height, 22);
    }
}
