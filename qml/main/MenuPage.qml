pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The side menu: the account summary, one row per section, the theme switch, sign-out and the
// version. It changes nothing itself: every action is a signal for the host.
Item {
    id: menuPage

    required property SubscribeHandler subscribeHandler

    property bool isLoggedIn: false
    property string userEmail: ""
    property int currentSection: MainView.Connection
    property var currentSubscription: ({})
    readonly property bool isMobile: Theme.mobile
    readonly property bool isDarkMode: Theme.darkMode
    readonly property int metaFontSize: Theme.metaFontSize
    readonly property int emphasisFontSize: Theme.emphasisFontSize
    readonly property int sectionFontSize: Theme.sectionFontSize
    readonly property int menuItemHeight: Theme.menuItemHeight
    readonly property color accentColor: Theme.accentColor
    readonly property color activeBackgroundColor: Theme.activeBackgroundColor
    readonly property color hoverBackgroundColor: Theme.hoverBackgroundColor

    signal sectionSelected(int index)
    signal themeToggleRequested
    signal loginRequested
    signal logoutRequested
    signal closeRequested
    signal aboutRequested

    function menuItemBackground(isActive: bool, isHovered: bool, isDown: bool): color {
        if (isActive)
            return activeBackgroundColor;
        return isDown || isHovered ? hoverBackgroundColor : "transparent";
    }

    function menuItemTitleColor(isActive: bool): color {
        return isActive ? Theme.accentColor : Theme.textColor;
    }

    function menuItemIconColor(isActive: bool): color {
        return isActive ? Theme.accentColor : Theme.iconColor;
    }

    function disabledMenuItemBackground(): color {
        return "transparent";
    }

    function disabledMenuItemTitleColor(): color {
        return Theme.subtleTextColor;
    }

    function disabledMenuItemIconColor(): color {
        return Theme.iconDisabledColor;
    }

    // The expiry as wall-clock time at UTC+8, whatever the local time zone.
    function formatDate(timestamp: real): string {
        // Nothing to show without an expiry or beyond the range of a date.
        const stamp = timestamp > 0 ? TextRules.wallClockAt(timestamp, 8 * 60) : "";
        return stamp === "" ? Translations.t("no_subscription_info") : stamp + " UTC+8";
    }

    function expiryOf(item: var): real {
        const value = item ? Number(item.expire_time) : 0;
        return isFinite(value) ? value : 0;
    }

    // The subscription with the latest expiry; the first of equals; never one with a negative
    // expiry.
    function syncCurrentSubscription(): void {
        let candidate = {};
        let best = -1;
        for (let i = 0; i < menuPage.subscribeHandler.subscriptionCount; ++i) {
            const item = menuPage.subscribeHandler.getSubscription(i);
            const expiry = expiryOf(item);
            if (expiry > best) {
                candidate = item;
                best = expiry;
            }
        }
        currentSubscription = candidate;
    }

    // Takes the keyboard focus when the menu opens: its first control, at the menu's top.
    function takeFocus(): void {
        menuFlickable.contentY = menuFlickable.originY;
        closeButton.forceActiveFocus();
    }

    Component.onCompleted: syncCurrentSubscription()
    onIsDarkModeChanged: themeButton.checked = menuPage.isDarkMode
    // Escape closes the menu as its cross does.
    Keys.onEscapePressed: menuPage.closeRequested()

    Connections {
        target: menuPage.subscribeHandler
        function onSubscriptionsChanged() {
            menuPage.syncCurrentSubscription();
        }
    }

    FocusFlickable {
        id: menuFlickable
        objectName: "menuFlickable"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: menuColumn.height
        boundsBehavior: Flickable.DragOverBounds

        ColumnLayout {
            id: menuColumn
            width: menuFlickable.width
            height: Math.max(menuFlickable.height, implicitHeight)
            spacing: menuPage.isMobile ? 14 : 18

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                FocusableButton {
                    id: closeButton
                    objectName: "closeButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    padding: 0
                    hoverEnabled: true
                    focusRadius: 14
                    text: Translations.t("close_menu")
                    onClicked: menuPage.closeRequested()

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }

                    background: Rectangle {
                        radius: 14
                        color: menuPage.menuItemBackground(false, closeButton.hovered, closeButton.pressed)
                    }

                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            source: "qrc:/icons/close.svg"
                            tint: menuPage.menuItemIconColor(false)
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: logo.height
                    Layout.alignment: Qt.AlignVCenter

                    Image {
                        id: logo
                        anchors.centerIn: parent
                        width: menuPage.isMobile ? 108 : 124
                        height: width * 598 / 1851
                        source: "qrc:/branding/logo.svg"
                        // Rasterised once, at the size drawn (the image adds the screen's
                        // pixel ratio itself).
                        sourceSize.width: width
                        sourceSize.height: height
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        opacity: menuPage.isDarkMode ? 0.96 : 0.9
                    }
                }

                Item {
                    Layout.preferredWidth: closeButton.width
                    Layout.preferredHeight: closeButton.height
                }
            }

            MenuProfile {
                objectName: "profileBlock"
                Layout.fillWidth: true
                isLoggedIn: menuPage.isLoggedIn
                userEmail: menuPage.userEmail
                validityLine: menuPage.subscribeHandler.subscriptionCount > 0 ? Translations.t("valid_until") + " " + menuPage.formatDate(menuPage.expiryOf(menuPage.currentSubscription)) : Translations.t("no_valid_subscription")
                onLoginRequested: {
                    menuPage.loginRequested();
                    menuPage.closeRequested();
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.dividerColor
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                SectionRow {
                    objectName: "connectButton"
                    iconSource: "qrc:/icons/connect.svg"
                    titleKey: "connect"
                    section: MainView.Connection
                }
                SectionRow {
                    objectName: "storeButton"
                    iconSource: "qrc:/icons/store.svg"
                    titleKey: "store"
                    section: MainView.Store
                    lockable: true
                }
                SectionRow {
                    objectName: "ticketButton"
                    iconSource: "qrc:/icons/ticket.svg"
                    titleKey: "tickets"
                    section: MainView.Tickets
                    lockable: true
                }
                SectionRow {
                    objectName: "rewardButton"
                    iconSource: "qrc:/icons/reward.svg"
                    titleKey: "rewards"
                    section: MainView.Rewards
                }
                SectionRow {
                    objectName: "languageButton"
                    iconSource: "qrc:/icons/language.svg"
                    titleKey: "language"
                    section: MainView.Language
                    plainIcon: true
                }
                SectionRow {
                    objectName: "announcementButton"
                    iconSource: "qrc:/icons/announcement.svg"
                    titleKey: "announcement"
                    section: MainView.Announcements
                    lockable: true
                }

                MenuRow {
                    id: themeButton
                    objectName: "themeButton"
                    iconSource: menuPage.isDarkMode ? "qrc:/icons/moon.svg" : "qrc:/icons/sun.svg"
                    title: Translations.t("appearance")
                    Accessible.role: Accessible.CheckBox
                    Accessible.description: Translations.t("dark_mode")
                    // Checked in dark mode; a click only asks for the switch.
                    checkable: true
                    checked: menuPage.isDarkMode
                    onClicked: {
                        themeButton.checked = menuPage.isDarkMode;
                        menuPage.themeToggleRequested();
                    }

                    Rectangle {
                        objectName: "themeSwitchTrack"
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 44
                        implicitHeight: 26
                        radius: 13
                        color: menuPage.isDarkMode ? menuPage.accentColor : "#dce4ef"

                        Rectangle {
                            objectName: "themeSwitchKnob"
                            width: 20
                            height: 20
                            radius: 10
                            color: "white"
                            y: 3
                            x: menuPage.isDarkMode ? 21 : 3
                            Behavior on x {
                                NumberAnimation {
                                    duration: 160
                                    easing.type: Easing.OutCubic
                                }
                            }
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                MenuRow {
                    objectName: "logoutButton"
                    iconSource: "qrc:/icons/logout.svg"
                    title: Translations.t(menuPage.isLoggedIn ? "logout" : "click_to_login")
                    onClicked: {
                        if (menuPage.isLoggedIn)
                            menuPage.logoutRequested();
                        else
                            menuPage.loginRequested();
                        menuPage.closeRequested();
                    }
                }

                // The version, which opens the about dialog.
                FocusableButton {
                    id: versionTap
                    objectName: "versionTap"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 2
                    Layout.bottomMargin: 2
                    padding: 4
                    horizontalPadding: 8
                    hoverEnabled: true
                    focusRadius: 8
                    text: "v" + AppInfo.version
                    Accessible.name: Translations.t("about") + " " + versionTap.text
                    onClicked: menuPage.aboutRequested()

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }

                    background: null
                    contentItem: Text {
                        objectName: "versionLabel"
                        text: versionTap.text
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.metaFontSize
                        color: versionTap.hovered ? Theme.accentColor : Theme.mutedTextColor
                    }
                }
            }
        }
    }

    // Says that more of the menu lies below the window's edge, without a drawn bar.
    Rectangle {
        objectName: "menuMoreFade"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 36
        visible: menuFlickable.contentY + menuFlickable.height < menuFlickable.contentHeight - 1
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.alpha(Theme.contentBackgroundColor, 0)
            }
            GradientStop {
                position: 1
                color: Theme.contentBackgroundColor
            }
        }
    }

    // A row of the menu: icon, title and whatever the row adds at its end.
    component MenuRow: FocusableButton {
        id: row

        property string iconSource
        property string title
        property bool isActive: false
        property bool locked: false
        property bool plainIcon: false
        default property alias trailing: rowContent.data

        Layout.fillWidth: true
        Layout.preferredHeight: menuPage.menuItemHeight
        leftPadding: 14
        rightPadding: 14
        hoverEnabled: !locked
        enabled: !locked
        focusRadius: 14
        text: row.title

        HoverHandler {
            cursorShape: row.locked ? Qt.ArrowCursor : Qt.PointingHandCursor
        }

        background: Rectangle {
            radius: 14
            color: row.locked ? menuPage.disabledMenuItemBackground() : menuPage.menuItemBackground(row.isActive, row.hovered, row.pressed)
        }

        contentItem: RowLayout {
            id: rowContent
            spacing: 14

            AppIcon {
                objectName: "rowIcon"
                Layout.alignment: Qt.AlignVCenter
                source: row.iconSource
                tint: row.locked ? menuPage.disabledMenuItemIconColor() : menuPage.menuItemIconColor(row.isActive && !row.plainIcon)
            }

            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: row.title
                color: row.locked ? menuPage.disabledMenuItemTitleColor() : menuPage.menuItemTitleColor(row.isActive)
                font.pixelSize: menuPage.sectionFontSize
                font.weight: row.isActive ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // A row that opens a section; the rows of sections that need a login are locked while signed
    // out.
    component SectionRow: MenuRow {
        id: sectionRow

        property int section
        property string titleKey
        property bool lockable: false

        title: Translations.t(sectionRow.titleKey)
        locked: sectionRow.lockable && !menuPage.isLoggedIn
        isActive: (!sectionRow.lockable || menuPage.isLoggedIn) && menuPage.currentSection === sectionRow.section
        Accessible.selectable: true
        Accessible.selected: sectionRow.isActive
        Accessible.description: sectionRow.locked ? Translations.t("please_login") : ""
        onClicked: {
            menuPage.sectionSelected(sectionRow.section);
            menuPage.closeRequested();
        }

        AppIcon {
            objectName: "lockIcon"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 16
            implicitHeight: 16
            visible: sectionRow.lockable && !menuPage.isLoggedIn
            source: "qrc:/icons/lock.svg"
            tint: menuPage.disabledMenuItemIconColor()
        }
    }
}
