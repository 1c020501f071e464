import QtQuick

// The header's button that opens the side menu: the menu icon on a rounded hover surface, faded
// while disabled.
FocusableButton {
    id: menuButton

    padding: 0
    hoverEnabled: true
    focusRadius: Theme.menuItemRadius
    text: Translations.t("open_menu")
    opacity: enabled ? 1.0 : 0.38

    // A key went down on the button: it is meant for it, so a keyboard parked here stays.
    signal keyDown

    Keys.onPressed: event => {
        menuButton.keyDown();
        event.accepted = false;
    }

    HoverHandler {
        enabled: menuButton.enabled
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: menuButton.pressed || menuButton.hovered ? Theme.hoverBackgroundColor : "transparent"
    }

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            source: "qrc:/icons/menu.svg"
            tint: Theme.iconColor
        }
    }
}
