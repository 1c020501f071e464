import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// One announcement: its headline, and its rich-text content in a scrolling area; the dialog grows
// with the text up to 80 % of the window's height. Images are scaled down to the content's width,
// and a word longer than a line breaks where the line ends; a table wider still scrolls sideways.
// The body's pictures are decoded beside the window while the dialog shows it: each fills its
// place when it is ready; a dialog that closes, or shows another announcement, stops the decoding.
AppDialog {
    id: announcementDialog

    property var announcement: ({})
    property string headline: ""
    readonly property real hostWidth: parent ? parent.width : 0
    readonly property real hostHeight: parent ? parent.height : 0
    // The body whose pictures are decoded for the dialog: the announcement's while it shows.
    property AnnouncementBody decodedBody: null
    // A link of the content that no browser took: shown with a copy button.
    property string unopenedLink: ""
    // The link was refused for its kind (not a web or mail address), not for want of a browser.
    property bool unopenedLinkRefused: false

    // A link in the content was activated.
    signal linkOpened(string link)

    padding: 0
    anchors.centerIn: parent
    width: Math.min(hostWidth - 36, 360)
    height: Math.min(0.8 * hostHeight, announcementLayout.implicitHeight)
    background: DialogBackground {}
    title: announcementTitleText.text
    firstControl: announcementCloseX
    onAboutToShow: unopenedLink = ""
    onAnnouncementChanged: unopenedLink = ""

    function decodeFor(showing: bool): void {
        const body = showing ? AnnouncementImages.bodyOf(announcementDialog.announcement) : null;
        if (body === announcementDialog.decodedBody)
            return;
        if (announcementDialog.decodedBody)
            announcementDialog.decodedBody.onScreen = false;
        announcementDialog.decodedBody = body;
        if (body)
            body.onScreen = true;
    }

    Connections {
        target: announcementDialog
        function onAboutToShow(): void {
            announcementDialog.decodeFor(true);
        }
        function onAboutToHide(): void {
            announcementDialog.decodeFor(false);
        }
        function onAnnouncementChanged(): void {
            announcementDialog.decodeFor(announcementDialog.visible);
        }
    }

    contentItem: ColumnLayout {
        id: announcementLayout
        spacing: 0
        // The content scrolls by keys wherever the focus is in the dialog.
        Keys.onPressed: event => event.accepted = announcementFlick.scrollByKey(event.key)

        RowLayout {
            id: announcementHeader
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            Layout.topMargin: 16
            Layout.bottomMargin: 14
            spacing: 10

            Text {
                id: announcementTitleText
                objectName: "announcementTitleText"
                Accessible.role: Accessible.StaticText
                Accessible.name: announcementTitleText.text
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: announcementDialog.headline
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
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        FocusFlickable {
            id: announcementFlick
            objectName: "announcementFlick"
            lineStep: Math.ceil(announcementContent.font.pixelSize * announcementContent.lineHeight)
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(96, 0.8 * announcementDialog.hostHeight - announcementHeader.implicitHeight - 16 - 14 - 1 - (announcementLinkFallback.visible ? announcementLinkFallback.implicitHeight + 16 : 0)), announcementContentArea.height)
            clip: true
            // What the content lays out beyond its width; a pixel of rounding is not worth a scroll.
            readonly property real overflow: Math.ceil(announcementContent.contentWidth) - announcementContent.width
            contentWidth: overflow > 2 ? width + overflow : width
            contentHeight: announcementContentArea.height
            interactive: contentHeight > height || contentWidth > width
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.AutoFlickIfNeeded

            ScrollBar.horizontal: DrawnScrollBar {
                objectName: "announcementHorizontalBar"
                policy: announcementFlick.contentWidth > announcementFlick.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                name: announcementTitleText.text
            }

            Item {
                id: announcementContentArea
                width: announcementFlick.width
                height: Math.ceil(announcementContent.implicitHeight) + 52

                Text {
                    id: announcementContent
                    objectName: "announcementContent"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: TextRules.plainText(announcementContent.text)
                    x: 20
                    y: 18
                    width: announcementContentArea.width - 40
                    // Rich text ignores linkColor; a style sheet gives links the accent colour
                    // and keeps images within the width. A picture left out without alt text, and
                    // the end of a body whose text was cut (the filter's markers), say so in the
                    // page's language, as does a body too large to show.
                    // The body as its pictures fill their places (its "body": one the handler
                    // let go of reads as none), else as it was given ("content"); the pictures it
                    // names come from the engine's announcement images.
                    text: {
                        const shown = announcementDialog.announcement;
                        const filled = shown && shown.body ? shown.body.content : undefined;
                        const content = typeof filled === "string" ? filled : (shown && shown.content ? shown.content : "");
                        if (content.length === 0 || !AnnouncementImages.served)
                            return "";
                        return "<style>a { color: " + Theme.accentColor + "; } img { max-width: 100%; }</style>" + TextRules.replaced(TextRules.replaced(TextRules.replaced(content, "<span class=\"picture-not-shown\"></span>", "[" + Translations.t("picture_not_shown") + "]"), "<span class=\"text-cut\"></span>", "[" + Translations.t("announcement_cut") + "]"), "<span class=\"too-large\"></span>", "[" + Translations.t("announcement_too_large") + "]");
                    }
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    color: Theme.mutedTextColor
                    linkColor: Theme.accentColor
                    font.pixelSize: Theme.bodyFontSize
                    lineHeight: 1.25
                    onLinkActivated: link => announcementDialog.linkOpened(link)
                }
            }
        }

        LinkFallback {
            id: announcementLinkFallback
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 16
            url: announcementDialog.unopenedLink
            refused: announcementDialog.unopenedLinkRefused
        }
    }
}
