import QtQuick

// Tells a screen reader a status once each time it changes, in the window's language: a new
// text is announced, an emptied one is not, and a change of language alone says nothing again.
// Changes within one pass of the event loop are said once, as the text they leave, and not at
// all when they leave the text as it was.
Item {
    id: announcer

    // The status as shown; "" for none.
    property string text: ""
    property string language: ""
    // The text when the last change settled.
    property string settled: ""

    // Says message now, whatever the status shows.
    function say(message: string): void {
        if (message !== "")
            announcer.Accessible.announce(message);
    }

    onTextChanged: {
        const current = Translations.currentLanguage;
        if (current === announcer.language)
            settle.restart();
        else
            announcer.settled = announcer.text;
        announcer.language = current;
    }
    Component.onCompleted: {
        announcer.language = Translations.currentLanguage;
        announcer.settled = announcer.text;
    }

    Timer {
        id: settle
        interval: 0
        onTriggered: {
            if (announcer.text !== announcer.settled)
                announcer.say(announcer.text);
            announcer.settled = announcer.text;
        }
    }
}
