import QtQuick

// Announcements in the page host's stack, their types loaded the first time they show.
AnnouncementPage {
    id: section

    required property MainView view

    objectName: "announcementPage"

    Connections {
        target: section.view
        function onLoadWanted(wanted: int): void {
            if (wanted === MainView.Announcements)
                section.ensureAnnouncementsLoaded();
        }
        // The window's announcement dialog closed: this page takes the keyboard back.
        function onAnnouncementDialogClosed(): void {
            section.focusBack();
        }
    }
}
