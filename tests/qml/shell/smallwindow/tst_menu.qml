import QtQuick
import QtTest
import appclient

// The side menu in a short window: Tab and Shift+Tab bring each of its controls into view, the
// wheel reaches its last rows, a fade at the edge says there is more, and it reopens at its top.
SmallWindowCase {
    id: testCase
    name: "SmallMenu"

    function test_tabBringsEachControlIntoView_data() {
        return [
            {
                tag: "signed out",
                signedIn: false
            },
            {
                tag: "signed in",
                signedIn: true
            },
        ];
    }

    function test_tabBringsEachControlIntoView(data) {
        createMain();
        if (data.signedIn)
            signIn();
        openMenu();
        // Once round the menu and past its start, then back.
        tabShowsEach(12);
        tabShowsEach(12, Qt.ShiftModifier);
    }

    function test_wheelReachesTheEnd() {
        createMain();
        openMenu();
        const flickable = child("menuFlickable");
        const fade = child("menuMoreFade");
        // On the shortest screens the menu is taller than the window, once laid out.
        if (main.height < 500)
            tryVerify(() => flickable.contentHeight > flickable.height + 1, testCase.patience, "the menu is taller than the window on " + screenName());
        const more = flickable.contentHeight > flickable.height + 1;
        compare(fade.visible, more, "the fade says whether more lies below");
        // Notch by notch, as a wheel turns.
        for (let i = 0; i < 12; ++i) {
            mouseWheel(flickable, flickable.width / 2, flickable.height / 2, 0, -120);
            tryVerify(() => !flickable.moving && !flickable.flicking);
        }
        for (const name of ["languageButton", "themeButton", "logoutButton", "versionTap"])
            tryVerify(() => showsWhole(child(name)), testCase.patience, name + " shows after the wheel");
        tryVerify(() => !fade.visible, testCase.patience, "no fade at the end");
        // Closed and opened again, the menu starts at its top.
        keyClick(Qt.Key_Escape);
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        openMenu();
        compare(flickable.contentY, flickable.originY, "the menu reopens at its top");
        verify(showsWhole(child("closeButton")));
        compare(fade.visible, more);
    }
}
