pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The announcements section: one card of title rows; a click hands the announcement to the
// window's announcement dialog. The list says its own load state: a failed load shows as a line
// above the card with a retry, an expired sign-in as a toast.
Item {
    id: announcementPage

    required property AuthHandler auth
    required property AnnouncementHandler announcement

    property bool active: false
    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    // The announcement whose row opened the window's dialog (-1: none), and whether by keyboard.
    property int openerId: -1
    property bool openedByKeyboard: false
    readonly property AnnouncementListModel announcements: announcement.pageModel
    // The failure line: the last load failed, other than by an expired sign-in (a toast says that).
    readonly property string errorMessage: announcements.failed && announcements.failureKind !== Failure.ExpiredLogin ? failureMessage(announcements.failureText) : ""

    readonly property int sectionSpacing: 14
    readonly property int cardRadius: 14
    readonly property int rowHeight: 58
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize
    readonly property bool showingPageLoading: manualRefreshInProgress || (pendingPageRefresh && !announcement.hasFetchedPageAnnouncements) || (announcements.loading && !announcement.hasFetchedPageAnnouncements)

    readonly property alias announcementScroll: announcementScroll
    readonly property alias announcementFlash: announcementFlash
    readonly property alias announcementPullToRefresh: announcementPullToRefresh
    readonly property alias deferredAnnouncementRefreshTimer: deferredAnnouncementRefreshTimer
    // Nothing covers the list: a pull or F5 (Ctrl+R) refreshes it.
    readonly property bool canRefreshByHand: active && auth.isLoggedIn && !showingPageLoading

    signal announcementSelected(var item)
    // The row of announcementId is to take the focus (back) for reason.
    signal rowFocusWanted(announcementId: int, reason: int)

    // An announcement without a title is named by its place.
    function announcementTitle(title: string, index: int): string {
        return title.length > 0 ? title : Translations.t("announcement") + " " + (index + 1);
    }

    // The announcement of the row at index goes to the window's dialog; its row takes the focus
    // back when the dialog closes, found by the announcement's id.
    function openAnnouncement(index: int, announcementId: int, byKeyboard: bool): void {
        openerId = announcementId;
        openedByKeyboard = byKeyboard;
        announcementSelected(announcement.getPageAnnouncement(index));
    }

    // The window's dialog closed: back to the row that opened it, unless the page was left.
    function focusBack(): void {
        const id = openerId;
        openerId = -1;
        if (id >= 0 && active && visible && auth.isLoggedIn)
            rowFocusWanted(id, openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason);
    }

    // Scrolls the page so that the part from top to bottom (in the page's content) shows whole.
    function showInView(top: real, bottom: real): void {
        const view = announcementScroll;
        if (top < view.contentY)
            view.contentY = Math.max(0, top);
        else if (bottom > view.contentY + view.height)
            view.contentY = Math.min(bottom - view.height, Math.max(0, view.contentHeight - view.height));
    }

    function rowBackground(isHovered: bool, isDown: bool): color {
        return isDown || isHovered ? Theme.hoverBackgroundColor : "transparent";
    }

    function ensureAnnouncementsLoaded(): void {
        if (!auth.isLoggedIn) {
            pendingPageRefresh = false;
            return;
        }
        if (announcement.hasFetchedPageAnnouncements) {
            pendingPageRefresh = false;
            announcement.ensurePageAnnouncements();
            return;
        }
        pendingPageRefresh = true;
        deferredAnnouncementRefreshTimer.restart();
    }

    function manualRefreshAnnouncements(): void {
        if (!auth.isLoggedIn || manualRefreshInProgress)
            return;
        manualRefreshInProgress = true;
        pendingPageRefresh = false;
        Qt.callLater(() => {
            if (!announcementPage.manualRefreshInProgress)
                return;
            if (!announcementPage.announcement.fetchPageAnnouncements())
                announcementPage.manualRefreshInProgress = false;
        });
    }

    function failureMessage(error: string): string {
        const key = Translations.errorKey(error);
        return key.length > 0 ? Translations.t(key) : Translations.translateError(error);
    }

    Component.onCompleted: {
        if (active)
            ensureAnnouncementsLoaded();
    }

    onActiveChanged: {
        if (active) {
            ensureAnnouncementsLoaded();
        } else {
            deferredAnnouncementRefreshTimer.stop();
            pendingPageRefresh = false;
            manualRefreshInProgress = false;
        }
    }

    Connections {
        target: announcementPage.auth
        function onIsLoggedInChanged() {
            // A refresh asked for by the previous account is not this one's.
            announcementPage.pendingPageRefresh = false;
            announcementPage.manualRefreshInProgress = false;
        }
        function onLoginSucceeded() {
            if (announcementPage.active)
                announcementPage.ensureAnnouncementsLoaded();
        }
        function onSessionRestored() {
            if (announcementPage.active)
                announcementPage.ensureAnnouncementsLoaded();
        }
    }

    Connections {
        target: announcementPage.announcement
        function onPageAnnouncementsChanged() {
            announcementPage.pendingPageRefresh = false;
            announcementPage.manualRefreshInProgress = false;
        }
        function onOperationFailed(error: string, kind: int) {
            if (!announcementPage.active)
                return;
            announcementPage.pendingPageRefresh = false;
            announcementPage.manualRefreshInProgress = false;
            if (kind === Failure.ExpiredLogin)
                announcementFlash.showError(Translations.t("error_auth_expired_title"), announcementPage.failureMessage(error));
        }
    }

    Timer {
        id: deferredAnnouncementRefreshTimer
        interval: 280
        repeat: false
        onTriggered: {
            if (!announcementPage.active) {
                announcementPage.pendingPageRefresh = false;
                return;
            }
            if (announcementPage.announcement.isLoading && !announcementPage.announcement.hasFetchedPageAnnouncements) {
                restart();
                return;
            }
            announcementPage.announcement.ensurePageAnnouncements();
            announcementPage.pendingPageRefresh = false;
        }
    }

    Flickable {
        id: announcementScroll
        objectName: "announcementScroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: announcementContent.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds

        ColumnLayout {
            id: announcementContent
            width: announcementScroll.width
            spacing: announcementPage.sectionSpacing

            Text {
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: announcementPage.errorMessage.length > 0
                text: announcementPage.errorMessage
                textFormat: Text.PlainText
                color: Theme.dangerColor
                font.pixelSize: announcementPage.metaSize

                Announcer {
                    text: announcementPage.errorMessage
                }
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            SupportButton {
                id: retryButton
                objectName: "retryButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 40
                // Hidden, and so out of the focus chain, unless a load failed.
                visible: announcementPage.announcements.failed && !announcementPage.announcements.loading
                leftPadding: 16
                rightPadding: 16
                focusRadius: announcementPage.cardRadius
                text: Translations.t("retry")
                Accessible.name: retryButton.text
                background: Rectangle {
                    radius: announcementPage.cardRadius
                    color: retryButton.down || retryButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                }
                contentItem: Text {
                    text: retryButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: announcementPage.bodySize
                    font.weight: Theme.emphasisFontWeight
                    color: Theme.accentForegroundColor
                }
                onClicked: announcementPage.manualRefreshAnnouncements()
            }

            Text {
                objectName: "fetchingLine"
                Layout.fillWidth: true
                visible: announcementPage.announcements.loading && announcementPage.announcements.count === 0 && !announcementPage.showingPageLoading
                text: Translations.t("fetching")
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: announcementPage.bodySize
                horizontalAlignment: Text.AlignHCenter
                topPadding: 32
            }

            Text {
                objectName: "emptyLine"
                Layout.fillWidth: true
                visible: !announcementPage.announcements.loading && announcementPage.announcements.count === 0 && !announcementPage.announcements.failed
                text: Translations.t("no_available_announcements")
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: announcementPage.bodySize
                horizontalAlignment: Text.AlignHCenter
                topPadding: 32
            }

            Rectangle {
                id: announcementCard
                objectName: "announcementCard"
                Layout.fillWidth: true
                Layout.preferredHeight: announcementRowsColumn.implicitHeight
                visible: announcementPage.announcement.pageAnnouncementCount > 0
                radius: announcementPage.cardRadius
                color: Theme.surfaceColor
                clip: true

                Column {
                    id: announcementRowsColumn
                    width: parent.width
                    spacing: 0

                    Repeater {
                        model: announcementPage.announcements

                        delegate: SupportButton {
                            id: announcementRow
                            required property int index
                            required property int announcementId
                            // Trimmed; empty when the announcement has no title.
                            required property string title
                            readonly property bool first: index === 0
                            readonly property bool last: index === announcementPage.announcement.pageAnnouncementCount - 1
                            objectName: "announcementRow" + index
                            width: announcementRowsColumn.width
                            height: announcementPage.rowHeight
                            focusRadius: announcementPage.cardRadius
                            text: announcementPage.announcementTitle(announcementRow.title, announcementRow.index)
                            Accessible.role: Accessible.ListItem
                            Accessible.name: announcementRow.text
                            // A list item: Qt lists no Press of its own for it.
                            Accessible.onPressAction: LayerStack.press(announcementRow)

                            // A row the keyboard reaches below or above the view's edge is
                            // scrolled into view.
                            onActiveFocusChanged: {
                                if (activeFocus)
                                    announcementPage.showInView(announcementCard.y + announcementRow.y, announcementCard.y + announcementRow.y + announcementRow.height);
                            }
                            onClicked: announcementPage.openAnnouncement(announcementRow.index, announcementRow.announcementId, announcementRow.visualFocus)

                            Connections {
                                target: announcementPage
                                function onRowFocusWanted(announcementId: int, reason: int) {
                                    if (announcementId !== announcementRow.announcementId)
                                        return;
                                    announcementRow.forceActiveFocus(reason);
                                    // The closing dialog may have given the focus back already,
                                    // for a reason that hides the ring.
                                    announcementRow.focusReason = reason;
                                }
                            }

                            background: Item {
                                Rectangle {
                                    objectName: "rowHighlight"
                                    anchors.fill: parent
                                    topLeftRadius: announcementRow.first ? announcementPage.cardRadius : 0
                                    topRightRadius: announcementRow.first ? announcementPage.cardRadius : 0
                                    bottomLeftRadius: announcementRow.last ? announcementPage.cardRadius : 0
                                    bottomRightRadius: announcementRow.last ? announcementPage.cardRadius : 0
                                    color: announcementPage.rowBackground(announcementRow.hovered, announcementRow.down)
                                }

                                Rectangle {
                                    objectName: "rowSeparator"
                                    visible: !announcementRow.first
                                    width: parent.width
                                    height: 1
                                    color: Theme.dividerColor
                                }
                            }

                            contentItem: Text {
                                objectName: "announcementTitle"
                                leftPadding: 16
                                rightPadding: 16
                                verticalAlignment: Text.AlignVCenter
                                text: announcementRow.text
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.textColor
                                font.pixelSize: announcementPage.bodySize
                                font.weight: Theme.bodyFontWeight
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: announcementPage.cardRadius
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.dividerColor
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 8
            }
        }
    }

    PullToRefresh {
        id: announcementPullToRefresh
        anchors.fill: parent
        targetFlickable: announcementScroll
        enabled: announcementPage.canRefreshByHand
        refreshing: announcementPage.manualRefreshInProgress && announcementPage.announcements.loading
        onRefreshRequested: announcementPage.manualRefreshAnnouncements()
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: announcementPage.canRefreshByHand
        onActivated: announcementPage.manualRefreshAnnouncements()
    }

    PageLoadingOverlay {
        objectName: "announcementLoadingOverlay"
        active: announcementPage.showingPageLoading
    }

    FlashMessage {
        id: announcementFlash
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }
}
