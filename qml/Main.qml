pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Controls as Controls
import QtQuick.Layouts
import QtCore

// The application's only window: remembered size, start sequence, version gate, message and
// announcement dialogs, and the close-behaviour choice with the tray.
Window {
    id: mainWindow

    // The objects start-up publishes as context properties, read here only and handed on typed.
    readonly property AuthHandler authObject: auth // qmllint disable unqualified
    readonly property Service serviceObject: service // qmllint disable unqualified
    readonly property SubscriptionHandler subscriptionObject: subscription // qmllint disable unqualified
    readonly property SubscribeHandler subscribeHandlerObject: subscribeHandler // qmllint disable unqualified
    readonly property StoreHandler storeObject: store // qmllint disable unqualified
    readonly property TicketHandler ticketObject: ticket // qmllint disable unqualified
    readonly property AnnouncementHandler announcementObject: announcement // qmllint disable unqualified
    readonly property VersionChecker versionCheckerObject: versionChecker // qmllint disable unqualified
    readonly property TrayHandler trayHandlerObject: trayHandler // qmllint disable unqualified
    readonly property var appInfoMap: typeof appInfo !== "undefined" ? appInfo : ({}) // qmllint disable unqualified

    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
    readonly property int desktopPreferredWidth: 400
    readonly property int desktopPreferredHeight: 760
    readonly property int desktopMinimumWidth: 360
    readonly property int desktopMinimumHeight: 560
    readonly property int desktopMaximumWidth: 480
    readonly property int availableScreenWidth: Math.max(Screen.desktopAvailableWidth || 0,
                                                         Screen.width || 0, desktopPreferredWidth)
    // The window never opens taller than the screen: the smaller of the desktop's available
    // height and the screen's height, or the preferred height when the screen reports neither.
    readonly property int availableScreenHeight: {
        const heights = [Screen.desktopAvailableHeight || 0, Screen.height || 0].filter(h => h > 0)
        return heights.length > 0 ? Math.min(...heights) : desktopPreferredHeight
    }
    readonly property int desktopMinWidth: Math.min(desktopMinimumWidth, desktopMaxWidth)
    readonly property int desktopMinHeight: Math.min(desktopMinimumHeight, desktopMaxHeight)
    readonly property int desktopMaxWidth: Math.max(1, Math.min(desktopMaximumWidth, availableScreenWidth))
    readonly property int desktopMaxHeight: Math.max(1, availableScreenHeight)
    readonly property int desktopWidth: fittedWindowSize(desktopPreferredWidth, desktopMinWidth, desktopMaxWidth)
    readonly property int desktopHeight: fittedWindowSize(desktopPreferredHeight, desktopMinHeight, desktopMaxHeight)
    readonly property int savedDesktopWidth: sanitizedWindowSize(windowSettings.width, desktopWidth,
                                                                 desktopMinWidth, desktopMaxWidth)
    readonly property int savedDesktopHeight: sanitizedWindowSize(windowSettings.height, desktopHeight,
                                                                  desktopMinHeight, desktopMaxHeight)
    readonly property int mobileWidth: 400
    readonly property int mobileHeight: 760
    readonly property int unconstrainedWindowSize: 16777215
    readonly property int minimumStartupLoadingMs: 800
    property bool startupLoadingDelayElapsed: false
    property bool sessionInitializationRequested: false
    readonly property bool canShowStartupAnnouncement: startupLoadingDelayElapsed
        && mainWindow.versionCheckerObject.canUseApp && !mainWindow.authObject.isInitializing && mainContent.canShowStartupAnnouncement
    property var activeAnnouncement: ({})
    property int lastPopupAnnouncementId: 0
    property string selectedCloseBehavior: "tray"
    property string trayMenuLanguage: Translations.currentLanguage
    property bool windowSizeInitialized: false

    function fittedWindowSize(preferred: int, minimum: int, maximum: int): int {
        return Math.max(minimum, Math.min(preferred, maximum))
    }

    function sanitizedWindowSize(value: var, fallback: int, minimum: int, maximum: int): int {
        const size = Number(value)
        if (!isFinite(size) || size < minimum || size > maximum)
            return fallback
        return Math.round(size)
    }

    function saveWindowSize(): void {
        if (isMobile || !windowSizeInitialized)
            return
        windowSettings.width = Math.round(mainWindow.width)
        windowSettings.height = Math.round(mainWindow.height)
        windowSettings.sync()
    }

    function initializeSessionWhenAllowed(): void {
        if (sessionInitializationRequested || !mainWindow.versionCheckerObject.canUseApp)
            return
        sessionInitializationRequested = true
        mainWindow.authObject.initializeSession()
    }

    // Hands a link to the system's handler only when it is an absolute URL with a host and one
    // of the given schemes; anything else is refused.
    function openExternalLink(link: string, allowedSchemes: var): bool {
        const url = Qt.url(String(link).trim())
        const match = /^([a-z][a-z0-9+.-]*):\/\/([^\/?#]*@)?[^\/?#@:]+/i.exec(url.toString())
        if (match === null || allowedSchemes.indexOf(match[1].toLowerCase()) < 0) {
            console.warn("[Main] Refused to open a link with an unsupported address")
            return false
        }
        return Qt.openUrlExternally(url)
    }

    function showMessage(title: var, text: var): void {
        messageDialog.messageTitle = title ? title : Translations.t("notice")
        messageDialog.messageText = text ? text : ""
        messageDialog.open()
    }

    function announcementTitle(item: var, fallback: string): string {
        const title = item && item.title !== undefined && item.title !== null
            ? String(item.title).trim() : ""
        return title !== "" ? title : fallback
    }

    function openAnnouncementDialog(force: bool): void {
        if (!canShowStartupAnnouncement || mainWindow.announcementObject.popupAnnouncementCount <= 0)
            return
        const item = mainWindow.announcementObject.getPopupAnnouncement(0)
        if (!item || item.id === undefined || item.id === null)
            return
        if (!force && item.id === lastPopupAnnouncementId)
            return
        activeAnnouncement = item
        lastPopupAnnouncementId = item.id
        announcementDialog.open()
    }

    function maybeOpenAnnouncementDialog(): void {
        if (!canShowStartupAnnouncement || mainWindow.announcementObject.popupAnnouncementCount <= 0
                || announcementDialog.visible)
            return
        announcementOpenTimer.restart()
    }

    function showAnnouncementDialog(item: var): void {
        if (!item)
            return
        activeAnnouncement = item
        announcementDialog.open()
    }

    function restoreFromSystemTray(): void {
        closeChoiceOverlay.close()
        mainWindow.show()
        mainWindow.visibility = Window.Windowed
        mainWindow.raise()
        mainWindow.requestActivate()
    }

    function minimizeToSystemTray(): void {
        closeChoiceOverlay.close()
        mainWindow.trayHandlerObject.minimizeToTray()
        mainWindow.hide()
    }

    function openCloseChoiceOverlay(): void {
        selectedCloseBehavior = "tray"
        rememberCloseChoice.checked = false
        closeChoiceOverlay.open()
    }

    function dismissCloseChoiceOverlay(): void {
        closeChoiceOverlay.close()
    }

    function applyCloseChoice(): void {
        const behavior = selectedCloseBehavior === "exit" ? "exit" : "tray"
        if (rememberCloseChoice.checked)
            mainWindow.trayHandlerObject.closeBehavior = behavior
        if (behavior === "exit") {
            mainWindow.trayHandlerObject.exitApplication()
            return
        }
        minimizeToSystemTray()
    }

    function updateTrayMenuTranslations(): void {
        if (!mainWindow.trayHandlerObject.available)
            return
        const texts = {}
        for (const key of ["open_app", "close_behavior", "ask_every_time", "exit_application",
                           "minimize_to_tray"])
            texts[key] = Translations.t(key)
        mainWindow.trayHandlerObject.setMenuTranslations(texts)
    }

    width: isMobile ? mobileWidth : savedDesktopWidth
    height: isMobile ? mobileHeight : savedDesktopHeight
    minimumWidth: isMobile ? 0 : desktopMinWidth
    minimumHeight: isMobile ? 0 : desktopMinHeight
    maximumWidth: isMobile ? unconstrainedWindowSize : desktopMaxWidth
    maximumHeight: isMobile ? unconstrainedWindowSize : desktopMaxHeight
    visible: true
    title: mainWindow.appInfoMap.name
    color: Theme.appBackgroundColor

    onTrayMenuLanguageChanged: updateTrayMenuTranslations()
    onWidthChanged: if (windowSizeInitialized) windowSizeSaveTimer.restart()
    onHeightChanged: if (windowSizeInitialized) windowSizeSaveTimer.restart()
    onCanShowStartupAnnouncementChanged: maybeOpenAnnouncementDialog()

    onClosing: close => {
        if (!mainWindow.trayHandlerObject.available) {
            close.accepted = true
            return
        }
        close.accepted = false
        if (mainWindow.trayHandlerObject.exitRequested || mainWindow.versionCheckerObject.updateRequired) {
            mainWindow.trayHandlerObject.exitApplication()
            return
        }
        if (mainWindow.trayHandlerObject.closeBehavior === "exit") {
            mainWindow.trayHandlerObject.exitApplication()
            return
        }
        if (mainWindow.trayHandlerObject.closeBehavior === "tray") {
            minimizeToSystemTray()
            return
        }
        openCloseChoiceOverlay()
    }

    Component.onCompleted: {
        Translations.start(mainWindow.appInfoMap.settingsFileUrl ?? "")
        mainWindow.updateTrayMenuTranslations()
        mainWindow.versionCheckerObject.checkMinimumSupportedVersion()
        mainWindow.initializeSessionWhenAllowed()
        mainWindow.windowSizeInitialized = true
    }

    Settings {
        id: windowSettings
        objectName: "windowSettings"
        category: "Window"
        location: mainWindow.appInfoMap.settingsFileUrl
                  && mainWindow.appInfoMap.settingsFileUrl.toString() !== "" ? mainWindow.appInfoMap.settingsFileUrl : ""
        property int width: 0
        property int height: 0
    }

    Controls.Dialog {
        id: messageDialog
        objectName: "messageDialog"

        property string messageTitle: Translations.t("notice")
        property string messageText: ""

        modal: true
        padding: 0
        anchors.centerIn: parent
        closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
        width: Math.min(mainWindow.width - 36, 340)
        height: messageLayout.implicitHeight
        background: DialogBackground {}

        contentItem: ColumnLayout {
            id: messageLayout
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 12
                Layout.topMargin: 16
                Layout.bottomMargin: 14
                spacing: 10

                Text {
                    objectName: "messageTitleText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: messageDialog.messageTitle
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.emphasisFontSize
                    font.weight: Theme.emphasisFontWeight
                    elide: Text.ElideRight
                }

                DialogCloseButton {
                    id: messageCloseX
                    objectName: "messageCloseX"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    onClicked: messageDialog.close()
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.dividerColor
            }

            Text {
                objectName: "messageBodyText"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 18
                Layout.bottomMargin: 18
                text: messageDialog.messageText
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
                lineHeight: 1.25
                wrapMode: Text.WordWrap
            }

            PrimaryButton {
                id: messageOkButton
                objectName: "messageOkButton"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 18
                Layout.preferredHeight: 44
                text: Translations.t("ok")
                pointerCursor: false
                onClicked: messageDialog.close()
            }
        }
    }

    Controls.Dialog {
        id: announcementDialog
        objectName: "announcementDialog"

        modal: true
        padding: 0
        anchors.centerIn: parent
        width: Math.min(mainWindow.width - 36, 360)
        height: Math.min(0.8 * mainWindow.height, announcementLayout.implicitHeight)
        background: DialogBackground {}

        contentItem: ColumnLayout {
            id: announcementLayout
            spacing: 0

            RowLayout {
                id: announcementHeader
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 12
                Layout.topMargin: 16
                Layout.bottomMargin: 14
                spacing: 10

                Text {
                    objectName: "announcementTitleText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: mainWindow.announcementTitle(mainWindow.activeAnnouncement, Translations.t("notice"))
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.emphasisFontSize
                    font.weight: Theme.emphasisFontWeight
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                DialogCloseButton {
                    id: announcementCloseX
                    objectName: "announcementCloseX"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    onClicked: announcementDialog.close()
                }
            }

            Rectangle {
                id: announcementDivider
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.dividerColor
            }

            Flickable {
                id: announcementFlick
                objectName: "announcementFlick"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(
                    Math.max(96, 0.8 * mainWindow.height - announcementHeader.implicitHeight - 16 - 14 - 1),
                    announcementContentArea.height)
                clip: true
                contentWidth: width
                contentHeight: announcementContentArea.height
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick

                Item {
                    id: announcementContentArea
                    width: announcementFlick.width
                    height: Math.ceil(announcementContent.implicitHeight) + 52

                    Text {
                        id: announcementContent
                        objectName: "announcementContent"
                        x: 20
                        y: 18
                        width: announcementContentArea.width - 40
                        // Rich text ignores linkColor; a style sheet gives links the accent colour.
                        text: mainWindow.activeAnnouncement && mainWindow.activeAnnouncement.content
                              ? "<style>a { color: " + Theme.accentColor + "; }</style>"
                                + mainWindow.activeAnnouncement.content
                              : ""
                        textFormat: Text.RichText
                        wrapMode: Text.WordWrap
                        color: Theme.mutedTextColor
                        linkColor: Theme.accentColor
                        font.pixelSize: Theme.bodyFontSize
                        lineHeight: 1.25
                        onLinkActivated: link => mainWindow.openExternalLink(link, ["http", "https"])
                    }
                }
            }
        }
    }

    Connections {
        target: mainWindow.announcementObject
        function onPopupAnnouncementsChanged() {
            mainWindow.maybeOpenAnnouncementDialog()
        }
    }

    Connections {
        target: mainWindow.authObject
        function onIsInitializingChanged() {
            mainWindow.maybeOpenAnnouncementDialog()
        }
    }

    PageLoadingOverlay {
        id: loadingOverlay
        objectName: "startupLoadingOverlay"
        z: 100
        backgroundColor: Theme.appBackgroundColor
        active: mainWindow.versionCheckerObject.isChecking || !(mainWindow.versionCheckerObject.checked || mainWindow.versionCheckerObject.updateRequired)
                || mainWindow.authObject.isInitializing || !mainWindow.startupLoadingDelayElapsed
    }

    MainView {
        id: mainContent
        objectName: "mainContent"
        auth: mainWindow.authObject
        service: mainWindow.serviceObject
        subscription: mainWindow.subscriptionObject
        subscribeHandler: mainWindow.subscribeHandlerObject
        store: mainWindow.storeObject
        ticket: mainWindow.ticketObject
        announcement: mainWindow.announcementObject
        versionChecker: mainWindow.versionCheckerObject
        trayHandler: mainWindow.trayHandlerObject
        appInfo: mainWindow.appInfoMap
        anchors.fill: parent
        z: 0
        visible: mainWindow.versionCheckerObject.canUseApp
        enabled: mainWindow.versionCheckerObject.canUseApp
        onShowMessage: (title, text) => mainWindow.showMessage(title, text)
        onAnnouncementSelected: item => mainWindow.showAnnouncementDialog(item)
    }

    Item {
        id: versionBlocker
        objectName: "versionBlocker"

        property string downloadUrl: mainWindow.versionCheckerObject.updateUrl
        readonly property bool checkFailed: mainWindow.versionCheckerObject.errorMessage !== ""

        anchors.fill: parent
        z: 1000
        visible: mainWindow.versionCheckerObject.updateRequired

        Rectangle {
            anchors.fill: parent
            color: Theme.appBackgroundColor
        }

        MouseArea {
            anchors.fill: parent
            enabled: versionBlocker.visible
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
        }

        Rectangle {
            objectName: "versionCard"
            anchors.centerIn: parent
            width: Math.min(mainWindow.width - 36, 340)
            height: versionLayout.implicitHeight + 36
            radius: Theme.menuItemRadius
            color: Theme.elevatedSurfaceColor
            border.width: 1
            border.color: Theme.hairlineColor

            ColumnLayout {
                id: versionLayout
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14

                Text {
                    objectName: "versionTitleText"
                    Layout.fillWidth: true
                    text: Translations.t(versionBlocker.checkFailed ? "version_check_failed_title"
                                                                    : "update_required_title")
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.emphasisFontSize
                    font.weight: Theme.emphasisFontWeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "versionMessageText"
                    Layout.fillWidth: true
                    text: Translations.t(versionBlocker.checkFailed ? "version_check_failed_message"
                                                                    : "update_required_message")
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.bodyFontSize
                    lineHeight: 1.25
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "versionNumbersText"
                    Layout.fillWidth: true
                    text: Translations.t("current_version_label") + ": " + mainWindow.versionCheckerObject.currentVersion
                          + (mainWindow.versionCheckerObject.minimumVersion !== ""
                             ? "\n" + Translations.t("minimum_version_label") + ": " + mainWindow.versionCheckerObject.minimumVersion
                             : "")
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.captionFontSize
                    lineHeight: 1.25
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }

                Controls.Button {
                    id: downloadButton
                    objectName: "downloadButton"

                    property bool pointerHovered: false
                    readonly property bool lit: down || pointerHovered

                    Layout.fillWidth: true
                    Layout.preferredHeight: 42
                    visible: versionBlocker.downloadUrl !== ""
                    enabled: versionBlocker.downloadUrl !== ""
                    hoverEnabled: true
                    text: Translations.t("update_download_link")
                    onClicked: mainWindow.openExternalLink(versionBlocker.downloadUrl, ["https"])

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                        onHoveredChanged: downloadButton.pointerHovered = hovered
                    }

                    background: Rectangle {
                        radius: Theme.menuItemRadius
                        color: downloadButton.down ? Theme.accentStrongColor
                             : downloadButton.pointerHovered ? Theme.accentColor : Theme.hoverBackgroundColor
                        border.width: 1
                        border.color: downloadButton.lit ? Theme.accentColor : Theme.dividerColor
                        Behavior on color { ColorAnimation { duration: 120 } }
                        Behavior on border.color { ColorAnimation { duration: 120 } }
                    }

                    contentItem: Text {
                        text: downloadButton.text
                        color: downloadButton.lit ? (Theme.darkMode ? "#0b1322" : "white") : Theme.accentColor
                        font.pixelSize: Theme.bodyFontSize
                        font.weight: Theme.emphasisFontWeight
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Behavior on color { ColorAnimation { duration: 120 } }
                    }
                }

                PrimaryButton {
                    id: exitButton
                    objectName: "exitButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: Translations.t("ok")
                    onClicked: {
                        if (mainWindow.trayHandlerObject.available)
                            mainWindow.trayHandlerObject.exitApplication()
                        else
                            mainWindow.versionCheckerObject.exitApplication()
                    }
                }
            }
        }
    }

    Controls.Popup {
        id: closeChoiceOverlay
        objectName: "closeChoiceOverlay"

        parent: Controls.Overlay.overlay
        x: 0
        y: 0
        width: mainWindow.width
        height: mainWindow.height
        z: 100000
        modal: true
        focus: true
        padding: 0
        closePolicy: Controls.Popup.NoAutoClose

        background: Rectangle {
            color: Theme.appBackgroundColor
        }

        contentItem: Item {
            MouseArea {
                anchors.fill: parent
                enabled: closeChoiceOverlay.visible
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                preventStealing: true
            }

            Rectangle {
                anchors.centerIn: parent
                width: Math.min(mainWindow.width - 36, 344)
                height: closeChoiceLayout.implicitHeight + 36
                radius: Theme.menuItemRadius
                color: Theme.elevatedSurfaceColor
                border.width: 1
                border.color: Theme.hairlineColor

                ColumnLayout {
                    id: closeChoiceLayout
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 14

                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(36, closeChoiceTitle.implicitHeight)

                        Text {
                            id: closeChoiceTitle
                            anchors.centerIn: parent
                            width: parent.width - 80
                            text: Translations.t("close_behavior")
                            color: Theme.textColor
                            font.pixelSize: Theme.emphasisFontSize
                            font.weight: Theme.emphasisFontWeight
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                        }

                        DialogCloseButton {
                            id: closeChoiceDismissButton
                            objectName: "closeChoiceDismissButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 36
                            height: 36
                            iconSize: 18
                            animated: true
                            onClicked: mainWindow.dismissCloseChoiceOverlay()
                        }
                    }

                    CloseChoiceOption {
                        id: minimizeToTrayOption
                        objectName: "minimizeToTrayOption"
                        text: Translations.t("minimize_to_tray")
                        checked: mainWindow.selectedCloseBehavior === "tray"
                        onClicked: mainWindow.selectedCloseBehavior = "tray"
                    }

                    CloseChoiceOption {
                        id: exitAppOption
                        objectName: "exitAppOption"
                        text: Translations.t("exit_application")
                        checked: mainWindow.selectedCloseBehavior === "exit"
                        onClicked: mainWindow.selectedCloseBehavior = "exit"
                    }

                    Controls.CheckBox {
                        id: rememberCloseChoice
                        objectName: "rememberCloseChoice"
                        Layout.fillWidth: true
                        Layout.topMargin: 2
                        text: Translations.t("remember_close_choice")
                        checked: false
                        hoverEnabled: true

                        indicator: Rectangle {
                            implicitWidth: 20
                            implicitHeight: 20
                            x: 18
                            anchors.verticalCenter: parent.verticalCenter
                            radius: 5
                            color: rememberCloseChoice.checked ? Theme.accentColor : Theme.contentBackgroundColor
                            border.width: 1
                            border.color: rememberCloseChoice.checked ? Theme.accentColor : Theme.dividerColor

                            AppIcon {
                                anchors.centerIn: parent
                                implicitWidth: 14
                                implicitHeight: 14
                                visible: rememberCloseChoice.checked
                                source: "qrc:/icons/check.svg"
                                tint: Theme.darkMode ? "#0b1322" : "white"
                            }
                        }

                        contentItem: Text {
                            leftPadding: rememberCloseChoice.indicator.implicitWidth + 22
                            text: rememberCloseChoice.text
                            color: Theme.mutedTextColor
                            font.pixelSize: Theme.bodyFontSize
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.WordWrap
                        }
                    }

                    PrimaryButton {
                        id: closeChoiceOkButton
                        objectName: "closeChoiceOkButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        text: Translations.t("ok")
                        onClicked: mainWindow.applyCloseChoice()
                    }
                }
            }
        }
    }

    Connections {
        target: mainWindow.versionCheckerObject
        function onCanUseAppChanged() {
            mainWindow.initializeSessionWhenAllowed()
        }
    }

    Timer {
        id: startupLoadingTimer
        objectName: "startupLoadingTimer"
        interval: mainWindow.minimumStartupLoadingMs
        repeat: false
        running: true
        onTriggered: {
            mainWindow.startupLoadingDelayElapsed = true
            mainWindow.maybeOpenAnnouncementDialog()
        }
    }

    Timer {
        id: announcementOpenTimer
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
            mainWindow.restoreFromSystemTray()
        }
    }

    component DialogBackground: Rectangle {
        radius: Theme.menuItemRadius
        color: Theme.elevatedSurfaceColor
        border.width: 1
        border.color: Theme.hairlineColor
    }

    // The cross at the right end of a dialog's header.
    component DialogCloseButton: Item {
        id: closeButton

        property int iconSize: 22
        property bool animated: false
        signal clicked()

        implicitWidth: 40
        implicitHeight: 40

        Rectangle {
            anchors.fill: parent
            radius: Theme.menuItemRadius
            color: closeArea.pressed ? Theme.activeBackgroundColor
                 : closeArea.containsMouse ? Theme.hoverBackgroundColor : "transparent"
            Behavior on color {
                enabled: closeButton.animated
                ColorAnimation { duration: 120 }
            }
        }

        AppIcon {
            anchors.centerIn: parent
            implicitWidth: closeButton.iconSize
            implicitHeight: closeButton.iconSize
            source: "qrc:/icons/close.svg"
            tint: Theme.iconColor
        }

        MouseArea {
            id: closeArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: closeButton.clicked()
        }
    }

    // The accent-filled confirm button shared by the dialogs, the gate and the close choice.
    component PrimaryButton: Controls.Button {
        id: primaryButton

        property bool pointerCursor: true
        property bool pointerHovered: false
        readonly property bool lit: down || (pointerCursor ? pointerHovered : hovered)

        hoverEnabled: true

        HoverHandler {
            enabled: primaryButton.pointerCursor
            cursorShape: Qt.PointingHandCursor
            onHoveredChanged: primaryButton.pointerHovered = hovered
        }

        background: Rectangle {
            radius: Theme.menuItemRadius
            color: primaryButton.lit ? Theme.accentStrongColor : Theme.accentColor
            Behavior on color { ColorAnimation { duration: 120 } }
        }

        contentItem: Text {
            text: primaryButton.text
            color: Theme.darkMode ? "#0b1322" : "white"
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.emphasisFontWeight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    component CloseChoiceOption: Controls.RadioButton {
        id: option

        Layout.fillWidth: true
        Layout.preferredHeight: 44
        hoverEnabled: true
        // The selection mirrors selectedCloseBehavior; a click only reports the choice.
        checkable: false
        autoExclusive: false

        indicator: Item {
            implicitWidth: 0
            implicitHeight: 0
        }

        background: Rectangle {
            radius: Theme.menuItemRadius
            color: option.pressed || option.hovered ? Theme.hoverBackgroundColor : "transparent"
            Behavior on color { ColorAnimation { duration: 120 } }
        }

        contentItem: Item {
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12
                spacing: 10

                Rectangle {
                    width: 20
                    height: 20
                    radius: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.contentBackgroundColor
                    border.width: 2
                    border.color: option.checked ? Theme.accentColor : Theme.dividerColor

                    Rectangle {
                        anchors.centerIn: parent
                        width: 10
                        height: 10
                        radius: 5
                        visible: option.checked
                        color: Theme.accentColor
                    }
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 30
                    text: option.text
                    color: option.checked ? Theme.accentColor : Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: option.checked ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                    elide: Text.ElideRight
                }
            }
        }
    }
}
