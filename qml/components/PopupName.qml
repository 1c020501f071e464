import QtQuick
import QtQuick.Templates as T

// Names a dialog or sheet for a screen reader, which announces it by that name as it opens: the
// title of the item the popup shows in (a popup itself takes no Accessible properties).
QtObject {
    id: naming

    required property QtObject popup
    required property string name
    readonly property Connections opening: Connections {
        target: naming.popup
        function onAboutToShow(): void {
            naming.apply();
        }
    }

    function apply(): void {
        // A dialog names itself by its title; its own header shows instead of the style's.
        const popup = naming.popup as T.Popup;
        const dialog = naming.popup as T.Dialog;
        if (dialog !== null)
            dialog.title = naming.name;
        const content = popup !== null ? popup.contentItem : null;
        const shownIn = content !== null ? content.parent as T.Page : null;
        if (shownIn !== null)
            shownIn.title = naming.name;
    }

    onNameChanged: naming.apply()
    Component.onCompleted: naming.apply()
}
