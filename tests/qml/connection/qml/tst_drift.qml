import QtQuick
import QtTest
import appclient

// The card list makes the card below the shown one ahead of time: its hero's blobs stand until
// the wheel brings it into view, and then the card it left stands instead.
ConnectionPageCase {
    id: testCase
    name: "ConnectionDrift"

    function blobs(i) {
        const item = findChild(page, "subscriptionCardsList").itemAtIndex(i);
        verify(item, "card " + i + " is made");
        return findChild(item, "blobField");
    }

    function test_onlyTheShownCardDrifts() {
        signInWith([tokyoTags, otherTags]);
        const list = findChild(page, "subscriptionCardsList");
        const first = blobs(0);
        const second = blobs(1);
        tryVerify(() => first.driftTime > 0, 2000, "the shown card's blobs drift");
        compare(DriftClock.viewers, 1, "one hero drifts");
        compare(second.driftTime, 0, "the card below stands");

        mouseWheel(list, list.width / 2, list.height / 2, 0, -120);
        tryVerify(() => second.driftTime > 0, 2000, "the card brought into view drifts");
        tryCompare(DriftClock, "viewers", 1);
        const stopped = first.driftTime;
        const moved = second.driftTime;
        tryVerify(() => second.driftTime > moved, 2000);
        compare(first.driftTime, stopped, "the card it left stands");
    }
}
