// Waits of the window tests that a failure message follows: the test names what it found.
.pragma library

// Waits until condition() holds or timeout ms have passed, the window's events running
// meanwhile; returns whether it holds.
function until(testCase, condition, timeout) {
    for (let waited = 0; !condition() && waited < timeout; waited += 50)
        testCase.wait(50);
    return condition();
}

// The item named name in window, once its centre, where a click lands, shows in the window and
// inside every clipping item above it, and stays where it is between two looks: what a loaded
// machine makes in slices (the menu) is laid out, and moves, after it first shows.
function placed(testCase, window, name, timeout) {
    let last = null;
    testCase.tryVerify(() => {
        const found = testCase.findChild(window, name);
        if (found === null || !found.visible || found.width <= 0 || found.height <= 0) {
            last = null;
            return false;
        }
        const centre = found.mapToItem(window.contentItem, found.width / 2, found.height / 2);
        let inside = centre.x >= 0 && centre.y >= 0 && centre.x < window.width && centre.y < window.height;
        for (let at = found.parent; inside && at !== null; at = at.parent) {
            const there = found.mapToItem(at, found.width / 2, found.height / 2);
            inside = !at.clip || (there.x >= 0 && there.y >= 0 && there.x < at.width && there.y < at.height);
        }
        const still = last !== null && last.x === centre.x && last.y === centre.y;
        last = centre;
        return inside && still;
    }, timeout, name + " is laid out where a click reaches it, at rest");
    return testCase.findChild(window, name);
}
