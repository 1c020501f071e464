pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The display languages, one row each; a click makes the row's language the remembered choice.
Item {
    id: languagePage

    property bool active: false
    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int rowHeight: 60
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    function rowBackground(isActive: bool, isHovered: bool, isDown: bool): color {
        if (isActive)
            return Theme.activeBackgroundColor;
        return isDown || isHovered ? Theme.hoverBackgroundColor : "transparent";
    }

    ScrollView {
        id: languageScroll
        objectName: "languageScroll"
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        // Scroll bars only where something scrolls: one that is not drawn is not in the
        // accessibility tree either.
        ScrollBar.horizontal: DrawnScrollBar {
            name: Translations.t("language")
            policy: ScrollBar.AlwaysOff
        }
        ScrollBar.vertical: ViewScrollBar {
            view: languageScroll
            name: Translations.t("language")
        }

        ColumnLayout {
            width: languageScroll.availableWidth
            spacing: 4

            Repeater {
                id: languageRepeater
                model: Translations.supportedLanguages

                FocusableButton {
                    id: languageOption

                    required property int index
                    required property string code
                    required property string label
                    required property string nativeLabel
                    readonly property bool selected: Translations.currentLanguage === languageOption.code
                    readonly property bool hasSubtitle: languageOption.label !== languageOption.nativeLabel

                    objectName: "languageOption_" + languageOption.code
                    Layout.fillWidth: true
                    Layout.preferredHeight: languagePage.rowHeight
                    hoverEnabled: true
                    focusRadius: languagePage.rowRadius
                    text: languageOption.nativeLabel
                    Accessible.role: Accessible.RadioButton
                    // Checked while its language is the window's; a click only chooses it.
                    checkable: true
                    checked: languageOption.selected
                    onSelectedChanged: languageOption.checked = languageOption.selected
                    Accessible.description: languageOption.hasSubtitle ? languageOption.label : ""
                    leftPadding: 16
                    rightPadding: 16
                    // The options are one group of radio buttons: Up and Down move within it.
                    KeyNavigation.up: languageRepeater.count > 0 ? languageRepeater.itemAt(languageOption.index - 1) : null
                    KeyNavigation.down: languageRepeater.count > 0 ? languageRepeater.itemAt(languageOption.index + 1) : null
                    onClicked: {
                        languageOption.checked = languageOption.selected;
                        if (Translations.currentLanguage !== languageOption.code || !Translations.hasLanguagePreference)
                            Translations.setLanguagePreference(languageOption.code);
                    }

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }

                    background: Rectangle {
                        radius: languagePage.rowRadius
                        color: languagePage.rowBackground(languageOption.selected, languageOption.hovered, languageOption.down)
                    }

                    contentItem: RowLayout {
                        spacing: 12

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2

                            Text {
                                objectName: "languageTitle"
                                Layout.fillWidth: true
                                text: languageOption.nativeLabel
                                color: languageOption.selected ? Theme.accentColor : Theme.textColor
                                font.pixelSize: languagePage.bodySize
                                font.weight: languageOption.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                                elide: Text.ElideRight
                            }

                            Text {
                                objectName: "languageSubtitle"
                                Layout.fillWidth: true
                                visible: languageOption.hasSubtitle
                                text: languageOption.label
                                color: languageOption.selected ? Theme.accentColor : Theme.mutedTextColor
                                font.pixelSize: languagePage.metaSize
                                elide: Text.ElideRight
                            }
                        }

                        AppIcon {
                            objectName: "selectionMark"
                            Layout.alignment: Qt.AlignVCenter
                            implicitWidth: 18
                            implicitHeight: 18
                            visible: languageOption.selected
                            source: "qrc:/icons/check.svg"
                            tint: Theme.accentColor
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 8
            }
        }
    }

    // The scroll view says it is focused only while it has the keyboard itself, not beside the
    // row that has it.
    AccessibleGate {
        target: languageScroll
    }
}
