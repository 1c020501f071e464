import QtQuick
import QtQuick.Layouts

// The page host's header titles: the one of the section or account view that shows.
RowLayout {
    id: titles

    // The section that shows; -1 while an account view does.
    required property int section
    // The account view that shows ("login", "register", "reset"), or "".
    required property string authPage

    spacing: 0

    HeaderTitle {
        key: "connect"
        shown: titles.section === MainView.Connection
    }
    HeaderTitle {
        key: "store"
        shown: titles.section === MainView.Store
    }
    HeaderTitle {
        key: "tickets"
        shown: titles.section === MainView.Tickets
    }
    HeaderTitle {
        key: "login"
        shown: titles.authPage === "login"
    }
    HeaderTitle {
        key: "create_account"
        shown: titles.authPage === "register"
    }
    HeaderTitle {
        key: "reset_password"
        shown: titles.authPage === "reset"
    }
    HeaderTitle {
        key: "rewards"
        shown: titles.section === MainView.Rewards
    }
    HeaderTitle {
        key: "language"
        shown: titles.section === MainView.Language
    }
    HeaderTitle {
        key: "announcement"
        shown: titles.section === MainView.Announcements
    }
}
