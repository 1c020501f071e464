import QtQuick

// Tells a screen reader a status once each time it changes, in the window's language: a new
// text is announced, an emptied one is not, and a change of language alone says nothing again.
Item {
    id: announcer

    // The status as shown; "" for none.
    property string text: ""
    property string language: ""

    // Says message now, whatever the status shows.
    function say(message: string): void {
        if (message !== "")
            announcer.Accessible.announce(message);
    }

    onTextChanged: {
        const current = Translations.currentLanguage;
        if (current === announcer.language)
            announcer.say(announcer.text);
        announcer.language = current;
    }
    Component.onCompleted: announcer.language = Translations.currentLanguage
}
