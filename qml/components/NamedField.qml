import QtQuick
import QtQuick.Controls.Basic

// A text field that a screen reader names by its placeholder, in the window's language. A
// password field too: Qt Quick hides the name of a field whose accessible properties are marked
// as a password's, which it does when the reader starts after the field was made; the field's
// own state still tells the reader that it holds a password (its echo mode).
TextField {
    id: field

    Accessible.name: field.placeholderText
    Accessible.onPasswordEditChanged: {
        if (field.Accessible.passwordEdit)
            field.Accessible.passwordEdit = false;
    }
}
