// Reads the window's stored choices as it shows them, changes two of them, and reads them back
// through another settings object: prints "[Settings driver] shown: language=<code> dark=<bool>
// size=<width>x<height>", then "[Settings driver] read back: language=<code> dark=<value>".
import QtQuick
import appclient

QtObject {
    id: driver

    required property var window
    property var tools

    property Timer timer: Timer {
        interval: 200
        running: true
        onTriggered: driver.report()
    }

    function report(): void {
        console.log("[Settings driver] shown: language=" + Translations.currentLanguage + " dark=" + Theme.darkMode + " size=" + driver.window.width + "x" + driver.window.height);
        Translations.setLanguagePreference("zh-Hant");
        Theme.darkMode = !Theme.darkMode;
        const language = Qt.createQmlObject("import appclient; StoredSettings { category: \"Language\" }", driver);
        const theme = Qt.createQmlObject("import appclient; StoredSettings { store: StoredSettings.Theme; category: \"Theme\" }", driver);
        console.log("[Settings driver] read back: language=" + language.value("language", "") + " dark=" + theme.value("darkMode", ""));
    }
}
