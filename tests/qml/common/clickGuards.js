// Waits out the window's press guard (PressGuard: the echo of the press that changed the layer on
// top), and presses as a person does around a change.
.pragma library
.import appclient 1.0 as App
.import "windowWaits.js" as WindowWaits

// How long a wait for what a press or a closing does may take: generous, as a loaded machine
// runs the window late.
var settleMs = 30000;

// Whether a press made now could still be the echo of the press that changed the layer on top.
function holding() {
    return App.PressGuard.holding();
}

// Waits until the press guard holds nothing: a press then counts as a person's next deliberate
// one. testCase: the running TestCase.
function waitFor(testCase) {
    testCase.tryVerify(() => !holding(), settleMs, "the press guard lets presses through");
}

// A person's next deliberate press of key: once no guard holds Return, Enter and Space back.
function press(testCase, key, modifiers) {
    waitFor(testCase);
    testCase.keyClick(key, modifiers);
}

// Presses key twice as a quick double press: the first a deliberate press, the second once the
// first one has changed the layer on top, within its double-click interval. interval: the test's
// doubleClickInterval, lengthened meanwhile, so that a loaded machine's late turns do not let
// the interval pass before the wait sees the change.
function doublePress(testCase, key, interval) {
    waitFor(testCase);
    if (interval)
        interval.set(2000);
    try {
        testCase.keyClick(key);
        testCase.tryVerify(() => holding(), 20000, "the first press changed the layer on top");
        testCase.keyClick(key);
    } finally {
        if (interval)
            interval.set(0);
    }
}

// Waits until condition() holds; a failure names where the keyboard is, as what a closing does
// ends with the keyboard's place.
function waitNaming(testCase, condition, what) {
    if (WindowWaits.until(testCase, condition, settleMs))
        return;
    testCase.fail(what + ": not within " + settleMs + " ms; the keyboard is on " + focusedIn(testCase.parent || testCase));
}

// The item under item with the keyboard focus, by name, or "nothing": the innermost of the items
// that say they have it (the focus scopes around it say so too).
function focusedIn(item) {
    const children = item ? item.children || [] : [];
    for (let i = 0; i < children.length; ++i) {
        const inside = focusedIn(children[i]);
        if (inside !== "nothing")
            return inside;
    }
    return item && item.activeFocus ? item.objectName || String(item) : "nothing";
}

// Presses key twice as a quick double press whose first press closes a layer: the second press
// comes once closed() holds (the layer closed, the keyboard back where it goes).
function doublePressClosing(testCase, key, closed) {
    waitFor(testCase);
    testCase.keyClick(key);
    waitNaming(testCase, closed, "the first press closed the layer");
    testCase.keyClick(key);
}

// Holds key down as a held key does: a deliberate press, then repeats as presses with no
// release, several before and after the double-click interval since done() held (what the press
// did, done), then the release (also when the test fails on the way).
function holdKey(testCase, key, done) {
    waitFor(testCase);
    testCase.keyPress(key);
    try {
        waitNaming(testCase, done, "the press acted");
        for (let i = 0; i < 3; ++i)
            testCase.keyPress(key);
        waitFor(testCase);
        for (let i = 0; i < 3; ++i)
            testCase.keyPress(key);
    } finally {
        testCase.keyRelease(key);
    }
}

// The ways a person presses the control that closes a layer: Return, Enter and Space pressed
// twice, Return and Enter held down (Space acts on its release). Rows of a data-driven test, with
// extra (an object) merged into each and prefix before each tag.
function closingKinds(prefix, extra) {
    const kinds = [[Qt.Key_Return, "Return", false], [Qt.Key_Enter, "Enter", false], [Qt.Key_Space, "Space", false], [Qt.Key_Return, "Return", true], [Qt.Key_Enter, "Enter", true]];
    return kinds.map(kind => Object.assign({}, extra || {}, {
                tag: (prefix ? prefix + ", " : "") + kind[1] + (kind[2] ? " held" : " twice"),
                key: kind[0],
                held: kind[2]
            }));
}

// Presses the focused closing control as a row of closingKinds says, then waits out the guards;
// closed: the layer closed and the keyboard is back where it goes. interval: the test's
// doubleClickInterval, lengthened meanwhile: a loaded machine may close the layer and give the
// keyboard back later than the platform's interval after the first press, and a second press
// after the interval is a deliberate one.
function pressClosing(testCase, data, closed, interval) {
    if (interval)
        interval.set(2000);
    try {
        if (data.held)
            holdKey(testCase, data.key, closed);
        else
            doublePressClosing(testCase, data.key, closed);
    } finally {
        if (interval)
            interval.set(0);
    }
    waitFor(testCase);
}
