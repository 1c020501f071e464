import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "Theme"

    function cleanup() {
        Theme.darkMode = false;
    }

    function test_tokens_data() {
        return [
            {
                tag: "accentColor",
                light: "#1565c0",
                dark: "#7cb6ff"
            },
            {
                tag: "accentStrongColor",
                light: "#0d4ea0",
                dark: "#9cc8ff"
            },
            {
                tag: "textColor",
                light: "#171717",
                dark: "#f3f7ff"
            },
            {
                tag: "mutedTextColor",
                light: "#6f7886",
                dark: "#8fa1bd"
            },
            {
                tag: "subtleTextColor",
                light: "#9aa6b5",
                dark: "#5d6f8d"
            },
            {
                tag: "iconColor",
                light: "#3a4555",
                dark: "#f3f7ff"
            },
            {
                tag: "iconDisabledColor",
                light: "#b2bcc8",
                dark: "#4f617c"
            },
            {
                tag: "appBackgroundColor",
                light: "#eef2f8",
                dark: "#181818"
            },
            {
                tag: "contentBackgroundColor",
                light: "#ffffff",
                dark: "#181818"
            },
            {
                tag: "surfaceColor",
                light: "#ffffff",
                dark: "#222222"
            },
            {
                tag: "elevatedSurfaceColor",
                light: "#ffffff",
                dark: "#2b2b2b"
            },
            {
                tag: "dividerColor",
                light: "#d0d0d0",
                dark: "#343434"
            },
            {
                tag: "hairlineColor",
                light: Qt.rgba(0, 0, 0, 0.12),
                dark: Qt.rgba(1, 1, 1, 0.18)
            },
            {
                tag: "activeBackgroundColor",
                light: "#e3edf8",
                dark: "#2a394d"
            },
            {
                tag: "hoverBackgroundColor",
                light: "#eef4fb",
                dark: "#202833"
            },
            {
                tag: "hoverBackgroundTransparentColor",
                light: Qt.rgba(238 / 255, 244 / 255, 251 / 255, 0),
                dark: Qt.rgba(32 / 255, 40 / 255, 51 / 255, 0)
            },
            {
                tag: "authShellColor",
                light: "#ffffff",
                dark: "#181818"
            },
            {
                tag: "authTextColor",
                light: "#162132",
                dark: "#f3f7ff"
            },
            {
                tag: "authMutedTextColor",
                light: "#66768f",
                dark: "#a3a3a3"
            },
            {
                tag: "authPlaceholderColor",
                light: "#8ea0ba",
                dark: "#8c8c8c"
            },
            {
                tag: "authFieldFillColor",
                light: "#f7faff",
                dark: "#2b2b2b"
            },
            {
                tag: "authFieldDisabledFillColor",
                light: "#f0f3f8",
                dark: "#1f1f1f"
            },
            {
                tag: "authFieldBorderColor",
                light: "#d7e0ee",
                dark: "#4a4a4a"
            },
            {
                tag: "authDividerColor",
                light: "#e5ebf4",
                dark: "#343434"
            },
            {
                tag: "authAccentColor",
                light: "#327dff",
                dark: "#327dff"
            },
            {
                tag: "authAccentStrongColor",
                light: "#1f5fd5",
                dark: "#1f5fd5"
            },
            {
                tag: "authAccentHoverColor",
                light: "#286ef1",
                dark: "#286ef1"
            },
            {
                tag: "authAccentPressedColor",
                light: "#1a57c6",
                dark: "#1a57c6"
            },
            {
                tag: "authButtonDisabledColor",
                light: "#b9c7de",
                dark: "#3a3a3a"
            },
            {
                tag: "authButtonTextColor",
                light: "#ffffff",
                dark: "#ffffff"
            },
            {
                tag: "authErrorBackgroundColor",
                light: "#fff3f2",
                dark: "#35191c"
            },
            {
                tag: "authErrorBorderColor",
                light: "#f1c5c0",
                dark: "#7a3b43"
            },
            {
                tag: "authErrorTextColor",
                light: "#bf4b41",
                dark: "#ffb0ad"
            },
            {
                tag: "authSuccessBackgroundColor",
                light: "#eaf7ee",
                dark: "#15301f"
            },
            {
                tag: "authSuccessBorderColor",
                light: "#bee0c8",
                dark: "#3b6f4d"
            },
            {
                tag: "authSuccessTextColor",
                light: "#2c7a3f",
                dark: "#9ad9af"
            },
            {
                tag: "ownBubbleColor",
                light: "#95ec69",
                dark: "#3eb575"
            },
            {
                tag: "otherBubbleColor",
                light: "#ededed",
                dark: "#2c2c2c"
            },
            {
                tag: "dangerColor",
                light: "#d23030",
                dark: "#ff8a8a"
            },
            {
                tag: "successColor",
                light: "#0aa388",
                dark: "#5fd3a0"
            },
        ];
    }

    function test_tokens(data) {
        compare(Theme.darkMode, false, "an empty store starts light");
        verify(Qt.colorEqual(Theme[data.tag], data.light), `${data.tag} light: ${Theme[data.tag]}`);
        Theme.darkMode = true;
        verify(Qt.colorEqual(Theme[data.tag], data.dark), `${data.tag} dark: ${Theme[data.tag]}`);
    }

    SignalSpy {
        id: accentSpy
        target: Theme
        signalName: "authAccentColorChanged"
    }
    SignalSpy {
        id: textSpy
        target: Theme
        signalName: "textColorChanged"
    }

    function test_toggleNotifiesOnlyTwoValuedTokens() {
        accentSpy.clear();
        textSpy.clear();
        Theme.darkMode = true;
        Theme.darkMode = false;
        compare(textSpy.count, 2);
        compare(accentSpy.count, 0);
    }

    function test_sizesAndWeights_data() {
        return [
            {
                tag: "menuItemRadius",
                value: 14
            },
            {
                tag: "menuItemHeight",
                value: 52
            },
            {
                tag: "metaFontSize",
                value: 12
            },
            {
                tag: "bodyFontSize",
                value: 15
            },
            {
                tag: "emphasisFontSize",
                value: 16
            },
            {
                tag: "sectionFontSize",
                value: 15
            },
            {
                tag: "captionFontSize",
                value: 12
            },
            {
                tag: "bodyFontWeight",
                value: Font.Normal
            },
            {
                tag: "emphasisFontWeight",
                value: Font.Medium
            },
            {
                tag: "strongFontWeight",
                value: Font.DemiBold
            },
        ];
    }

    function test_sizesAndWeights(data) {
        compare(Theme[data.tag], data.value);
        Theme.darkMode = true;
        compare(Theme[data.tag], data.value);
    }

    function test_derivedTokensFollowTheirSource() {
        for (const dark of [false, true]) {
            Theme.darkMode = dark;
            verify(Qt.colorEqual(Theme.authShellColor, Theme.contentBackgroundColor));
        }
        verify(Qt.colorEqual(Theme.authTextColor, Theme.textColor));
        verify(Qt.colorEqual(Theme.authFieldFillColor, Theme.elevatedSurfaceColor));
        verify(Qt.colorEqual(Theme.authDividerColor, Theme.dividerColor));
    }
}
