pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import "fileProblems.js" as FileProblems

// The application's only window: remembered size, start sequence, version gate, message and
// announcement dialogs, and the close-behaviour choice with the tray.
Window {
    id: mainWindow

    // The handlers start-up publishes, handed to the window by start-up (and by the tests that
    // make it) and on from here typed.
    required property AuthHandler authObject
    required property Service serviceObject
    required property SubscriptionHandler subscriptionObject
    required property SubscribeHandler subscribeHandlerObject
    required property StoreHandler storeObject
    required property TicketHandler ticketObject
    required property AnnouncementHandler announcementObject
    required property VersionChecker versionCheckerObject
    required property TrayHandler trayHandlerObject

    readonly property bool isMobile: Theme.mobile
    readonly property int minimumStartupLoadingMs: 800
    property bool startupLoadingDelayElapsed: false
    property bool sessionInitializationRequested: false
    readonly property bool canShowStartupAnnouncement: startupLoadingDelayElapsed && mainWindow.versionCheckerObject.canUseApp && !mainWindow.authObject.isInitializing && mainWindow.mainContent !== null && mainWindow.mainContent.canShowStartupAnnouncement
    property var activeAnnouncement: ({})
    property int lastPopupAnnouncementId: 0
    property string selectedCloseBehavior: "tray"
    property string trayMenuLanguage: Translations.currentLanguage
    property bool windowSizeInitialized: false
    // The page host, made once the first frame is under way.
    readonly property PageHost mainContent: mainContentLoader.item as PageHost

    function saveWindowSize(): void {
        if (isMobile || !windowSizeInitialized)
            return;
        windowSettings.width = Math.round(mainWindow.width);
        windowSettings.height = Math.round(mainWindow.height);
        windowSettings.sync();
    }

    function initializeSessionWhenAllowed(): void {
        if (sessionInitializationRequested || !mainWindow.versionCheckerObject.canUseApp)
            return;
        sessionInitializationRequested = true;
        mainWindow.authObject.initializeSession();
    }

    // The link as an absolute URL with a host and one of the given schemes ("mailto" takes a
    // mail address instead); "" for anything else.
    function acceptedLink(link: string, allowedSchemes: list<string>): string {
        const url = Qt.url(String(link).trim()).toString();
        const match = /^([a-z][a-z0-9+.-]*):\/\/([^\/?#]*@)?[^\/?#@:]+/i.exec(url) ?? /^(mailto):[^\/?#@:]+@[^\/?#@]+(\?[^#]*)?$/i.exec(url);
        if (match === null || allowedSchemes.indexOf(match[1].toLowerCase()) < 0)
            return "";
        return url;
    }

    // Hands a link to the system's handler only when acceptedLink takes it.
    function openExternalLink(link: string, allowedSchemes: list<string>): bool {
        const url = mainWindow.acceptedLink(link, allowedSchemes);
        if (url === "") {
            console.warn("[Main] Refused to open a link with an unsupported address");
            return false;
        }
        return LinkOpener.open(url);
    }

    function makeMainContent(): void {
        if (mainContentLoader.requested)
            return;
        mainContentLoader.requested = true;
        const properties = {
            objectName: "mainContent",
            auth: mainWindow.authObject,
            service: mainWindow.serviceObject,
            subscription: mainWindow.subscriptionObject,
            subscribeHandler: mainWindow.subscribeHandlerObject,
            store: mainWindow.storeObject,
            ticket: mainWindow.ticketObject,
            announcement: mainWindow.announcementObject,
            versionChecker: mainWindow.versionCheckerObject,
            trayHandler: mainWindow.trayHandlerObject
        };
        mainContentLoader.setSource(Qt.resolvedUrl("MainView.qml"), properties);
    }

    // The dialogs and the close choice are made the first time they are needed, and kept.
    function messageDialog(): MessageDialog {
        messageDialogLoader.active = true;
        return messageDialogLoader.item as MessageDialog;
    }

    function announcementDialog(): AnnouncementDialog {
        announcementDialogLoader.active = true;
        return announcementDialogLoader.item as AnnouncementDialog;
    }

    function closeChoiceOverlay(): CloseChoiceOverlay {
        closeChoiceLoader.active = true;
        return closeChoiceLoader.item as CloseChoiceOverlay;
    }

    function showMessage(title: var, text: var): void {
        const dialog = messageDialog();
        dialog.messageTitle = title ? title : Translations.t("notice");
        dialog.messageText = text ? text : "";
        dialog.open();
    }

    // One notice for the folders and files start-up found unusable, each with what it stops and
    // its fix.
    function showFileProblems(problems: var): void {
        if (problems && problems.length > 0)
            showMessage(Translations.t("file_problem_title"), FileProblems.noticeText(problems, key => Translations.t(key)));
    }

    function announcementTitle(item: var, fallback: string): string {
        const title = item && item.title !== undefined && item.title !== null ? String(item.title).trim() : "";
        return title !== "" ? title : fallback;
    }

    function openAnnouncementDialog(force: bool): void {
        if (!canShowStartupAnnouncement || mainWindow.announcementObject.popupAnnouncementCount <= 0)
            return;
        const item = mainWindow.announcementObject.getPopupAnnouncement(0);
        if (!item || item.id === undefined || item.id === null)
            return;
        if (!force && item.id === lastPopupAnnouncementId)
            return;
        activeAnnouncement = item;
        lastPopupAnnouncementId = item.id;
        announcementDialog().open();
    }

    function maybeOpenAnnouncementDialog(): void {
        const shown = announcementDialogLoader.item as AnnouncementDialog;
        if (!canShowStartupAnnouncement || mainWindow.announcementObject.popupAnnouncementCount <= 0 || (shown !== null && shown.visible))
            return;
        announcementOpenTimer.restart();
    }

    function showAnnouncementDialog(item: var): void {
        if (!item)
            return;
        activeAnnouncement = item;
        announcementDialog().open();
    }

    function restoreFromSystemTray(): void {
        dismissCloseChoiceOverlay();
        mainWindow.show();
        mainWindow.visibility = Window.Windowed;
        mainWindow.raise();
        mainWindow.requestActivate();
        LayerStack.keyboardWanted(); // the keyboard to the layer on top, or to the page
    }

    function minimizeToSystemTray(): void {
        dismissCloseChoiceOverlay();
        mainWindow.trayHandlerObject.minimizeToTray();
        mainWindow.hide();
    }

    function openCloseChoiceOverlay(): void {
        selectedCloseBehavior = "tray";
        const overlay = closeChoiceOverlay();
        overlay.rememberChecked = false;
        overlay.open();
    }

    function dismissCloseChoiceOverlay(): void {
        const overlay = closeChoiceLoader.item as CloseChoiceOverlay;
        if (overlay !== null)
            overlay.close();
    }

    function applyCloseChoice(): void {
        const behavior = selectedCloseBehavior === "exit" ? "exit" : "tray";
        if (closeChoiceOverlay().rememberChecked)
            mainWindow.trayHandlerObject.closeBehavior = behavior;
        if (behavior === "exit") {
            mainWindow.trayHandlerObject.exitApplication();
            return;
        }
        minimizeToSystemTray();
    }

    function updateTrayMenuTranslations(): void {
        if (!mainWindow.trayHandlerObject.available)
            return;
        mainWindow.trayHandlerObject.setMenuTranslations({
            open_app: Translations.t("open_app"),
            close_behavior: Translations.t("close_behavior"),
            ask_every_time: Translations.t("ask_every_time"),
            exit_application: Translations.t("exit_application"),
            minimize_to_tray: Translations.t("minimize_to_tray")
        });
    }

    width: sizeRules.width
    height: sizeRules.height
    minimumWidth: sizeRules.minimumWidth
    minimumHeight: sizeRules.minimumHeight
    maximumWidth: sizeRules.maximumWidth
    maximumHeight: sizeRules.maximumHeight
    visible: true
    title: AppInfo.name
    color: Theme.appBackgroundColor

    onTrayMenuLanguageChanged: updateTrayMenuTranslations()
    onWidthChanged: if (windowSizeInitialized)
        windowSizeSaveTimer.restart()
    onHeightChanged: if (windowSizeInitialized)
        windowSizeSaveTimer.restart()
    onCanShowStartupAnnouncementChanged: maybeOpenAnnouncementDialog()
    // On the GUI thread as the first frame is prepared; the host is made after it.
    onAfterAnimating: if (!mainContentLoader.requested)
        mainContentTimer.start()

    onClosing: close => {
        if (!mainWindow.trayHandlerObject.available) {
            close.accepted = true;
            return;
        }
        close.accepted = false;
        if (mainWindow.trayHandlerObject.exitRequested || mainWindow.versionCheckerObject.updateRequired) {
            mainWindow.trayHandlerObject.exitApplication();
            return;
        }
        if (mainWindow.trayHandlerObject.closeBehavior === "exit") {
            mainWindow.trayHandlerObject.exitApplication();
            return;
        }
        if (mainWindow.trayHandlerObject.closeBehavior === "tray") {
            minimizeToSystemTray();
            return;
        }
        openCloseChoiceOverlay();
    }

    Component.onCompleted: {
        Translations.start(AppInfo.settingsFileUrl);
        mainWindow.showFileProblems(AppInfo.fileProblems);
        mainWindow.updateTrayMenuTranslations();
        mainWindow.versionCheckerObject.checkMinimumSupportedVersion();
        mainWindow.initializeSessionWhenAllowed();
        mainWindow.windowSizeInitialized = true;
    }

    WindowSizeRules {
        id: sizeRules
        mobile: mainWindow.isMobile
        screenWidth: Math.max(mainWindow.Screen.desktopAvailableWidth || 0, mainWindow.Screen.width || 0)
        screenHeight: mainWindow.Screen.height
        availableHeight: mainWindow.Screen.desktopAvailableHeight
        savedWidth: windowSettings.width
        savedHeight: windowSettings.height
    }

    StoredSettings {
        id: windowSettings
        objectName: "windowSettings"
        category: "Window"
        property int width: 0
        property int height: 0
    }

    Loader {
        id: messageDialogLoader
        objectName: "messageDialogLoader"
        anchors.fill: parent
        active: false

        sourceComponent: MessageDialog {
            objectName: "messageDialog"
        }
    }

    Loader {
        id: announcementDialogLoader
        objectName: "announcementDialogLoader"
        anchors.fill: parent
        active: false

        sourceComponent: AnnouncementDialog {
            id: announcementDialog
            objectName: "announcementDialog"
            announcement: mainWindow.activeAnnouncement
            headline: mainWindow.announcementTitle(mainWindow.activeAnnouncement, Translations.t("notice"))
            // Back to the announcement's row when the page's list had opened it.
            onClosed: {
                if (mainWindow.mainContent !== null)
                    mainWindow.mainContent.announcementDialogClosed();
            }
            onLinkOpened: link => {
                const schemes = ["http", "https", "mailto"];
                announcementDialog.unopenedLink = "";
                announcementDialog.unopenedLinkRefused = mainWindow.acceptedLink(link, schemes) === "";
                if (!mainWindow.openExternalLink(link, schemes))
                    announcementDialog.unopenedLink = TextRules.trimmed(link);
            }
        }
    }

    Connections {
        target: LinkOpener
        function onFailed(url: string) {
            const dialog = announcementDialogLoader.item as AnnouncementDialog;
            // The link was accepted (the click cleared the refusal) and the opener gave up on it.
            if (dialog !== null && dialog.visible)
                dialog.unopenedLink = url;
        }
    }

    Connections {
        target: mainWindow.announcementObject
        function onPopupAnnouncementsChanged() {
            mainWindow.maybeOpenAnnouncementDialog();
        }
    }

    Connections {
        target: mainWindow.authObject
        function onIsInitializingChanged() {
            mainWindow.maybeOpenAnnouncementDialog();
        }
        // Told by its cause where that is known: the folder that is read-only or on a full disk.
        function onCredentialsNotSaved(cause: string, folder: string) {
            const text = cause === "readOnly" ? Translations.t("credentials_not_saved_read_only") : cause === "full" ? Translations.t("credentials_not_saved_full") : Translations.t("credentials_not_saved");
            mainWindow.showMessage(Translations.t("notice"), TextRules.replaced(text, "%1", folder));
        }
        // The session ended because the backend refused it: say why the sign-in view shows.
        function onSessionRefused() {
            mainWindow.showMessage(Translations.t("notice"), Translations.t("session_expired"));
        }
    }

    Connections {
        target: mainWindow.serviceObject
        // A sign-out that left the account's servers behind says what and why.
        function onAccountDataNotRemoved(problems: var) {
            mainWindow.showFileProblems(problems);
        }
    }

    PageLoadingOverlay {
        id: loadingOverlay
        objectName: "startupLoadingOverlay"
        holdsKeyboard: true
        z: 100
        backgroundColor: Theme.appBackgroundColor
        // It holds the keyboard until the page host and its first page are there to take it,
        // however slowly they are made: never the window's root or the header between.
        active: mainWindow.versionCheckerObject.isChecking || !(mainWindow.versionCheckerObject.checked || mainWindow.versionCheckerObject.updateRequired) || mainWindow.authObject.isInitializing || !mainWindow.startupLoadingDelayElapsed || (mainWindow.versionCheckerObject.canUseApp && (mainWindow.mainContent === null || !mainWindow.mainContent.startReady))
    }

    // The page host's place: made after the first frame, which shows the start-up overlay.
    Loader {
        id: mainContentLoader
        property bool requested: false

        anchors.fill: parent
        z: 0
        asynchronous: true
        visible: mainWindow.versionCheckerObject.canUseApp
        // Behind an open dialog, sheet or overlay the pages take no keys and no focus, and are
        // out of a screen reader's reach.
        enabled: mainWindow.versionCheckerObject.canUseApp && !LayerStack.modalOpen
        Accessible.role: Accessible.Pane
    }

    AccessibleGate {
        target: mainContentLoader
        closed: LayerStack.modalOpen
    }

    Connections {
        target: mainWindow.mainContent
        function onShowMessage(title: string, text: string) {
            mainWindow.showMessage(title, text);
        }
        function onAnnouncementSelected(item: var) {
            mainWindow.showAnnouncementDialog(item);
        }
    }

    // The version gate is made the first time an update is required, and kept from then on.
    Loader {
        id: versionBlockerLoader
        readonly property bool needed: mainWindow.versionCheckerObject.updateRequired

        anchors.fill: parent
        z: 1000
        active: false
        onNeededChanged: if (needed)
            active = true
        Component.onCompleted: if (needed)
            active = true

        sourceComponent: VersionGate {
            objectName: "versionBlocker"
            versionChecker: mainWindow.versionCheckerObject
            onDownloadRequested: url => mainWindow.openExternalLink(url, ["https"])
            onExitRequested: {
                if (mainWindow.trayHandlerObject.available)
                    mainWindow.trayHandlerObject.exitApplication();
                else
                    mainWindow.versionCheckerObject.exitApplication();
            }
        }
    }

    Loader {
        id: closeChoiceLoader
        objectName: "closeChoiceLoader"
        active: false

        sourceComponent: CloseChoiceOverlay {
            objectName: "closeChoiceOverlay"
            width: mainWindow.width
            height: mainWindow.height
            selectedBehavior: mainWindow.selectedCloseBehavior
            onChoiceClicked: behavior => mainWindow.selectedCloseBehavior = behavior
            onDismissRequested: mainWindow.dismissCloseChoiceOverlay()
            onConfirmed: mainWindow.applyCloseChoice()
        }
    }

    Connections {
        target: mainWindow.versionCheckerObject
        function onCanUseAppChanged() {
            mainWindow.initializeSessionWhenAllowed();
        }
    }

    Timer {
        id: startupLoadingTimer
        objectName: "startupLoadingTimer"
        interval: mainWindow.minimumStartupLoadingMs
        repeat: false
        running: true
        onTriggered: {
            mainWindow.startupLoadingDelayElapsed = true;
            // A window not drawn by now gets its page host all the same.
            mainWindow.makeMainContent();
            mainWindow.maybeOpenAnnouncementDialog();
        }
    }

    // Fires once the frame under way has been drawn.
    Timer {
        id: mainContentTimer
        interval: 0
        repeat: false
        onTriggered: mainWindow.makeMainContent()
    }

    Timer {
        id: announcementOpenTimer
        objectName: "announcementOpenTimer"
        interval: 300
        repeat: false
        onTriggered: mainWindow.openAnnouncementDialog(false)
    }

    Timer {
        id: windowSizeSaveTimer
        interval: 250
        repeat: false
        onTriggered: mainWindow.saveWindowSize()
    }

    Connections {
        target: mainWindow.trayHandlerObject
        function onShowWindowRequested() {
            mainWindow.restoreFromSystemTray();
        }
    }
}
