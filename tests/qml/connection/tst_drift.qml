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
        tryVerify(() => first.driftTime > 0, 20000, "the shown card's blobs drift");
        compare(DriftClock.viewers, 1, "one hero drifts");
        compare(second.driftTime, 0, "the card below stands");

        mouseWheel(list, list.width / 2, list.height / 2, 0, -120);
        tryVerify(() => second.driftTime > 0, 20000, "the card brought into view drifts");
        tryCompare(DriftClock, "viewers", 1);
        const stopped = first.driftTime;
        const moved = second.driftTime;
        tryVerify(() => second.driftTime > moved, 20000);
        compare(first.driftTime, stopped, "the card it left stands");
    }

    // Rows of the window's picture where the column at x and the column at outside differ: a
    // blob's pixels at x with the page's background beside them.
    function differingRows(image, x, outside, top, bottom) {
        let rows = 0;
        for (let y = top; y < bottom; ++y) {
            const a = image.pixel(x, y);
            const b = image.pixel(outside, y);
            if (Math.abs(a.r - b.r) > 0.02 || Math.abs(a.g - b.g) > 0.02 || Math.abs(a.b - b.b) > 0.02)
                ++rows;
        }
        return rows;
    }

    // The blobs are drawn whole wherever they drift: none reaches the left or right edge of the
    // field's picture, where it would end in a straight line, and nothing around the hero cuts
    // into the field.
    function test_blobsStayWholeAsTheyDrift() {
        // The page is not the current one: the blobs stand until the test moves them.
        createPage(false);
        signInWith([tokyoTags]);
        const field = blobs(0);
        const list = findChild(page, "subscriptionCardsList");
        compare(field.scale, 1, "the hero has its full height");
        const r = field.mapToItem(testCase, 0, 0, field.width, field.height);
        for (let at = field.parent; at !== null && at !== testCase.parent; at = at.parent) {
            if (!at.clip)
                continue;
            const cut = at.mapToItem(testCase, 0, 0, at.width, at.height);
            verify(cut.x <= r.x + 0.5 && cut.x + cut.width >= r.x + r.width - 0.5, (at.objectName || at) + " leaves the field whole across");
        }
        const left = Math.ceil(r.x);
        const right = Math.floor(r.x + r.width) - 1;
        const top = Math.max(0, Math.ceil(r.y));
        const bottom = Math.min(testCase.height, Math.floor(r.y + r.height));
        // Two periods of the slower drift, in steps of 200 ms.
        for (let time = 0; time <= 11200; time += 200) {
            field.advance(time - field.driftTime);
            waitForRendering(field);
            const image = grabImage(testCase);
            verify(differingRows(image, Math.round(r.x + r.width / 10), left - 3, top, bottom) > 50, "the blobs are drawn");
            compare(differingRows(image, left, left - 3, top, bottom), 0, "nothing drawn at the field's left edge after " + time + " ms");
            compare(differingRows(image, right, right + 3, top, bottom), 0, "nothing drawn at the field's right edge after " + time + " ms");
        }
    }
}
