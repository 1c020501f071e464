import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The about card: logo, name, version, the legal documents on the operator's site and the
// copyright line.
AppDialog {
    id: aboutDialog

    required property VersionChecker versionChecker

    readonly property string legalBaseUrl: normalizedBaseUrl(versionChecker.updateUrl)
    readonly property string termsUrl: legalBaseUrl !== "" ? legalBaseUrl + "/en/docs/terms-of-service" : ""
    readonly property string privacyUrl: legalBaseUrl !== "" ? legalBaseUrl + "/en/docs/privacy-policy" : ""
    readonly property string appName: AppInfo.name
    // Read when the text is built: at creation and at every change of language.
    readonly property string copyrightText: Translations.t("copyright_template").arg(TextRules.currentYear()).arg(appName)

    // The site address as the base of the documents: only an https address with a host; its
    // query and fragment dropped and its path without trailing "/", so a document path appended
    // to it lands in the path.
    function normalizedBaseUrl(url: var): string {
        const text = url === undefined || url === null ? "" : String(url);
        const match = /^https:\/\/([^\/?#]+)([^?#]*)/i.exec(text);
        if (match === null || /^([^@]*@)?(:\d*)?$/.test(match[1]))
            return "";
        let path = match[2];
        while (path.endsWith("/"))
            path = path.slice(0, -1);
        return "https://" + match[1] + path;
    }

    function openLink(url: string): void {
        aboutLinkFallback.url = "";
        if (url !== "" && !LinkOpener.open(url))
            aboutLinkFallback.url = url;
    }

    title: Translations.t("about")
    firstControl: aboutCloseButton
    onAboutToShow: aboutLinkFallback.url = ""

    Connections {
        target: LinkOpener
        function onFailed(url: string) {
            if (aboutDialog.visible && (url === aboutDialog.termsUrl || url === aboutDialog.privacyUrl))
                aboutLinkFallback.url = url;
        }
    }

    anchors.centerIn: parent
    width: 360
    padding: 0
    height: implicitHeight

    background: Rectangle {
        color: Theme.elevatedSurfaceColor
        radius: 14
        border.width: 1
        border.color: Theme.hairlineColor
    }

    contentItem: Item {
        implicitHeight: aboutColumn.implicitHeight + 48

        DialogCloseButton {
            id: aboutCloseButton
            objectName: "closeXButton"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: 12
            anchors.leftMargin: 12
            width: 36
            height: 36
            iconSize: 18
            z: 1
            onClicked: aboutDialog.close()
        }

        ColumnLayout {
            id: aboutColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 24
            spacing: 18

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                source: "qrc:/branding/logo.svg"
                sourceSize.width: 64
                sourceSize.height: 64
                smooth: true
            }

            Text {
                id: nameText
                objectName: "nameText"
                Accessible.role: Accessible.StaticText
                Accessible.name: nameText.text
                Layout.alignment: Qt.AlignHCenter
                text: aboutDialog.appName
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: 20
                font.weight: Theme.emphasisFontWeight
            }

            Text {
                id: versionText
                objectName: "versionText"
                Accessible.role: Accessible.StaticText
                Accessible.name: versionText.text
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: -8
                text: Translations.t("version_label") + " " + AppInfo.version
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: 14
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 0

                LinkRow {
                    id: termsRow
                    objectName: "termsRow"
                    text: Translations.t("view_terms")
                    onClicked: aboutDialog.openLink(aboutDialog.termsUrl)
                }

                LinkRow {
                    id: privacyRow
                    objectName: "privacyRow"
                    text: Translations.t("view_privacy")
                    onClicked: aboutDialog.openLink(aboutDialog.privacyUrl)
                }
            }

            LinkFallback {
                id: aboutLinkFallback
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }

            Text {
                id: copyrightText
                objectName: "copyrightText"
                Accessible.role: Accessible.StaticText
                Accessible.name: copyrightText.text
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                horizontalAlignment: Text.AlignHCenter
                text: aboutDialog.copyrightText
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.metaFontSize
                wrapMode: Text.WordWrap
            }
        }
    }

    // A document on the operator's site; Space, Return, Enter or a screen reader's Press open it
    // too, where a click would (LayerStack.press).
    component LinkRow: ItemDelegate {
        id: linkRow

        Layout.fillWidth: true
        Layout.preferredHeight: 44
        hoverEnabled: true
        // A delegate takes no focus by default: Tab would never leave the close cross.
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Link
        Accessible.name: linkRow.text
        Keys.onReturnPressed: LayerStack.press(linkRow)
        Keys.onEnterPressed: LayerStack.press(linkRow)

        function accessiblePressAction(): void {
            LayerStack.press(linkRow);
        }

        FocusRing {}

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        background: Rectangle {
            radius: 8
            color: linkRow.hovered ? Theme.hoverBackgroundColor : "transparent"
        }

        contentItem: RowLayout {
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.alignment: Qt.AlignVCenter
                text: linkRow.text
                color: Theme.textColor
                font.pixelSize: Theme.bodyFontSize
                elide: Text.ElideRight
            }

            AppIcon {
                Layout.rightMargin: 8
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 16
                implicitHeight: 16
                source: "qrc:/icons/chevron-right.svg"
                tint: Theme.mutedTextColor
            }
        }
    }
}
