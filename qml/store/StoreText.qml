import QtQuick

// Text a person reads on the store pages: plain text, in the screen reader's tree as text.
Text {
    id: label
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text
}
