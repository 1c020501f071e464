// The click guards of the layers under an item (ClickGuard: the double-click interval after a
// layer opened, in which it takes every click and every Return, Enter and Space).
.pragma library

// Whether a guard under item (the window's content item reaches the popups too) holds now.
function holding(item) {
    if (!item)
        return false;
    if (item.objectName === "clickGuard" && item.holding === true)
        return true;
    const children = item.children || [];
    for (let i = 0; i < children.length; ++i) {
        if (holding(children[i]))
            return true;
    }
    return false;
}

// Waits until no guard of the window holds: a click then counts as a person's next deliberate
// one. testCase: the running TestCase; root: the window's content item, by default the one of
// the test's own window.
function waitFor(testCase, root) {
    const under = root || testCase.parent || testCase;
    testCase.tryVerify(() => !holding(under), 5000, "the click guards let clicks through");
}

// A person's next deliberate press of key: once no guard holds Return, Enter and Space back.
function press(testCase, key, modifiers) {
    waitFor(testCase);
    testCase.keyClick(key, modifiers);
}

// Presses key twice as a quick double press: the second press comes once the first one has
// opened a layer whose guard holds, within its double-click interval.
function doublePress(testCase, key, root) {
    const under = root || testCase.parent || testCase;
    testCase.keyClick(key);
    testCase.tryVerify(() => holding(under), 5000, "the first press opened a guarded layer");
    testCase.keyClick(key);
}
