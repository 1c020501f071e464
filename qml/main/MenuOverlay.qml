pragma ComponentBehavior: Bound
import QtQuick

// The side menu sliding in over the content panel: it takes the keyboard when it opens, and keeps
// every press and hover from what lies beneath. The view moves the keyboard in (live, takeFocus);
// the layers give it back where it was when the menu closes, so the menu stays live until it left
// and the focus goes straight between the menu's controls and those beneath.
Item {
    id: menuOverlay

    required property bool showingMenu
    required property color panelColor
    required property SubscribeHandler subscribeHandler
    required property bool isLoggedIn
    required property string userEmail
    required property int currentSection

    signal sectionSelected(int index)
    signal loginRequested
    signal logoutRequested
    signal closeRequested
    signal aboutRequested

    property bool initialized: false
    // 0 hidden, 1 shown; what slides, so a change of width moves the menu without a slide.
    property real openness: initialized && showingMenu ? 1 : 0
    // The menu takes keys and the focus: from before it takes the keyboard until the keyboard
    // left it after closing.
    property bool live: false
    // Closed, and the keyboard still to leave it.
    property bool handingBack: false

    x: -width * (1 - openness)
    // Closed (or closing), the menu leaves the focus chain and takes no input.
    visible: openness > 0 || live
    enabled: live

    // Gives the keyboard to the menu once it is made; false while it is not.
    function takeFocus(): bool {
        if (!menuLoader.item)
            return false;
        (menuLoader.item as MenuPage).takeFocus();
        return true;
    }

    // Opening: live from before it takes the keyboard.
    function enter(): void {
        menuOverlay.handingBack = false;
        menuOverlay.live = true;
    }

    // Closed: no longer live once the keyboard is out of it, or the layers gave up its place.
    function leaveWhenKeyboardGone(): void {
        menuOverlay.handingBack = true;
        menuOverlay.leaveIfGone();
    }

    function leaveIfGone(): void {
        if (menuOverlay.handingBack && (!LayerStack.returning || !FocusChain.within(menuOverlay.Window.activeFocusItem, menuOverlay))) {
            menuOverlay.handingBack = false;
            menuOverlay.live = false;
        }
    }

    Connections {
        target: menuOverlay.Window.window
        enabled: menuOverlay.handingBack
        function onActiveFocusItemChanged(): void {
            menuOverlay.leaveIfGone();
        }
    }
    Connections {
        target: LayerStack
        enabled: menuOverlay.handingBack
        function onReturningChanged(): void {
            menuOverlay.leaveIfGone();
        }
    }

    Behavior on openness {
        enabled: menuOverlay.initialized
        NumberAnimation {
            duration: 260
            easing.type: Easing.OutCubic
        }
    }

    Component.onCompleted: Qt.callLater(() => {
        menuOverlay.initialized = true;
    })

    Rectangle {
        anchors.fill: parent
        color: menuOverlay.panelColor
    }

    // Takes every press and hover the menu's own controls leave, so nothing reaches
    // the header or the page beneath.
    MouseArea {
        anchors.fill: parent
        enabled: menuOverlay.showingMenu
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
    }

    // Made off the first frame, in slices, before anyone opens the menu.
    Loader {
        id: menuLoader
        anchors.fill: parent
        anchors.margins: 12
        asynchronous: true
        onLoaded: if (menuOverlay.showingMenu)
            (menuLoader.item as MenuPage).takeFocus()
        sourceComponent: MenuPage {
            objectName: "menuPage"
            subscribeHandler: menuOverlay.subscribeHandler
            isLoggedIn: menuOverlay.isLoggedIn
            userEmail: menuOverlay.userEmail
            currentSection: menuOverlay.currentSection
            onSectionSelected: index => menuOverlay.sectionSelected(index)
            onThemeToggleRequested: Theme.darkMode = !Theme.darkMode
            onLoginRequested: menuOverlay.loginRequested()
            onLogoutRequested: menuOverlay.logoutRequested()
            onCloseRequested: menuOverlay.closeRequested()
            onAboutRequested: menuOverlay.aboutRequested()
        }
    }
}
