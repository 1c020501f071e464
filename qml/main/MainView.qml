pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// The page host: a header with the menu button and the title of what shows, the stack of the six
// sections and the three account views, the side menu sliding in from the left, and the about
// dialog. It owns the navigation state (section, account view, menu) and tells each page when it
// is active.
PageHost {
    id: mainView

    // The sections the menu offers, also their places in the page stack.
    enum Section {
        Connection,
        Store,
        Tickets,
        Rewards,
        Language,
        Announcements
    }

    // The places of the account views in the page stack, after the sections.
    enum AccountPage {
        LoginPage = 6,
        RegisterPage = 7,
        ResetPage = 8
    }

    // The place in the page stack that shows; each slot compares its own with it (see PageSlot).
    readonly property int shownPlace: mainView.authPage === "login" ? MainView.LoginPage : mainView.authPage === "register" ? MainView.RegisterPage : mainView.authPage === "reset" ? MainView.ResetPage : mainView.currentSection

    required property AuthHandler auth
    required property Service service
    required property SubscriptionHandler subscription
    required property SubscribeHandler subscribeHandler
    required property StoreHandler store
    required property TicketHandler ticket
    required property AnnouncementHandler announcement
    required property VersionChecker versionChecker
    required property TrayHandler trayHandler

    readonly property color shellBackgroundColor: Theme.appBackgroundColor
    readonly property color contentPanelColor: Theme.contentBackgroundColor
    property int currentSection: MainView.Connection
    property string authPage: ""
    property bool showingMenu: false
    // The open menu covers the header and the page: set once the menu took the keyboard, cleared
    // before it gives it back, so the focus goes from control to control, never to what holds them.
    property bool menuCovers: false
    // The menu button holds the keyboard while the page loads, until a settling or a key there.
    property bool focusParked: false
    // The page on screen once made: made after the view parked the keyboard, it takes it then.
    currentPage: {
        const slot = pageStack.children[pageStack.currentIndex] as Loader;
        return slot !== null ? slot.item as Item : null;
    }
    onCurrentPageChanged: focusSettler.restart()
    // Set by the store while its payment overlay shows.
    property bool storePaymentOverlayOpen: false
    property AboutDialog aboutDialog: null
    readonly property bool menuBlockedByPayment: currentSection === MainView.Store && storePaymentOverlayOpen
    readonly property bool showingAuthPage: authPage !== ""

    canShowStartupAnnouncement: !menuBlockedByPayment

    // The section that shows wants its data: its page, once made, loads what it has not yet.
    signal loadWanted(int section)

    function requiresLogin(sectionIndex: int): bool {
        return sectionIndex === MainView.Store || sectionIndex === MainView.Tickets || sectionIndex === MainView.Announcements;
    }

    function showLoginPage(): void {
        authPage = "login";
        showingMenu = false;
    }

    function showRegisterPage(): void {
        authPage = "register";
        showingMenu = false;
    }

    function showResetPasswordPage(): void {
        authPage = "reset";
        showingMenu = false;
    }

    function clearAuthPage(): void {
        authPage = "";
    }

    function showMenuPage(): void {
        showingMenu = true;
    }

    function hideMenuPage(): void {
        showingMenu = false;
    }

    // The menu enters the layers before it takes the keyboard, so they note where it was, and
    // leaves them still holding it: they take it out as it closes (to that place, else its button).
    onShowingMenuChanged: {
        if (mainView.showingMenu) {
            LayerStack.place(menuOverlay, true, false, false, menuButton);
            menuOverlay.enter();
            menuOverlay.takeFocus();
            mainView.menuCovers = true;
        } else {
            mainView.menuCovers = false;
            // An account view shown under it: the view takes the keyboard.
            if (mainView.showingAuthPage)
                LayerStack.dropPlaces(menuOverlay);
            LayerStack.place(menuOverlay, false, false);
            menuOverlay.leaveWhenKeyboardGone();
        }
    }

    // Whether an item shows: it and every item above it visible and enabled.
    function showsOnScreen(item: Item): bool {
        return FocusChain.shows(item);
    }

    // The keyboard never stays on what no longer shows, nor on a page or the window (a row a list
    // reaches by arrow keys is no page), nor outside the view where no layer shows (a layer that
    // leaves): it goes to the page's first control, else the menu button.
    function settleFocus(): void {
        const focused = mainView.Window.activeFocusItem;
        const outside = !FocusChain.within(focused, mainView) && !FocusChain.within(focused, LayerStack.top);
        const nowhere = focused === null || focused === mainView.Window.contentItem || outside || (!focused.activeFocusOnTab && (focused as T.Control) === null && FocusChain.within(focused, mainView)) || (!mainView.showingMenu && FocusChain.within(focused, menuOverlay)) || (mainView.focusParked && focused === menuButton);
        // Under a layer or the version gate, or while a closed layer's place takes it back: left.
        if (LayerStack.modalOpen || LayerStack.returning || !mainView.showsOnScreen(mainView) || (!nowhere && mainView.showsOnScreen(focused)))
            return;
        const page = mainView.currentPage;
        if (mainView.showingMenu && menuOverlay.takeFocus())
            return;
        // The Tab chain holds only what shows: its next item after the page, if in the page.
        const first = page !== null && mainView.showsOnScreen(page) ? page.nextItemInFocusChain(true) as Item : null;
        if (first === null || !FocusChain.within(first, page) || !PressGuard.moveKeyboard(first)) {
            PressGuard.moveKeyboard(menuButton);
            mainView.focusParked = true;
        }
    }

    // A control of the view took the keyboard; while parked, what the page draws may take it.
    Connections {
        target: mainView.Window.window
        function onActiveFocusItemChanged(): void {
            if (mainView.Window.activeFocusItem !== menuButton && FocusChain.within(mainView.Window.activeFocusItem, mainView))
                mainView.focusParked = false;
        }
        function onAfterAnimating(): void {
            if (mainView.focusParked)
                focusSettler.restart();
        }
    }

    function selectMenuSection(sectionIndex: int): void {
        if (requiresLogin(sectionIndex) && !mainView.auth.isLoggedIn)
            return;
        hideMenuPage();
        Qt.callLater(() => {
            mainView.currentSection = sectionIndex;
            mainView.clearAuthPage();
        });
    }

    function ensureCurrentSectionLoaded(): void {
        if (mainView.auth.isLoggedIn && !showingAuthPage)
            mainView.loadWanted(currentSection);
    }

    function loadCurrentSectionLater(): void {
        Qt.callLater(mainView.ensureCurrentSectionLoaded);
    }

    // The page of a section is active while it shows with no account view over it and no menu.
    function pageActive(sectionIndex: int): bool {
        return !showingAuthPage && !showingMenu && currentSection === sectionIndex;
    }

    function openStore(): void {
        currentSection = MainView.Store;
        clearAuthPage();
    }

    // The about dialog is made the first time it opens.
    function openAboutDialog(): void {
        if (aboutDialog === null)
            aboutDialog = aboutDialogComponent.createObject(mainView) as AboutDialog;
        aboutDialog.open();
    }

    function signOut(): void {
        if (mainView.service.isConnected)
            mainView.service.ToggleConnection();
        mainView.auth.logout();
    }

    color: shellBackgroundColor

    // Made after the start-up overlay went (a loaded machine), the view takes the keyboard itself.
    Component.onCompleted: {
        mainView.loadCurrentSectionLater();
        focusSettler.restart();
    }
    Connections {
        target: LayerStack
        // The last modal layer closed: where its own hand-back left the keyboard nowhere, the page.
        function onModalOpenChanged(): void {
            if (!LayerStack.modalOpen)
                focusSettler.restart();
        }
        // The window came back, or a closed layer's place went: the page takes it now and again.
        function onKeyboardWanted(): void {
            mainView.settleFocus();
            focusSettler.restart();
        }
        // The last layer went (the start-up overlay too): the page takes a keyboard left nowhere.
        function onTopChanged(): void {
            if (LayerStack.top === null)
                focusSettler.restart();
        }
        // A closed layer's place took the keyboard back, or no longer shows.
        function onReturningChanged(): void {
            if (!LayerStack.returning)
                focusSettler.restart();
        }
    }

    Timer {
        id: focusSettler
        interval: 0
        onTriggered: mainView.settleFocus()
    }

    Connections {
        target: mainView.auth
        function onIsLoggedInChanged() {
            if (mainView.auth.isLoggedIn) {
                mainView.clearAuthPage();
                mainView.hideMenuPage();
                mainView.loadCurrentSectionLater();
            } else {
                mainView.currentSection = MainView.Connection;
                // The sign-in view shows as the menu closes, and takes the keyboard.
                mainView.showLoginPage();
            }
        }
    }

    Rectangle {
        id: contentPanel
        objectName: "contentPanel"
        anchors.fill: parent
        clip: true
        color: mainView.contentPanelColor

        // Under the open menu the header and the page take no keys and no focus, and are out of
        // a screen reader's reach.
        AccessibleGate {
            target: headerAndPages
            closed: mainView.menuCovers
        }

        ColumnLayout {
            id: headerAndPages
            Accessible.role: Accessible.Pane
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            enabled: !mainView.menuCovers

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                MenuButton {
                    id: menuButton
                    objectName: "menuButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    enabled: !mainView.menuBlockedByPayment
                    onClicked: mainView.showMenuPage()
                    onKeyDown: mainView.focusParked = false
                }

                HeaderTitles {
                    Layout.fillWidth: true
                    section: mainView.showingAuthPage ? -1 : mainView.currentSection
                    authPage: mainView.authPage
                }
            }

            Rectangle {
                objectName: "headerDivider"
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.dividerColor
            }

            StackLayout {
                id: pageStack
                objectName: "pageStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                onCurrentIndexChanged: {
                    LayerStack.changedInPlace(contentPanel);
                    Qt.callLater(mainView.settleFocus);
                }
                currentIndex: mainView.shownPlace

                SectionSlot {
                    file: "ConnectionSection.qml"
                    section: MainView.Connection
                    properties: ({
                            view: mainView,
                            auth: mainView.auth,
                            service: mainView.service,
                            subscribeHandler: mainView.subscribeHandler
                        })
                }

                SectionSlot {
                    file: "StoreSection.qml"
                    section: MainView.Store
                    properties: ({
                            view: mainView,
                            auth: mainView.auth,
                            store: mainView.store,
                            subscribeHandler: mainView.subscribeHandler
                        })
                }

                SectionSlot {
                    file: "TicketSection.qml"
                    section: MainView.Tickets
                    properties: ({
                            view: mainView,
                            auth: mainView.auth,
                            ticket: mainView.ticket
                        })
                }

                SectionSlot {
                    file: "RewardPage.qml"
                    section: MainView.Rewards
                    properties: ({
                            objectName: "rewardPage",
                            auth: mainView.auth,
                            store: mainView.store,
                            subscribeHandler: mainView.subscribeHandler
                        })
                }

                // The language choice.
                PageSlot {
                    current: mainView.shownPlace === MainView.Language
                    sourceComponent: Component {
                        LanguagePage {
                            objectName: "languagePage"
                            active: mainView.pageActive(MainView.Language)
                        }
                    }
                }

                SectionSlot {
                    file: "AnnouncementSection.qml"
                    section: MainView.Announcements
                    properties: ({
                            view: mainView,
                            auth: mainView.auth,
                            announcement: mainView.announcement
                        })
                }

                // Sign-in.
                PageSlot {
                    current: mainView.shownPlace === MainView.LoginPage
                    sourceComponent: Component {
                        LoginView {
                            objectName: "loginView"
                            auth: mainView.auth
                            onNavigateToRegister: mainView.showRegisterPage()
                            onNavigateToResetPassword: mainView.showResetPasswordPage()
                        }
                    }
                }

                // Registration.
                PageSlot {
                    current: mainView.shownPlace === MainView.RegisterPage
                    sourceComponent: Component {
                        RegisterView {
                            objectName: "registerView"
                            auth: mainView.auth
                            onNavigateToLogin: mainView.showLoginPage()
                        }
                    }
                }

                // Password reset.
                PageSlot {
                    current: mainView.shownPlace === MainView.ResetPage
                    sourceComponent: Component {
                        ResetPasswordView {
                            objectName: "resetPasswordView"
                            auth: mainView.auth
                            onNavigateToLogin: mainView.showLoginPage()
                        }
                    }
                }
            }
        }

        MenuOverlay {
            id: menuOverlay
            objectName: "menuOverlay"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: contentPanel.width
            showingMenu: mainView.showingMenu
            panelColor: mainView.contentPanelColor
            subscribeHandler: mainView.subscribeHandler
            isLoggedIn: mainView.auth.isLoggedIn
            userEmail: mainView.auth.userEmail
            currentSection: mainView.currentSection
            onSectionSelected: index => mainView.selectMenuSection(index)
            onLoginRequested: mainView.showLoginPage()
            onLogoutRequested: mainView.signOut()
            onCloseRequested: mainView.hideMenuPage()
            onAboutRequested: mainView.openAboutDialog()
        }
    }

    Component {
        id: aboutDialogComponent

        AboutDialog {
            objectName: "aboutDialog"
            versionChecker: mainView.versionChecker
        }
    }

    // A place for a section whose page is named only by its file, so its types too load the
    // first time it shows; the page is made with the given properties.
    component SectionSlot: Loader {
        id: slot

        required property string file
        required property int section
        required property var properties
        readonly property bool current: mainView.shownPlace === section

        function make(): void {
            if (status !== Loader.Null)
                return;
            // Active last: a page that turns active reads what it was given.
            const initial = Object.assign({}, properties, {
                active: mainView.pageActive(section)
            });
            setSource(Qt.resolvedUrl(file), initial);
        }

        asynchronous: true
        onCurrentChanged: if (current)
            make()
        Component.onCompleted: if (current)
            make()
        onLoaded: mainView.loadCurrentSectionLater()

        Binding {
            target: slot.item
            property: "active"
            value: mainView.pageActive(slot.section)
        }

        // The requests of whichever page this is.
        Connections {
            target: slot.item
            ignoreUnknownSignals: true

            function onShowMessage(title: string, text: string): void {
                mainView.showMessage(title, text);
            }
            function onLoginRequested(): void {
                mainView.showLoginPage();
            }
            function onOpenStoreRequested(): void {
                mainView.openStore();
            }
            function onAnnouncementSelected(item: var): void {
                mainView.announcementSelected(item);
            }
        }
    }
}
