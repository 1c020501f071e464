pragma ComponentBehavior: Bound
import QtQuick

// The side menu sliding in over the content panel: it takes the keyboard when it opens, gives it
// back to where it was when it closes, and keeps every press and hover from what lies beneath.
// The view moves the keyboard in and out (live, takeFocus, giveFocusBack), so that the focus goes
// straight between the menu's controls and those beneath.
Item {
    id: menuOverlay

    required property bool showingMenu
    required property color panelColor
    required property SubscribeHandler subscribeHandler
    required property bool isLoggedIn
    required property string userEmail
    required property int currentSection

    signal focusReturned
    signal sectionSelected(int index)
    signal loginRequested
    signal logoutRequested
    signal closeRequested
    signal aboutRequested

    property bool initialized: false
    // 0 hidden, 1 shown; what slides, so a change of width moves the menu without a slide.
    property real openness: initialized && showingMenu ? 1 : 0
    // Where the keyboard focus was when the menu opened; it goes back there on closing.
    property Item focusBeforeMenu: null
    // The menu takes keys and the focus: from before it takes the keyboard until after it gave
    // it back.
    property bool live: false

    x: -width * (1 - openness)
    // Closed (or closing), the menu leaves the focus chain and takes no input.
    visible: openness > 0 || live
    enabled: live

    function noteFocusBeforeMenu(focused: Item): void {
        let at = focused;
        while (at !== null && at !== menuOverlay)
            at = at.parent;
        if (focused !== null && at === null)
            menuOverlay.focusBeforeMenu = focused;
    }

    // Gives the keyboard to the menu once it is made; false while it is not.
    function takeFocus(): bool {
        if (!menuLoader.item)
            return false;
        (menuLoader.item as MenuPage).takeFocus();
        return true;
    }

    // Back to where the focus was, or, where that no longer shows, wherever the view settles it.
    function giveFocusBack(): void {
        const back = menuOverlay.focusBeforeMenu;
        menuOverlay.focusBeforeMenu = null;
        if (!FocusChain.giveBack(back))
            menuOverlay.focusReturned();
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
        onLoaded: if (menuOverlay.live)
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
