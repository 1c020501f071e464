// Drives the demo client along the main road as a person would: finds the window's items by
// objectName, clicks them and types into them with mouse and key events, and checks what shows
// and what the client leaves in its files. Each step is a list of actions; an action is retried
// every tick until it succeeds or its time runs out. Prints "[Road] …" lines and quits with 0
// when the whole road passed, 1 at the first failure.
//
// APPCLIENT_ROAD_SCREENSHOTS names a folder: each step is then also pictured in light and dark,
// English and Chinese.
//
// APPCLIENT_ROAD_ROUTE picks a shorter road: "sign in" signs in with the demo account and waits
// for its subscriptions; "restored" signs in with nothing, waits for the saved session to list
// the demo account's subscriptions again and for the database to hold them, and fails as soon
// as the connection page claims the account has no plan or reports a failed load; "keyboard"
// takes only the leg where an account signs in and buys a plan with the keyboard alone;
// "checkout link" and "ticket picture" sign in and then pay by card or picture a ticket;
// "figures" visits eighteen pages and overlays for tests/host/atspi-figures.
import QtQuick
import QtTest
import appclient

QtObject {
    id: road

    required property var window
    required property var tools

    readonly property var firstAccount: ({
            email: "demo@dravelmont.test",
            password: "demo1234",
            subscriptions: ["Standard", "Premium"]
        })
    readonly property var secondAccount: ({
            email: "second@dravelmont.test",
            password: "Sec0nd pass/+%&word",
            subscriptions: ["Family"]
        })
    readonly property var largeAccount: ({
            email: "large@dravelmont.test",
            password: "large-20000",
            subscriptions: ["Premium"]
        })
    // A frame gap in which the window's threads ran on a processor longer than this fails the
    // large subscription's step; what they waited for (busy cores, a busy disk) is the machine's,
    // and the whole gaps are printed beside it.
    readonly property int frameGapLimitMs: Number(tools.env("APPCLIENT_ROAD_FRAME_GAP_LIMIT_MS")) || 500
    readonly property string screenshotDir: tools.env("APPCLIENT_ROAD_SCREENSHOTS")
    readonly property string dataDir: tools.dataDir()
    readonly property string route: tools.env("APPCLIENT_ROAD_ROUTE")
    // The file a recording opener on the host writes the links it receives to; empty when the
    // host has no opener.
    readonly property string openerRecord: tools.env("APPCLIENT_ROAD_OPENER_RECORD")
    // The host's opener records the link and then fails, as xdg-open does with no browser set up.
    readonly property bool openerFails: tools.env("APPCLIENT_ROAD_OPENER_FAILS") === "1"

    property var steps: []
    property int stepIndex: -1
    property var actions: []
    property var action: null
    // Checks run on every tick of the whole road, each { what, run } where run throws on a fault.
    property var watches: []
    property real actionStarted: 0
    property var memo: ({})
    property real roadStarted: Date.now()
    // The store's controls the keyboard focus reached without showing it.
    property int pictures: 0
    // Synthetic key and mouse events may spin the event loop, and with it this timer.
    property bool ticking: false

    property TestEvent events: TestEvent {}

    property Timer timer: Timer {
        interval: 50
        repeat: true
        running: true
        onTriggered: road.tick()
    }

    function report(text: string): void {
        console.log("[Road] " + text);
    }

    function fail(text: string): void {
        timer.stop();
        report("FAILED in step \"" + (steps[stepIndex] ? steps[stepIndex].name : "?") + "\": " + text);
        Qt.exit(1);
    }

    // ---- the runner ------------------------------------------------------------------------

    function tick(): void {
        if (ticking)
            return;
        ticking = true;
        try {
            advance();
        } finally {
            ticking = false;
        }
    }

    function advance(): void {
        if (stepIndex < 0) {
            steps = buildSteps();
            if (!steps)
                return;
            nextStep();
        }
        for (const watch of watches) {
            try {
                watch.run();
            } catch (error) {
                return fail(watch.what + ": " + error);
            }
        }
        while (true) {
            if (!action) {
                if (actions.length === 0 && !nextStep())
                    return;
                action = actions.shift();
                actionStarted = Date.now();
            }
            const current = action;
            let done = false;
            try {
                done = current.run();
            } catch (error) {
                if (current.skip)
                    return skipPart(current, String(error));
                return fail(current.what + ": " + error);
            }
            if (action !== current) // the action queued others before itself
                continue;
            if (!done) {
                if (Date.now() - actionStarted > action.timeout) {
                    if (action.skip)
                        return skipPart(action, "timed out: " + action.what);
                    fail("timed out: " + action.what + " (the focus is on " + describe(focusedItem()) + "; loading layers shown: " + (activeLayers().join(", ") || "none") + ")");
                }
                return;
            }
            action = null;
        }
    }

    // A part of the road that may fail without failing the road (skippable()): its remaining
    // actions are dropped and its way back is taken instead.
    function skipPart(current: var, why: string): void {
        const part = current.skip;
        action = null;
        actions = actions.filter(a => a.skip !== part);
        actions.unshift(...part.back());
        part.skipped(why);
    }

    function nextStep(): bool {
        if (stepIndex >= 0)
            report("step passed: " + steps[stepIndex].name);
        if (++stepIndex >= steps.length) {
            timer.stop();
            report("road passed in " + Math.round((Date.now() - roadStarted) / 1000) + " s");
            Qt.quit();
            return false;
        }
        actions = steps[stepIndex].actions();
        return true;
    }

    // ---- finding items ---------------------------------------------------------------------

    // Every item under root whose objectName is name.
    function findAll(root: var, name: string, into: var): var {
        const found = into || [];
        if (!root)
            return found;
        if (root.objectName === name)
            found.push(root);
        const children = root.children || [];
        for (let i = 0; i < children.length; ++i)
            findAll(children[i], name, found);
        return found;
    }

    function shown(item: var): bool {
        if (!item || !item.visible || item.opacity === 0)
            return false;
        for (let p = item.parent; p; p = p.parent) {
            if (p.opacity === 0)
                return false;
        }
        return true;
    }

    // The first item named name under root (the window by default) that shows, or null.
    function find(name: string, root: var): var {
        const all = findAll(root || window.contentItem, name);
        for (let i = 0; i < all.length; ++i) {
            if (shown(all[i]))
                return all[i];
        }
        return null;
    }

    function need(name: string, root: var): var {
        const item = find(name, root);
        if (!item)
            throw new Error("no item \"" + name + "\" shows");
        return item;
    }

    // The texts of the Text items under root that show.
    function texts(root: var): var {
        const out = [];
        const visit = item => {
            if (!item || !item.visible)
                return;
            if (item.text !== undefined && typeof item.text === "string" && item.text !== "" && item.font !== undefined)
                out.push(item.text);
            const children = item.children || [];
            for (let i = 0; i < children.length; ++i)
                visit(children[i]);
        };
        visit(root);
        return out;
    }

    function centreOf(item: var): point {
        return item.mapToItem(window.contentItem, item.width / 2, item.height / 2);
    }

    // ---- actions ---------------------------------------------------------------------------

    function act(what: string, run: var, timeout: int): var {
        return {
            what: what,
            run: run,
            timeout: timeout || 20000
        };
    }

    function waitUntil(what: string, predicate: var, timeout: int): var {
        return act(what, () => !!predicate(), timeout);
    }

    function check(what: string, predicate: var): var {
        return act(what, () => {
            if (!predicate())
                throw new Error("check failed: " + what);
            return true;
        });
    }

    function run(what: string, body: var): var {
        return act(what, () => {
            body();
            return true;
        });
    }

    // Whether a press made now could still be the echo of the one that changed the layer on top
    // (PressGuard).
    function guardsHold(): bool {
        return PressGuard.holding();
    }

    // A left click in the middle of the item, once it shows, is enabled and has stopped moving,
    // and what opened last is past the double-click interval: a person's next deliberate click.
    function click(name: string, rootName: var): var {
        return pointAt("click", name, rootName, item => events.mouseClick(item, item.width / 2, item.height / 2, Qt.LeftButton, Qt.NoModifier, -1));
    }

    // A double-click in the middle of the item, once click() would click it.
    function doubleClick(name: string, rootName: var): var {
        return pointAt("double-click", name, rootName, item => events.mouseDoubleClickSequence(item, item.width / 2, item.height / 2, Qt.LeftButton, Qt.NoModifier, -1));
    }

    function pointAt(what: string, name: string, rootName: var, deliver: var): var {
        let last = null;
        return act(what + " " + name + (rootName ? " in " + rootName : ""), () => {
            const root = rootName ? find(rootName) : null;
            if (rootName && !root)
                return false;
            const item = find(name, root);
            if (!item || item.enabled === false || item.width <= 0 || item.height <= 0 || guardsHold())
                return false;
            const at = centreOf(item);
            if (!last || last.x !== at.x || last.y !== at.y) {
                last = at;
                return false;
            }
            if (at.x < 0 || at.y < 0 || at.x >= window.width || at.y >= window.height)
                return false;
            if (!deliver(item))
                throw new Error("the " + what + " on " + name + " was not delivered");
            return true;
        });
    }

    // The popups that show now (a sheet, a dialog, a conversation), by the name of their item.
    function popupsShown(): var {
        const out = [];
        for (const item of window.contentItem.children) {
            if (String(item).startsWith("QQuickOverlay"))
                out.push(...Array.from(item.children).filter(child => shown(child) && String(child).indexOf("PopupItem") >= 0).map(child => describe(popupTitle(child))));
        }
        return out;
    }

    // What names a popup item in a report: its first named item.
    function popupTitle(item: var): var {
        if (item.objectName !== "")
            return item;
        for (const child of item.children) {
            const named = popupTitle(child);
            if (named.objectName !== "")
                return named;
        }
        return item;
    }

    // Once the double-click interval since the last layer opened is over: what the double-click
    // opened or did still stands (check), and it alone (popups: how many popups show).
    function onlyThat(what: string, check: var, popups: int): var {
        return [waitUntil("the double-click interval is over", () => !guardsHold()), act("the double-click " + what + ", and nothing more", () => {
                if (!check())
                    throw new Error("it does not stand after the double-click interval");
                const open = popupsShown();
                if (open.length !== (popups || 0))
                    throw new Error((open.length > 0 ? open.join(", ") : "no popup") + " shows");
                return true;
            })];
    }

    // Clicks a text field and types text into it key by key.
    function typeInto(name: string, text: string, rootName: var): var {
        return [click(name, rootName), waitUntil(name + " has the keyboard focus", () => {
                const field = find(name, rootName ? find(rootName) : null);
                return field && field.activeFocus;
            }), run("type into " + name, () => {
                for (const character of text) {
                    if (!events.keyClickChar(character, Qt.NoModifier, -1))
                        throw new Error("a key press did not reach the window");
                }
            }), waitUntil(name + " holds what was typed", () => {
                const field = find(name, rootName ? find(rootName) : null);
                return field && field.text === text;
            })];
    }

    // Pictures of the window in light and dark, English and Chinese (only when asked for), as
    // <number>-<name>-<light|dark>-<en|zh>.png, numbered in the road's order.
    function shot(name: string): var {
        if (screenshotDir === "")
            return [];
        const numbered = String(++pictures).padStart(2, "0") + "-" + name;
        const variants = [["light", "en", false], ["dark", "en", true], ["light", "zh", false], ["dark", "zh", true]];
        const list = [];
        const theme = {
            dark: false,
            language: "en"
        };
        list.push(run("remember the look", () => {
            theme.dark = Theme.darkMode;
            theme.language = Translations.currentLanguage;
        }));
        for (const [look, language, dark] of variants) {
            list.push(run("switch to " + look + " " + language, () => {
                Theme.darkMode = dark;
                Translations.setLanguagePreference(language);
            }));
            list.push(pause(250));
            list.push(run("picture " + name, () => {
                const file = numbered + "-" + look + "-" + language;
                if (!tools.saveScreenshot(screenshotDir, file))
                    throw new Error("the picture " + file + " was not saved");
            }));
        }
        list.push(run("restore the look", () => {
            Theme.darkMode = theme.dark;
            Translations.setLanguagePreference(theme.language);
        }));
        list.push(pause(250));
        return list;
    }

    function pause(ms: int): var {
        let until = 0;
        return act("pause", () => {
            if (until === 0)
                until = Date.now() + ms;
            return Date.now() >= until;
        });
    }

    // ---- the keyboard alone ----------------------------------------------------------------

    function focusedItem(): var {
        return window.activeFocusItem;
    }

    // The loading layers that cover the window now.
    function activeLayers(): var {
        const out = [];
        const visit = item => {
            if (!item)
                return;
            if (item.objectName.endsWith("LoadingOverlay") && item.active === true)
                out.push(item.objectName);
            const children = item.children || [];
            for (let i = 0; i < children.length; ++i)
                visit(children[i]);
        };
        visit(window.contentItem);
        return out;
    }

    // What lies over the pages at a point of the window: the layers put on the window's content
    // and the popups that show (a modal one's shade covers the whole window), topmost first.
    function describeAt(at: point): string {
        const under = item => {
            const p = item.mapFromItem(window.contentItem, at.x, at.y);
            return shown(item) && p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height;
        };
        const popups = [];
        const layers = [];
        for (const item of window.contentItem.children) {
            if (String(item).startsWith("QQuickOverlay"))
                popups.push(...Array.from(item.children).filter(under));
            else if (item.z > 0 && item.item !== null && under(item))
                layers.push(item);
        }
        layers.sort((a, b) => b.z - a.z);
        const over = popups.concat(layers);
        return over.length > 0 ? over.map(item => describe(item) + " z " + item.z).join(", ") : "nothing";
    }

    function describe(item: var): string {
        if (!item)
            return "nothing";
        return item.objectName !== "" ? item.objectName : String(item);
    }

    // The focus may rest only on what the user sees: shown, inside the window, and a control
    // there marked as focused by its ring, a text field's caret or a focus border.
    function checkFocusShows(where: string): void {
        const item = focusedItem();
        if (!item || item === window.contentItem)
            return;
        const box = item.mapToItem(window.contentItem, 0, 0);
        if (!shown(item) || box.x + item.width <= 0 || box.y + item.height <= 0 || box.x >= window.width || box.y >= window.height)
            throw new Error(where + ": the keyboard focus is on " + describe(item) + ", which does not show");
        // A page or layer that holds the focus for its controls marks nothing; the next Tab
        // moves on to its first control.
        if (!(item.activeFocusOnTab || item.cursorVisible !== undefined) || marksFocus(item))
            return;
        throw new Error(where + ": the keyboard focus is on " + describe(item) + ", which does not show it");
    }

    function marksFocus(item: var): bool {
        if (item.cursorVisible === true)
            return true;
        if (findAll(item, "focusRing").some(ring => shown(ring)))
            return true;
        const children = item.children || [];
        for (let i = 0; i < children.length; ++i) {
            const child = children[i];
            if (child.border !== undefined && child.border.width >= 2 && shown(child))
                return true;
        }
        return false;
    }

    // A person's next deliberate press: Return, Enter and Space once what opened or closed last
    // is past the double-click interval.
    function pressKey(key: int, what: string): var {
        const held = key === Qt.Key_Return || key === Qt.Key_Enter || key === Qt.Key_Space;
        return act("press " + what, () => {
            if (held && guardsHold())
                return false;
            if (!events.keyClick(key, Qt.NoModifier, -1))
                throw new Error("the key press did not reach the window");
            return true;
        });
    }

    // Once what moved has come to rest.
    function focusShows(where: string): var {
        return run("the keyboard focus shows " + where, () => checkFocusShows(where));
    }

    // Presses Tab (Shift+Tab when backwards), one press a tick, until the item named name (under
    // the item named rootName) has the keyboard focus; every stop on the way must show.
    function tabTo(name: string, rootName: var, most: int, backwards: bool): var {
        let presses = 0;
        return act((backwards ? "Shift+Tab to " : "Tab to ") + name, () => {
            const root = rootName ? find(rootName) : null;
            if (rootName && !root)
                return false;
            const target = find(name, root);
            if (!target)
                return false;
            if (target.activeFocus)
                return true;
            if (presses >= (most || 30))
                throw new Error(presses + " Tabs did not reach " + name + ", the focus is on " + describe(focusedItem()));
            ++presses;
            if (!events.keyClick(backwards ? Qt.Key_Backtab : Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier, -1))
                throw new Error("the Tab press did not reach the window");
            checkFocusShows("on the way to " + name);
            return target.activeFocus;
        });
    }

    function typeKeys(name: string, text: string, rootName: var): var {
        const field = () => find(name, rootName ? find(rootName) : null);
        return [waitUntil(name + " has the keyboard focus", () => {
                const f = field();
                return f && f.activeFocus;
            }), run("type into " + name, () => {
                for (const character of text) {
                    if (!events.keyClickChar(character, Qt.NoModifier, -1))
                        throw new Error("a key press did not reach the window");
                }
            }), check(name + " holds what was typed", () => {
                const f = field();
                return f && f.text === text;
            })];
    }

    // Opens the side menu with Tab and Space, and presses Space on its row named buttonName.
    function menuRowByKeys(buttonName: string): var {
        return [waitUntil("the menu is closed", () => menuHidden()), tabTo("menuButton"), pressKey(Qt.Key_Space, "Space on the menu button"), waitUntil("the menu slid in", () => menuShows()), waitUntil("the open menu has the keyboard focus", () => {
                const menu = find("menuPage");
                return menu && isWithin(focusedItem(), menu);
            }), focusShows("in the open menu"), tabTo(buttonName, "menuPage"), pressKey(Qt.Key_Space, "Space on " + buttonName), waitUntil("the menu slid away", () => menuHidden()), check("the closed menu holds no focus", () => !isWithin(focusedItem(), findAll(window.contentItem, "menuOverlay")[0])), focusShows("after the menu closed")];
    }

    function openMenuSectionByKeys(buttonName: string, titleKey: string): var {
        return [...menuRowByKeys(buttonName), waitUntil("the title reads " + Translations.t(titleKey), () => {
                const t = find("headerTitle_" + titleKey);
                return t && t.text === Translations.t(titleKey);
            })];
    }

    // The popup's own item that holds item: the one right under the window's overlay.
    function popupOf(item: var): var {
        for (let node = item; node && node.parent; node = node.parent) {
            if (String(node.parent).startsWith("QQuickOverlay"))
                return node;
        }
        return null;
    }

    function isWithin(item: var, container: var): bool {
        for (let node = item; node; node = node.parent) {
            if (node === container)
                return true;
        }
        return false;
    }

    // Signs in with Tab, Space, Return and the characters typed, nothing else: no click, and
    // nothing set or called on the window's items.
    function signInByKeys(account: var, popupFirst: bool): var {
        return [act("open the sign-in view by keys", () => {
                if (find("loginView"))
                    return true;
                actions.unshift(...menuRowByKeys("logoutButton"));
                action = null;
                return false;
            }), waitUntil("the sign-in view shows", () => find("loginView")), tabTo("emailField", "loginView"), ...typeKeys("emailField", account.email, "loginView"), pressKey(Qt.Key_Tab, "Tab"), ...typeKeys("passwordField", account.password, "loginView"), pressKey(Qt.Key_Tab, "Tab"), check("the eye that shows the password has the keyboard focus", () => need("passwordToggle", need("loginView")).activeFocus), pressKey(Qt.Key_Tab, "Tab"), check("the forgot-password link below the password has the keyboard focus", () => need("forgotLink", need("loginView")).activeFocus), pressKey(Qt.Key_Tab, "Tab"), check("the Sign-in button has the keyboard focus", () => need("loginButton", need("loginView")).activeFocus), pressKey(Qt.Key_Return, "Return on the Sign-in button"), waitUntil("signed in as " + account.email, () => auth.isLoggedIn && auth.userEmail === account.email) // qmllint disable unqualified
            , waitUntil("the connection page shows", () => find("headerTitle_connect") && !find("loginView")), ...subscriptionsListed(account).slice(0, 1),
            // The run's first sign-in brings the pop-up announcement.
            ...(popupFirst ? [waitUntil("the pop-up announcement shows", () => find("announcementTitleText")), tabTo("announcementCloseX"), pressKey(Qt.Key_Space, "Space on the pop-up's cross"), waitUntil("the pop-up closed", () => !find("announcementTitleText"))] : []), focusShows("after signing in")];
    }

    // Buys the first plan of the store with the keyboard alone; the account then holds plans.
    function buyByKeys(plans: var): var {
        return [...openMenuSectionByKeys("storeButton", "store"), waitUntil("the store lists its plans", () => find("planRow0") && !findAll(window.contentItem, "storeLoadingOverlay").some(overlay => overlay.active)), tabTo("planRow0"), pressKey(Qt.Key_Return, "Return on the first plan"), waitUntil("the checkout drawer shows", () => find("drawerTitle") && find("paymentButton0")), waitUntil("the drawer has the keyboard focus", () => {
                const sheet = popupOf(need("drawerTitle"));
                return sheet && isWithin(focusedItem(), sheet);
            }), waitUntil("the drawer has come to rest", () => {
                const sheet = popupOf(need("drawerTitle"));
                return sheet.y + sheet.height === window.height;
            }), focusShows("in the drawer"), tabTo("paymentButton0"), pressKey(Qt.Key_Space, "Space on the first payment method"), waitUntil("the total is priced", () => {
                const t = find("totalAmount");
                return t && /\d/.test(t.text);
            }), run("note the checkout pages seen so far", () => {
                memo.urlsBefore = tools.caughtUrls().length;
            }), tabTo("submitButton"), pressKey(Qt.Key_Return, "Return on the order button"), waitUntil("the checkout page was handed to the browser", () => newCheckoutUrl() !== "", 30000), waitUntil("the payment overlay waits", () => {
                const t = find("paymentOverlayTitle");
                return t && t.text === Translations.t("payment_processing_title");
            }), act("pay on the checkout page", () => {
                tools.get(newCheckoutUrl().replace("/demo/pay?", "/demo/pay/confirm?"), "", () => {});
                return true;
            }), waitUntil("the payment overlay says paid", () => {
                const t = find("paymentOverlayTitle");
                return t && t.text === Translations.t("payment_success_title");
            }, 30000), waitUntil("the OK button has the keyboard focus", () => {
                const b = find("paymentOkButton");
                return b && b.activeFocus;
            }), pressKey(Qt.Key_Space, "Space on OK"), waitUntil("the overlay closed", () => !find("paymentOverlayTitle")), waitUntil("the account holds the bought plan", () => {
                if (subscribeHandler.subscriptionCount !== plans.length) // qmllint disable unqualified
                    return false;
                for (let i = 0; i < plans.length; ++i) {
                    if (subscribeHandler.getSubscription(i).name !== plans[i]) // qmllint disable unqualified
                        return false;
                }
                return true;
            }, 30000)];
    }

    // Once what item() returns has kept its place and opacity for two ticks.
    function atRest(what: string, item: var): var {
        let last = "";
        return act(what + " has come to rest", () => {
            const it = item();
            const at = it.mapToItem(window.contentItem, 0, 0);
            const now = at.x + "," + at.y + "," + it.opacity + "," + it.scale;
            const still = now === last;
            last = now;
            return still;
        });
    }

    // The mouse controls under the root of a stop stand still and keep their number, and what
    // opened last no longer holds the double-click interval: what slides or loads has settled.
    function controlsAtRest(stop: string, rootOf: var): var {
        let last = "";
        return act("the controls of " + stop + " have come to rest", () => {
            if (guardsHold())
                return false;
            const now = JSON.stringify(mouseControls(rootOf()).map(c => c.box));
            const still = now === last;
            last = now;
            return still;
        });
    }

    function focusIs(name: string): var {
        return waitUntil("the keyboard focus is on " + name, () => {
            const item = focusedItem();
            return item && item.objectName === name;
        });
    }

    // Connects the first card, picks another country in the node picker and disconnects, with
    // Tab, the arrow keys, Space and Return.
    function connectionByKeys(account: var): var {
        return [...openMenuSectionByKeys("connectButton", "connect"), waitUntil(account.subscriptions.length + " subscription card(s)", () => {
                const list = find("subscriptionCardsList");
                return list && list.count === account.subscriptions.length && subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading; // qmllint disable unqualified
            }, 60000), tabTo("powerButton", "subscriptionCardsList"), check("the power button offers to connect", () => need("statusText", firstCard()).text === Translations.t("tap_connect")), pressKey(Qt.Key_Space, "Space on the power button"), waitUntil("connected", () => service.isConnected && service.selectedProxy !== "", 30000) // qmllint disable unqualified
            , waitUntil("the card says connected", () => need("statusText", firstCard()).text === Translations.t("connected_status")), focusShows("after connecting"), tabTo("nodeSelectorButton", "subscriptionCardsList"), pressKey(Qt.Key_Return, "Return on the route button"), waitUntil("the picker shows", () => {
                const p = find("nodePickerPage");
                return p && p.opacity === 1;
            }), waitUntil("the picker has the keyboard focus", () => isWithin(focusedItem(), need("nodePickerPage"))), focusShows("in the picker"), run("note the country in use", () => {
                memo.countryBefore = subscribeHandler.clusterForTag(subscribeHandler.getSubscription(0).url // qmllint disable unqualified
                , service.selectedProxy); // qmllint disable unqualified
            }),
            // Down, one press a tick, to a country other than the one in use.
            act("Down to another country", () => {
                const row = focusedItem();
                if (row && row.objectName === "nodePickerRow" && row.clusterName !== memo.countryBefore) {
                    memo.country = row.clusterName;
                    return true;
                }
                if (!events.keyClick(Qt.Key_Down, Qt.NoModifier, -1))
                    throw new Error("the key press did not reach the window");
                checkFocusShows("on the way down the picker");
                return false;
            }), pressKey(Qt.Key_Return, "Return on the country"), waitUntil("a server of the country is selected", () => service.selectedProxy.startsWith(memo.country + "-")) // qmllint disable unqualified
            , selectorShows(now => now.startsWith(memo.country + "-"), "names a server of the country"), waitUntil("the picker closed", () => !find("nodePickerPage")), focusIs("nodeSelectorButton"), focusShows("after the picker closed"), waitUntil("the card says connected", () => need("statusText", firstCard()).text === Translations.t("connected_status")), tabTo("powerButton", "subscriptionCardsList", 5, true), pressKey(Qt.Key_Space, "Space on the power button"), waitUntil("disconnected", () => !service.isConnected) // qmllint disable unqualified
            , waitUntil("the card offers to connect again", () => need("statusText", firstCard()).text === Translations.t("tap_connect")), focusIs("powerButton"), focusShows("after disconnecting")];
    }

    // Writes a ticket, opens it, replies and closes it by Escape.
    function ticketByKeys(): var {
        const title = "Keyboard check " + Date.now();
        const reply = "Thanks, typed by keys.";
        return [...openMenuSectionByKeys("ticketButton", "tickets"), waitUntil("the ticket list has loaded", () => {
                const page = find("ticketPage");
                return page && !page.showingPageLoading && !page.pendingPageRefresh && !ticket.isLoading // qmllint disable unqualified
                && (find("noTicketsText") || find("ticketRow0"));
            }, 30000), tabTo("createTicketButton"), pressKey(Qt.Key_Space, "Space on New"), ...typeKeys("subjectInput", title), pressKey(Qt.Key_Tab, "Tab"), ...typeKeys("contentInput", "Written with the keyboard alone."), tabTo("okButton"), pressKey(Qt.Key_Return, "Return on Submit"), waitUntil("the new ticket is listed", () => {
                const row = find("ticketRow0");
                return row && texts(row).indexOf(title) >= 0;
            }, 30000), focusIs("createTicketButton"), focusShows("after the ticket was sent"), tabTo("ticketRow0"), pressKey(Qt.Key_Space, "Space on the ticket"), waitUntil("the conversation shows the staff reply", () => {
                const list = find("followsList");
                return list && texts(list).some(t => t.indexOf("Mia from support") >= 0);
            }, 30000), waitUntil("the conversation has the keyboard focus", () => isWithin(focusedItem(), popupOf(need("followsList")))), atRest("the conversation", () => popupOf(need("followsList"))), focusShows("in the conversation"), tabTo("replyInput"), ...typeKeys("replyInput", reply), tabTo("replyButton"), pressKey(Qt.Key_Return, "Return on Send"), waitUntil("the reply shows", () => {
                const list = find("followsList");
                return list && texts(list).some(t => t === reply);
            }, 30000), focusShows("after the reply was sent"), pressKey(Qt.Key_Escape, "Escape"), waitUntil("the conversation closed", () => !find("followsList")), focusIs("ticketRow0"), focusShows("after the conversation closed")];
    }

    function announcementByKeys(): var {
        return [...openMenuSectionByKeys("announcementButton", "announcement"), waitUntil("three announcements are listed", () => {
                const page = find("announcementPage");
                return page && !page.showingPageLoading && find("announcementRow2") && !find("announcementRow3");
            }, 30000), tabTo("announcementRow1"), pressKey(Qt.Key_Space, "Space on the announcement"), waitUntil("the announcement opens", () => {
                const t = find("announcementTitleText");
                return t && t.text === "New servers in Seoul and Paris";
            }), waitUntil("the announcement has the keyboard focus", () => isWithin(focusedItem(), popupOf(need("announcementTitleText")))), atRest("the announcement", () => popupOf(need("announcementTitleText"))), focusShows("in the announcement"), pressKey(Qt.Key_Escape, "Escape"), waitUntil("the announcement closed", () => !find("announcementTitleText")), focusIs("announcementRow1"), focusShows("after the announcement closed")];
    }

    function languageByKeys(): var {
        return [...openMenuSectionByKeys("languageButton", "language"), tabTo("languageOption_zh"), pressKey(Qt.Key_Space, "Space on Chinese"), waitUntil("the window speaks Chinese", () => Translations.currentLanguage === "zh" && need("headerTitle_language").text === "语言"), focusIs("languageOption_zh"), focusShows("after choosing Chinese"), tabTo("languageOption_en", null, 6, true), pressKey(Qt.Key_Return, "Return on English"), waitUntil("the window speaks English again", () => Translations.currentLanguage === "en" && need("headerTitle_language").text === "Language"), focusShows("after choosing English")];
    }

    // The first checkout page caught since the order was placed, or "".
    function newCheckoutUrl(): string {
        const url = tools.caughtUrls().slice(memo.urlsBefore).find(u => u.indexOf("/demo/pay?order_no=") > 0);
        return url || "";
    }

    // ---- pieces of the road ----------------------------------------------------------------

    function menuShows(): bool {
        const overlay = find("menuOverlay");
        return overlay && overlay.x === 0;
    }

    function menuHidden(): bool {
        const overlay = findAll(window.contentItem, "menuOverlay")[0];
        return overlay && overlay.x === -overlay.width;
    }

    // Clicks the menu button until the menu slides in: a click that lands as a loading layer
    // comes up goes to the layer, as it would for a person, who clicks again. Each click that
    // opened nothing is reported with what lay over the button then.
    function openMenu(): var {
        let tries = 0;
        let clickedAt = 0;
        let atClick = "";
        return act("open the menu", () => {
            if (menuShows())
                return true;
            if (clickedAt > 0 && Date.now() - clickedAt < 3000)
                return false;
            const button = find("menuButton");
            if (!button || !button.enabled || guardsHold())
                return false;
            if (clickedAt > 0)
                report("in step \"" + steps[stepIndex].name + "\" a click on the menu button did not open the menu; under its centre then: " + atClick);
            if (++tries > 3)
                throw new Error("three clicks on the menu button did not open the menu");
            atClick = describeAt(centreOf(button)) + "; loading layers: " + (activeLayers().join(", ") || "none") + "; focus on " + describe(focusedItem());
            if (!events.mouseClick(button, button.width / 2, button.height / 2, Qt.LeftButton, Qt.NoModifier, -1))
                throw new Error("the click on menuButton was not delivered");
            atClick += "; the menu " + (findAll(window.contentItem, "menuOverlay")[0].showingMenu ? "opened" : "stayed closed") + " on the click";
            clickedAt = Date.now();
            return false;
        });
    }

    // Opens a section from the side menu by a double-click that must open it alone, or by a
    // single click (once).
    function openMenuSection(buttonName: string, titleKey: string, once: bool): var {
        const titled = () => {
            const t = find("headerTitle_" + titleKey);
            return t && t.text === Translations.t(titleKey);
        };
        const list = [openMenu(), once ? click(buttonName, "menuPage") : doubleClick(buttonName, "menuPage"), waitUntil("the menu slid away", () => menuHidden()), waitUntil("the title reads " + Translations.t(titleKey), titled)];
        return once ? list : [...list, ...onlyThat("showed the section", () => menuHidden() && titled())];
    }

    // Opens the sign-in view (through the menu when it does not show) and types the account in.
    function fillSignIn(account: var): var {
        const list = [act("open the sign-in view", () => {
                if (find("loginView"))
                    return true;
                actions.unshift(openMenu(), click("logoutButton", "menuPage"), waitUntil("the menu slid away", () => menuHidden()));
                action = null;
                return false;
            }), waitUntil("the sign-in view shows", () => find("loginView")), check("the title reads the sign-in title", () => need("headerTitle_login").text === Translations.t("login"))];
        list.push(...typeInto("emailField", account.email, "loginView"));
        list.push(...typeInto("passwordField", account.password, "loginView"));
        return list;
    }

    function signIn(account: var, expectPopup: bool): var {
        const list = fillSignIn(account);
        if (expectPopup)
            list.push(...shot("sign-in"));
        list.push(click("loginButton", "loginView"), waitUntil("signed in as " + account.email, () => auth.isLoggedIn && auth.userEmail === account.email) // qmllint disable unqualified
        , waitUntil("the connection page shows", () => find("headerTitle_connect") && !find("loginView")), checkProtectedSettings(account));
        if (expectPopup) {
            list.push(waitUntil("the pop-up announcement shows", () => find("announcementTitleText")), check("the pop-up shows the welcome", () => need("announcementTitleText").text === "Welcome to the Dravelmont demo"));
            list.push(...shot("popup-announcement"));
            list.push(click("announcementCloseX"), waitUntil("the pop-up closed", () => !find("announcementTitleText")));
        }
        return list;
    }

    function subscriptionsListed(account: var): var {
        return [waitUntil(account.subscriptions.length + " subscription card(s)", () => {
                const list = find("subscriptionCardsList");
                return list && list.count === account.subscriptions.length && subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading; // qmllint disable unqualified
            }, 60000), check("the cards are the account's subscriptions", () => {
                for (let i = 0; i < account.subscriptions.length; ++i) {
                    const sub = subscribeHandler.getSubscription(i); // qmllint disable unqualified
                    if (sub.name !== account.subscriptions[i])
                        throw new Error("subscription " + i + " is " + sub.name);
                }
                return true;
            }), waitUntil("the first card offers to connect", () => {
                const list = find("subscriptionCardsList");
                const card = list ? list.itemAtIndex(0) : null;
                const status = card ? find("statusText", card) : null;
                return status && status.text === Translations.t("tap_connect");
            })];
    }

    function firstCard(): var {
        const list = find("subscriptionCardsList");
        const card = list ? list.itemAtIndex(0) : null;
        if (!card)
            throw new Error("no first subscription card");
        return card;
    }

    // The control API of the running core, as config.json names it: GET path, JSON answer.
    function controlApi(path: string, done: var): void {
        const config = JSON.parse(tools.readText(dataDir + "/config.json"));
        const api = config.experimental.clash_api;
        tools.get("http://" + api.external_controller + path, api.secret, (status, body) => done(status, status === 200 ? JSON.parse(body) : null));
    }

    // Waits for the core's selector to name tag.
    function selectorShows(tagPredicate: var, what: string): var {
        let asked = false;
        let answer = null;
        return act("the core's selector " + what, () => {
            if (!asked) {
                asked = true;
                answer = null;
                controlApi("/proxies", (status, body) => {
                    answer = {
                        status: status,
                        body: body
                    };
                });
                return false;
            }
            if (!answer)
                return false;
            asked = false;
            if (answer.status !== 200)
                return false;
            const proxy = answer.body.proxies.proxy;
            return proxy && tagPredicate(proxy.now);
        });
    }

    // ---- the road --------------------------------------------------------------------------

    function startStep(): var {
        return {
            name: "start and version gate",
            actions: () => [waitUntil("the start-up overlay is gone", () => !findAll(window.contentItem, "startupLoadingOverlay")[0].active), waitUntil("the version gate lets the user in", () => versionChecker.canUseApp) // qmllint disable unqualified
                    , check("the version gate does not block", () => !find("versionBlocker")), check("the window is titled", () => window.title === "Dravelmont VPN"),
                    // There is no window manager to give the window the keyboard as a click would.
                    run("activate the window", () => window.requestActivate()), waitUntil("the window has the keyboard", () => window.active), ...shot("start")]
        };
    }

    function listedStep(): var {
        return {
            name: "subscriptions listed",
            actions: () => [...subscriptionsListed(firstAccount), run("print the subscriptions", () => {
                        const names = [];
                        for (let i = 0; i < subscribeHandler.subscriptionCount; ++i) {
                            // qmllint disable unqualified
                            const sub = subscribeHandler.getSubscription(i); // qmllint disable unqualified
                            names.push(sub.name + " (" + sub.node_count + " countries)");
                        }
                        report("subscriptions: " + names.join(", "));
                    }), ...shot("subscriptions")]
        };
    }

    // The second account signs in, connects, picks a country, disconnects, writes and answers a
    // ticket, reads an announcement, switches the language and buys Standard's month, with the
    // keyboard alone.
    function keyboardStep(): var {
        return {
            name: "keyboard only",
            actions: () => [...signInByKeys(secondAccount, route === "keyboard"), ...connectionByKeys(secondAccount), ...ticketByKeys(), ...announcementByKeys(), ...languageByKeys(), ...buyByKeys(["Family", "Standard"]), ...signOut(), ...checkNothingLeft()]
        };
    }

    function buildSteps(): var {
        if (route === "keyboard")
            return [startStep(), keyboardStep()];
        if (route === "figures")
            return [startStep(),
                {
                    name: "figures",
                    actions: () => figureSteps()
                }
            ];
        if (route === "sign in")
            return [startStep(),
                {
                    name: "sign in",
                    actions: () => signIn(firstAccount, true)
                },
                listedStep()];
        if (route === "restored")
            return restoredSteps();
        const road = fullRoad();
        // A short road: the start and sign-in, then one part.
        if (route === "checkout link")
            return [road[0], road[1],
                {
                    name: "checkout link",
                    actions: () => checkoutLinkSteps()
                }
            ];
        if (route === "ticket picture")
            return [road[0], road[1],
                {
                    name: "ticket picture",
                    actions: () => ticketPictureSteps()
                }
            ];
        if (route !== "") {
            fail("no road is named \"" + route + "\"");
            return null;
        }
        return road;
    }

    function fullRoad(): var {
        return [startStep(),
            {
                name: "sign in",
                actions: () => signIn(firstAccount, true)
            },
            listedStep(),
            {
                name: "connect",
                actions: () => [doubleClick("powerButton", "subscriptionCardsList"), waitUntil("connected", () => service.isConnected && service.selectedProxy !== "", 30000) // qmllint disable unqualified
                        , ...onlyThat("connected", () => service.isConnected) // qmllint disable unqualified
                        , waitUntil("the card says connected", () => need("statusText", firstCard()).text === Translations.t("connected_status")), check("config.json is the owner's only", () => tools.fileMode(dataDir + "/config.json") === 0o600), check("config.json names the selector and its members", () => {
                            const config = JSON.parse(tools.readText(dataDir + "/config.json"));
                            const selector = config.outbounds.find(o => o.tag === "proxy");
                            if (!selector || selector.type !== "selector" || selector.outbounds.length < 16)
                                throw new Error("no selector with the subscription's servers");
                            if (!config.experimental.clash_api.secret)
                                throw new Error("the control API has no secret");
                            tools.noteSecret(config.experimental.clash_api.secret);
                            return true;
                        }), selectorShows(now => now === service.selectedProxy, "names the selected server") // qmllint disable unqualified
                        , run("print", () => report("connected through " + service.selectedProxy)) // qmllint disable unqualified
                        , pause(screenshotDir === "" ? 0 : 1500) // the connect sweep ends
                        , ...shot("connected")]
            },
            {
                name: "pick a country",
                actions: () => [run("note the server in use", () => {
                            memo.serverBefore = service.selectedProxy; // qmllint disable unqualified
                        }), doubleClick("nodeSelectorButton", "subscriptionCardsList"), waitUntil("the picker shows", () => {
                            const p = find("nodePickerPage");
                            return p && p.opacity === 1;
                        }), ...onlyThat("opened the picker", () => find("nodePickerPage") && service.selectedProxy === memo.serverBefore) // qmllint disable unqualified
                        , check("the picker lists the 8 countries", () => need("nodePickerList").count === 8), ...shot("node-picker"),
                        // Japan, or Germany when the first connect chose Japan.
                        act("find the country's row", () => {
                            memo.country = service.selectedProxy.startsWith("JP-") ? "DE" : "JP"; // qmllint disable unqualified
                            memo.row = findAll(need("nodePickerList"), "nodePickerRow").find(r => r.clusterName === memo.country);
                            return !!memo.row;
                        }), act("click the country's row", () => {
                            if (guardsHold())
                                return false;
                            if (!events.mouseClick(memo.row, memo.row.width / 2, memo.row.height / 2, Qt.LeftButton, Qt.NoModifier, -1))
                                throw new Error("the click was not delivered");
                            return true;
                        }), waitUntil("a server of the country is selected", () => service.selectedProxy.startsWith(memo.country + "-")) // qmllint disable unqualified
                        , selectorShows(now => now.startsWith(memo.country + "-"), "names a server of the country"), waitUntil("the picker closed", () => !find("nodePickerPage")), waitUntil("the card says connected", () => need("statusText", firstCard()).text === Translations.t("connected_status")), check("the route button names the country", () => need("routeLabel", need("nodeSelectorButton")).text === subscribeHandler.clusterDisplayName(memo.country, Translations.currentLanguage)) // qmllint disable unqualified
                        , ...shot("country-picked")]
            },
            {
                name: "disconnect",
                actions: () => [doubleClick("powerButton", "subscriptionCardsList"), waitUntil("disconnected", () => !service.isConnected) // qmllint disable unqualified
                        , ...onlyThat("disconnected", () => !service.isConnected) // qmllint disable unqualified
                        , waitUntil("the card offers to connect again", () => need("statusText", firstCard()).text === Translations.t("tap_connect")), ...shot("disconnected")]
            },
            {
                name: "store",
                actions: () => storeSteps(true)
            },
            {
                name: "tickets",
                actions: () => ticketSteps()
            },
            {
                name: "announcements",
                actions: () => announcementSteps()
            },
            {
                name: "language and theme",
                actions: () => [...openMenuSection("languageButton", "language"), click("languageOption_zh"), waitUntil("the window speaks Chinese", () => Translations.currentLanguage === "zh" && need("headerTitle_language").text === "语言"), ...shot("language"), click("languageOption_en"), waitUntil("the window speaks English again", () => Translations.currentLanguage === "en" && need("headerTitle_language").text === "Language"), openMenu(), run("remember the light background", () => {
                            memo.lightBackground = String(window.color);
                        }), click("themeButton", "menuPage"), waitUntil("the window turned dark", () => Theme.darkMode && String(window.color) !== memo.lightBackground), ...shot("menu"), click("themeButton", "menuPage"), waitUntil("the window turned light", () => !Theme.darkMode && String(window.color) === memo.lightBackground), doubleClick("versionTap", "menuPage"), waitUntil("the about dialog shows", () => find("versionText")), ...onlyThat("opened About", () => find("versionText"), 1), click("closeXButton"), waitUntil("the about dialog closed", () => !find("versionText")), click("closeButton", "menuPage"), waitUntil("the menu slid away", () => menuHidden())]
            },
            {
                name: "sign out with the node picker open",
                actions: () => [...openMenuSection("connectButton", "connect"), click("nodeSelectorButton", "subscriptionCardsList"), waitUntil("the picker shows", () => {
                            const p = find("nodePickerPage");
                            return p && p.opacity === 1;
                        }), waitUntil("the picker lists the first account's countries", () => need("nodePickerList").count > 3), ...signOut(), ...checkNothingLeft(),
                        // Signed out, the empty connection page's button leads to the sign-in view.
                        ...openMenuSection("connectButton", "connect"), doubleClick("emptyNodeSelectorButton"), waitUntil("the sign-in view shows", () => find("loginView")), ...onlyThat("opened the sign-in view", () => find("loginView") && !find("emptyNodeSelectorButton"))]
            },
            {
                name: "second account",
                actions: () => [...signIn(secondAccount, false), ...subscriptionsListed(secondAccount), check("the picker of the first account is gone", () => {
                            const page = findAll(window.contentItem, "subscriptionsPage")[0];
                            return !find("nodePickerPage") && !page.nodePickerOpen && page.nodePickerSubscriptionUrl === "" && findAll(page, "nodePickerList")[0].count === 0;
                        }), click("nodeSelectorButton", "subscriptionCardsList"), waitUntil("the picker shows", () => {
                            const p = find("nodePickerPage");
                            return p && p.opacity === 1;
                        }), check("the picker lists the second account's three countries", () => need("nodePickerList").count === 3), click("nodePickerBackButton"), waitUntil("the picker closed", () => !find("nodePickerPage")), check("nothing of the first account's selection shows", () => need("routeLabel", need("nodeSelectorButton")).text === Translations.t("auto_route")), check("the service holds no selection", () => service.selectedProxy === "") // qmllint disable unqualified
                        ,
                        // A refresh while connected keeps the tunnel and the control that stops it.
                        click("powerButton", "subscriptionCardsList"), waitUntil("connected", () => service.isConnected && service.selectedProxy !== "", 30000) // qmllint disable unqualified
                        , waitUntil("the card says connected", () => need("statusText", firstCard()).text === Translations.t("connected_status")), act("refresh the list while connected", () => subscribeHandler.fetchNodes()) // qmllint disable unqualified
                        , waitUntil("the refresh ended", () => !subscribeHandler.isLoading) // qmllint disable unqualified
                        , check("still connected, with the card's control", () => service.isConnected // qmllint disable unqualified
                            && need("statusText", firstCard()).text === Translations.t("connected_status")), click("powerButton", "subscriptionCardsList"), waitUntil("disconnected", () => !service.isConnected) // qmllint disable unqualified
                        ,
                        // Rewards before the Store: the reward page gets its plan, the store its method.
                        ...openMenuSection("rewardButton", "rewards"), waitUntil("the reward page offers its plan", () => {
                            const b = find("redeemButton");
                            return b && b.enabled;
                        }, 30000), ...secondAccountSeesNothing(), ...shot("second-account"), ...signOutWhilePreviewWaits(), ...checkNothingLeft()]
            },
            keyboardStep(),
            {
                name: "20,000 servers",
                actions: () => largeSteps()
            }
        ];
    }

    // A start with a saved session: nothing is typed, the session signs itself in and the
    // account's subscriptions come back from the backend into the database.
    function restoredSteps(): var {
        watches = [
            {
                what: "the connection page never claims there is no plan",
                run: () => {
                    const label = find("emptyStateLabel");
                    // Under a loading overlay's scrim and busy indicator the page is not yet read.
                    const loading = ["startupLoadingOverlay", "subscriptionLoadingOverlay"].some(name => findAll(window.contentItem, name).some(overlay => overlay.active));
                    if (label && label.text === Translations.t("no_purchased_subscription") && !loading)
                        throw new Error("\"" + label.text + "\" shows");
                }
            },
            {
                what: "the connection page reports no failed load",
                run: () => {
                    const error = find("fetchErrorText");
                    if (error)
                        throw new Error("\"" + error.text + "\" shows");
                }
            }
        ];
        return [startStep(),
            {
                name: "session restored",
                actions: () => [waitUntil("signed in as " + firstAccount.email + " from the saved session", () => auth.isLoggedIn && !auth.isInitializing && auth.userEmail === firstAccount.email) // qmllint disable unqualified
                        , waitUntil("the connection page shows", () => find("headerTitle_connect") && !find("loginView"))]
            },
            listedStep(),
            {
                name: "database refilled",
                actions: () => [waitUntil("the new database holds the two subscriptions", () => {
                            const rows = tools.sqlRows(dataDir + "/db/app.db", "SELECT COUNT(*) AS n FROM subscriptions");
                            return rows.length === 1 && rows[0].n === firstAccount.subscriptions.length;
                        }, 10000)]
            }
        ];
    }

    function signOut(): var {
        return [openMenu(), click("logoutButton", "menuPage"), waitUntil("the menu slid away", () => menuHidden()), waitUntil("signed out", () => !auth.isLoggedIn) // qmllint disable unqualified
            , waitUntil("the sign-in view shows", () => find("loginView"))];
    }

    // Signs out while a plan's price preview waits (the demo prices Standard's three months
    // 2.5 s late): the window goes on, and the late answer opens no sheet over the sign-in view.
    function signOutWhilePreviewWaits(): var {
        return [...openMenuSection("storeButton", "store"), waitUntil("the store lists Standard's three months", () => {
                const row = find("planRow1");
                return row && row.planId === 1 && row.quantity === 3;
            }), click("planRow1"), check("no sheet while its price waits", () => !find("drawerTitle")), ...signOut(), pause(3500), check("the late price opened no sheet", () => !find("drawerTitle") && find("loginView"))];
    }

    // What a sign-out leaves: no stored subscriptions, selection, credentials or control secret.
    function checkNothingLeft(): var {
        return [waitUntil("the database holds no subscription", () => {
                const rows = tools.sqlRows(dataDir + "/db/app.db", "SELECT COUNT(*) AS n FROM subscriptions");
                return rows.length === 1 && rows[0].n === 0;
            }, 5000), check("the settings file keeps no credentials or selection", () => {
                const settings = tools.readText(AppInfo.settingsFilePath);
                for (const key of ["token=", "password=", "pendingConnectSubscription=", "[Service%2FLastSelection]", "LastSelection"]) {
                    if (settings.indexOf(key) >= 0)
                        throw new Error("the settings file still holds " + key);
                }
                return true;
            }), check("the settings file is the owner's only", () => tools.fileMode(AppInfo.settingsFilePath) === 0o600), check("the data folder is the owner's only", () => tools.fileMode(dataDir) === 0o700), check("log.txt and the database are the owner's only", () => tools.fileMode(dataDir + "/log.txt") === 0o600 && tools.fileMode(dataDir + "/db/app.db") === 0o600)];
    }

    // The settings file while signed in: the token and password only in protected form.
    function checkProtectedSettings(account: var): var {
        return check("the settings file holds the credentials only protected", () => {
            const settings = tools.readText(AppInfo.settingsFilePath);
            const token = /^token="?(.*)$/m.exec(settings);
            const password = /^password="?(.*)$/m.exec(settings);
            if (!token || !token[1].startsWith("protected:v1:"))
                throw new Error("the token is not protected");
            if (password && !password[1].startsWith("protected:v1:"))
                throw new Error("the password is not protected");
            if (settings.indexOf(account.password) >= 0 || settings.indexOf(encodeURIComponent(account.password)) >= 0)
                throw new Error("the password is in the settings file");
            return true;
        });
    }

    // ---- accessibility figures -------------------------------------------------------------

    // What a mouse user can act on: buttons, mouse areas, tap handlers and editable text.
    function isMouseControl(item: var, disabledToo: bool): bool {
        if (item.enabled === false && !disabledToo)
            return false;
        if (item.clicked !== undefined && item.pressed !== undefined && item.checkable !== undefined)
            return true;
        if (item.acceptedButtons !== undefined && item.pressAndHoldInterval !== undefined)
            return item.acceptedButtons !== Qt.NoButton;
        if (item.cursorPosition !== undefined && item.readOnly === false)
            return true;
        const data = item.data || [];
        for (let i = 0; i < data.length; ++i) {
            if (data[i] && data[i].tapCount !== undefined && data[i].gesturePolicy !== undefined && data[i].enabled)
                return true;
        }
        return false;
    }

    // The mouse controls under root that show, the outermost of two that cover the same place,
    // leaving out what catches clicks over the whole window and the closed side menu. With a
    // layer, the disabled ones too, leaving out those in the layer: what lies behind it.
    function mouseControls(root: var, layer: var): var {
        const found = [];
        const box = item => {
            const at = item.mapToGlobal(0, 0);
            return {
                x: Math.round(at.x),
                y: Math.round(at.y),
                w: Math.round(item.width),
                h: Math.round(item.height)
            };
        };
        const visit = (item, outer) => {
            if (!item || !item.visible || item.opacity === 0)
                return;
            if (item !== root && item.objectName === "menuOverlay" && !menuShows())
                return;
            if (item === layer)
                return;
            let inner = outer;
            if (isMouseControl(item, !!layer) && item.width > 0 && item.height > 0 && item.width * item.height < 0.9 * window.width * window.height) {
                const b = box(item);
                const same = outer && Math.abs(outer.box.x - b.x) <= 2 && Math.abs(outer.box.y - b.y) <= 2 && Math.abs(outer.box.w - b.w) <= 2 && Math.abs(outer.box.h - b.h) <= 2;
                if (!same) {
                    inner = {
                        item: item,
                        box: b
                    };
                    found.push(inner);
                }
            }
            const children = item.children || [];
            for (let i = 0; i < children.length; ++i)
                visit(children[i], inner);
        };
        visit(root, null);
        return found;
    }

    // One stop of the figures: lists the mouse controls for tests/host/atspi-figures, which
    // reads the accessibility tree and presses Tab; notes every control the focus reaches and
    // whether it shows there, until the script writes "done <stop> <Tabs pressed>" into the sync
    // file and the window has taken that many Tab presses.
    function figureStop(stop: string, rootOf: var, modal: bool): var {
        const state = {
            controls: [],
            reached: {},
            shown: {},
            listening: false,
            tabsBefore: 0,
            tabs: -1,
            notes: 0
        };
        // Whether the focus shows is read once the focused item's bindings have followed.
        const note = () => Qt.callLater(() => {
                ++state.notes;
                const focused = focusedItem();
                for (let i = 0; i < state.controls.length; ++i) {
                    const control = state.controls[i].item;
                    if (focused && (focused === control || isWithin(focused, control) || isWithin(control, focused))) {
                        state.reached[i] = true;
                        if (marksFocus(focused) || marksFocus(control))
                            state.shown[i] = true;
                    }
                }
            });
        const nameOf = item => item.objectName !== "" || !item.parent ? describe(item) : describe(item.parent) + "/" + String(item).split("(")[0];
        const sync = () => tools.readText(tools.env("APPCLIENT_FIGURES_SYNC")).trim();
        let notesBefore = 0;
        return [controlsAtRest(stop, rootOf), run("list the controls of " + stop, () => {
                const root = rootOf();
                const at = root.mapToGlobal(0, 0);
                state.controls = mouseControls(root);
                const place = c => ({
                            name: nameOf(c.item),
                            x: c.box.x,
                            y: c.box.y,
                            w: c.box.w,
                            h: c.box.h
                        });
                const list = state.controls.map(place);
                // The controls behind a modal layer, in the window, for the tree to be asked
                // whether it still offers them to the keyboard.
                const behind = modal ? mouseControls(window.contentItem, root).map(place) : [];
                state.tabsBefore = tools.keyPresses(Qt.Key_Tab);
                window.activeFocusItemChanged.connect(note);
                note(); // where the focus starts counts as reached
                memo.figuresRead = memo.figuresRead || {};
                memo.figuresRead[stop] = true;
                console.log("[Figures] ready " + stop + " " + JSON.stringify({
                    x: at.x,
                    y: at.y,
                    w: root.width,
                    h: root.height,
                    modal: !!modal,
                    controls: list,
                    behind: behind
                }));
            }), waitUntil("the figures of " + stop + " are read", () => {
                const done = sync().match(/^done (.*) (\d+)$/);
                if (done && done[1] === stop)
                    state.tabs = Number(done[2]);
                return state.tabs >= 0;
            }, 120000),
            // Key presses the window has not yet taken move the focus still.
            waitUntil("the window has taken the Tab presses of " + stop, () => tools.keyPresses(Qt.Key_Tab) - state.tabsBefore >= state.tabs, 120000), run("note the focus where it rests", () => {
                notesBefore = state.notes;
                note();
            }), waitUntil("the focus where it rests is noted", () => state.notes > notesBefore), run("report the focus on " + stop, () => {
                window.activeFocusItemChanged.disconnect(note);
                console.log("[Figures] focus " + stop + " " + JSON.stringify({
                    controls: state.controls.length,
                    reached: Object.keys(state.reached).length,
                    shown: Object.keys(state.shown).length,
                    unreached: state.controls.filter((c, i) => !state.reached[i]).map(c => nameOf(c.item))
                }));
            })];
    }

    // The stops' route: signed out, the sign-in and its pop-up, the pages and the layers over
    // them, in the look APPCLIENT_FIGURES_LOOK names ("dark zh": dark and Chinese). A stop the
    // client does not lead to is reported as not reached and the route goes on.
    function figureSteps(): var {
        const page = () => window.contentItem;
        const look = tools.env("APPCLIENT_FIGURES_LOOK").split(" ");
        const dark = look.indexOf("dark") >= 0;
        const language = look.indexOf("zh") >= 0 ? "zh" : "en";
        return [run("take the look", () => {
                Theme.darkMode = dark;
                Translations.setLanguagePreference(language);
            }), waitUntil("the window has the look", () => Theme.darkMode === dark && Translations.currentLanguage === language), ...skippable(["signed-out page", "sign-in"], [...openMenuSection("connectButton", "connect", true), waitUntil("the signed-out page offers to sign in", () => find("emptyNodeSelectorButton")), ...figureStop("signed-out page", page), click("emptyNodeSelectorButton"), waitUntil("the sign-in view shows", () => find("loginView")), ...figureStop("sign-in", page)]), ...fillSignIn(firstAccount), click("loginButton", "loginView"), waitUntil("signed in as " + firstAccount.email, () => auth.isLoggedIn && auth.userEmail === firstAccount.email) // qmllint disable unqualified
            , waitUntil("the connection page shows", () => find("headerTitle_connect") && !find("loginView")), ...skippable(["start-up pop-up"], [waitUntil("the pop-up announcement shows", () => find("announcementTitleText")), ...figureStop("start-up pop-up", layerNamed("announcementTitleText"), true), click("announcementCloseX"), waitUntil("the pop-up closed", () => !find("announcementTitleText"))]), ...subscriptionsListed(firstAccount), ...figureStop("connection", page), ...skippable([], figureConnect()), ...skippable(["node picker"], [...firstCardInView(), click("nodeSelectorButton", "subscriptionCardsList"), waitUntil("the picker shows", () => {
                    const p = find("nodePickerPage");
                    return p && p.opacity === 1;
                }), ...figureStop("node picker", () => need("nodePickerPage"), true), click("nodePickerBackButton"), waitUntil("the picker closed", () => !find("nodePickerPage"))]), ...skippable(["store", "checkout sheet", "payment overlay"], figureStore()), ...skippable(["reward page", "redeem sheet"], [...openMenuSection("rewardButton", "rewards", true), ...figureStop("reward page", page), waitUntil("the reward page offers its plan", () => {
                    const b = find("redeemButton");
                    return b && b.enabled;
                }, 30000), click("redeemButton"), waitUntil("the redeem sheet shows", () => find("drawerTitle")), ...figureStop("redeem sheet", layerNamed("drawerTitle"), true), ...closeByEscape("drawerTitle")]), ...skippable(["support tickets", "new ticket", "ticket conversation"], figureTickets()), ...skippable(["announcements", "announcement"], [...openMenuSection("announcementButton", "announcement", true), waitUntil("the announcements are listed", () => find("announcementRow1")), ...figureStop("announcements", page), click("announcementRow1"), waitUntil("the announcement opens", () => find("announcementTitleText")), atRest("the announcement", () => layerOf(need("announcementTitleText"))), ...figureStop("announcement", layerNamed("announcementTitleText"), true), click("announcementCloseX"), waitUntil("the announcement closed", () => !find("announcementTitleText"))]), ...skippable(["menu", "About"], [openMenu(), ...figureStop("menu", () => need("menuOverlay"), true), click("versionTap", "menuPage"), waitUntil("the about dialog shows", () => find("versionText")), ...figureStop("About", layerNamed("versionText"), true), click("closeXButton"), waitUntil("the about dialog closed", () => !find("versionText")), click("closeButton", "menuPage"), waitUntil("the menu slid away", () => menuHidden())]), ...skippable(["language"], [...openMenuSection("languageButton", "language", true), ...figureStop("language", page)]), run("end the figures", () => console.log("[Figures] end"))];
    }

    // Connects and disconnects the first card, the connect's announcements recorded.
    function figureConnect(): var {
        return [...firstCardInView(), ...listen("connect", [click("powerButton", "subscriptionCardsList"), waitUntil("connected", () => service.isConnected, 30000) // qmllint disable unqualified
                , waitUntil("the card says connected", () => need("statusText", firstCard()).text === Translations.t("connected_status"))]), click("powerButton", "subscriptionCardsList"), waitUntil("disconnected", () => !service.isConnected) // qmllint disable unqualified
            , waitUntil("the card offers to connect again", () => need("statusText", firstCard()).text === Translations.t("tap_connect"))];
    }

    // The Tab presses of a stop may have scrolled the cards: the first one is brought back into
    // view before its controls are clicked.
    function firstCardInView(): var {
        return [run("show the first card", () => need("subscriptionCardsList").positionViewAtBeginning()), atRest("the first card", () => firstCard())];
    }

    // The store, its checkout sheet with a refused coupon, and a card payment with its overlay.
    function figureStore(): var {
        const overlaySays = key => () => {
                const t = find("paymentOverlayTitle");
                return t && t.text === Translations.t(key);
            };
        return [...openMenuSection("storeButton", "store", true), waitUntil("the store lists its plans", () => find("planRow0")), ...figureStop("store", () => window.contentItem), click("planRow0"), waitUntil("the checkout drawer shows", () => find("drawerTitle") && find("paymentButton0")), ...figureStop("checkout sheet", layerNamed("drawerTitle"), true), click("paymentButton0"), waitUntil("the total is priced", () => {
                const t = find("totalAmount");
                return t && /\d/.test(t.text);
            }), ...typeInto("couponField", "NOSUCHCODE"), ...listen("refused coupon", [click("applyCouponButton"), waitUntil("the coupon is refused", () => find("drawerError"))]), run("note the checkout pages seen so far", () => {
                memo.urlsBefore = tools.caughtUrls().length;
            }), ...listen("payment", [click("submitButton"), waitUntil("the payment overlay waits", overlaySays("payment_processing_title"), 30000), waitUntil("the checkout page was handed to the browser", () => newCheckoutUrl() !== "", 30000), ...figureStop("payment overlay", layerNamed("paymentOverlayTitle"), true), act("pay on the checkout page", () => {
                    tools.get(newCheckoutUrl().replace("/demo/pay?", "/demo/pay/confirm?"), "", () => {});
                    return true;
                }), waitUntil("the payment overlay says paid", overlaySays("payment_success_title"), 30000)]), click("paymentOkButton"), waitUntil("the overlay closed", () => !find("paymentOverlayTitle")), ...closeByEscape("drawerTitle")];
    }

    // The ticket list, the new-ticket form and the earlier ticket's conversation.
    function figureTickets(): var {
        return [...openMenuSection("ticketButton", "tickets", true), waitUntil("the earlier ticket is listed", () => find("ticketRow0")), ...figureStop("support tickets", () => window.contentItem), click("createTicketButton"), waitUntil("the new ticket form shows", () => find("subjectInput")), ...figureStop("new ticket", layerNamed("subjectInput"), true), ...closeByEscape("subjectInput"), click("ticketRow0"), waitUntil("the conversation shows", () => find("followsList")), atRest("the conversation", () => layerOf(need("followsList"))), ...figureStop("ticket conversation", layerNamed("followsList"), true), click("drawerBackButton"), waitUntil("the conversation closed", () => !find("followsList"))];
    }

    // Presses Escape until the layer that shows the item named name has closed.
    function closeByEscape(name: string): var {
        let pressed = 0;
        return [act("close the layer of " + name + " by Escape", () => {
                if (!find(name))
                    return true;
                if (Date.now() - pressed > 1500) {
                    pressed = Date.now();
                    events.keyClick(Qt.Key_Escape, Qt.NoModifier, -1);
                }
                return false;
            })];
    }

    // The layer of the item named name, as figureStop() asks for it.
    function layerNamed(name: string): var {
        return () => layerOf(need(name));
    }

    // The layer an item shows in: its popup, or the item over the whole window that holds it.
    function layerOf(item: var): var {
        const popup = popupOf(item);
        if (popup)
            return popup;
        for (let node = item; node && node !== window.contentItem; node = node.parent) {
            if (node.width >= window.width && node.height >= window.height)
                return node;
        }
        throw new Error(describe(item) + " is in no layer");
    }

    // Marks a part of the figures' route whose failure leaves the stops named in stops (those not
    // read yet) as not reached; the route then goes back to the pages.
    function skippable(stops: var, list: var): var {
        const part = {
            back: backToPages,
            skipped: why => {
                for (const stop of stops) {
                    if (!memo.figuresRead || !memo.figuresRead[stop])
                        console.log("[Figures] unreached " + stop + " " + JSON.stringify({
                            why: why
                        }));
                }
            }
        };
        for (const a of list)
            a.skip = part;
        return list;
    }

    // Closes what is open over the pages: Escape until no popup, picker or payment overlay
    // shows, then the menu's cross.
    function backToPages(): var {
        let pressed = 0;
        let presses = 0;
        const open = () => popupsShown().length > 0 || find("nodePickerPage") || find("paymentOverlayLayer");
        return [act("close what is open by Escape", () => {
                if (!open() || presses >= 5)
                    return true;
                if (Date.now() - pressed > 1500) {
                    pressed = Date.now();
                    ++presses;
                    events.keyClick(Qt.Key_Escape, Qt.NoModifier, -1);
                }
                return false;
            }), act("close the menu", () => {
                const close = menuShows() ? find("closeButton", find("menuPage")) : null;
                if (close)
                    events.mouseClick(close, close.width / 2, close.height / 2, Qt.LeftButton, Qt.NoModifier, -1);
                return true;
            }), waitUntil("the menu slid away", () => menuHidden())];
    }

    // Has tests/host/atspi-figures record the screen reader's announcements while body runs and
    // for two seconds after.
    function listen(name: string, body: var): var {
        const sync = () => tools.readText(tools.env("APPCLIENT_FIGURES_SYNC")).trim();
        return [run("listen to " + name, () => console.log("[Figures] listen " + name)), waitUntil("the announcements of " + name + " are listened to", () => sync() === "listening " + name, 60000), ...body, waitUntil("what " + name + " changed has been said", () => announcersSettled()), run("heard " + name, () => console.log("[Figures] heard " + name)), waitUntil("the announcements of " + name + " are recorded", () => sync() === "heard " + name, 60000)];
    }

    // Every Announcer of the window has said the status it shows (its settling pass has run).
    function announcersSettled(): bool {
        const visit = item => {
            if (!item)
                return true;
            if (item.settled !== undefined && item.language !== undefined && item.text !== undefined && item.say !== undefined && item.text !== item.settled)
                return false;
            const children = item.children || [];
            for (let i = 0; i < children.length; ++i) {
                if (!visit(children[i]))
                    return false;
            }
            return true;
        };
        return visit(window.contentItem);
    }

    // ---- store, tickets, announcements ----------------------------------------------------

    // Buys Standard's month by card; pictures only on the first account's road.
    function storeSteps(pictures: bool): var {
        const picture = name => pictures ? shot(name) : [];
        return [...openMenuSection("storeButton", "store"), waitUntil("the store lists its plans", () => find("planRow0")), check("the three plans show four periods each", () => find("planRow11") && !find("planRow12")), check("the first row is Standard's month at 5.99", () => texts(need("planRow0")).join(" ").indexOf("5.99") >= 0), ...picture("store"), doubleClick("planRow0"), waitUntil("the checkout drawer shows", () => find("drawerTitle") && find("paymentButton0")), ...onlyThat("opened the checkout sheet", () => find("drawerTitle"), 1), doubleClick("paymentButton0"), waitUntil("the total is priced", () => {
                const t = find("totalAmount");
                return t && /\d/.test(t.text);
            }), ...onlyThat("chose the payment method", () => find("drawerTitle") && need("paymentButton0").selected, 1), ...picture("checkout-drawer"), act("count the links handed on so far", () => {
                memo.caughtBefore = tools.caughtUrls().length;
                return true;
            }), click("submitButton"), waitUntil("the checkout page was handed to the browser", () => {
                const urls = tools.caughtUrls();
                return urls.length > memo.caughtBefore && urls[urls.length - 1].indexOf("/demo/pay?order_no=") > 0;
            }, 30000), waitUntil("the payment overlay waits", () => {
                const t = find("paymentOverlayTitle");
                return t && t.text === Translations.t("payment_processing_title");
            }), ...picture("payment-waiting"), act("pay on the checkout page", () => {
                const urls = tools.caughtUrls();
                const url = urls[urls.length - 1];
                tools.get(url.replace("/demo/pay?", "/demo/pay/confirm?"), "", (status, body) => {
                    memo.paidStatus = status;
                });
                return true;
            }), waitUntil("the payment overlay says paid", () => {
                const t = find("paymentOverlayTitle");
                return t && t.text === Translations.t("payment_success_title");
            }, 30000), ...picture("payment-paid"), click("paymentOkButton"), waitUntil("the overlay closed", () => !find("paymentOverlayTitle"))];
    }

    // Card payment with the links going to the desktop: the checkout page reaches the host's
    // opener, or, where there is none, the overlay shows it to copy; the status checks go on.
    function checkoutLinkSteps(): var {
        const checkout = "/demo/pay?order_no=";
        const list = [...openMenuSection("storeButton", "store"), click("planRow0"), waitUntil("the checkout drawer shows", () => find("drawerTitle") && find("paymentButton0")), click("paymentButton0"), waitUntil("the total is priced", () => {
                const t = find("totalAmount");
                return t && /\d/.test(t.text);
            }), click("submitButton"), waitUntil("the payment overlay waits", () => {
                const t = find("paymentOverlayTitle");
                return t && t.text === Translations.t("payment_processing_title");
            }, 30000), check("no link was caught inside the client", () => tools.caughtUrls().length === 0)];
        if (openerRecord !== "") {
            list.push(waitUntil("the host's opener received the checkout page", () => tools.readText(openerRecord).indexOf(checkout) > 0, 30000), run("print", () => report("the host's opener received " + tools.readText(openerRecord).trim())));
        }
        if (openerRecord !== "" && !openerFails) {
            list.push(check("the overlay shows no link to copy", () => !find("linkFallback")));
        } else {
            list.push(waitUntil("the overlay shows the checkout page to copy", () => {
                const url = find("linkFallbackUrl");
                return url && url.text.indexOf(checkout) > 0 && find("linkFallbackMessage");
            }, 30000), run("print", () => report("the overlay shows " + need("linkFallbackUrl").text)), ...shot("checkout-link-to-copy"), pause(500) // a person reads the link before the button
            , click("linkFallbackCopy"), waitUntil("the button says copied", () => need("linkFallbackCopy").text === Translations.t("link_copied")));
        }
        list.push(pause(3000), check("the overlay still waits for the payment", () => {
            const t = find("paymentOverlayTitle");
            return t && t.text === Translations.t("payment_processing_title");
        }));
        return list;
    }

    // A ticket whose title and text hold emoji and right-to-left script, pictured in the list
    // and in its conversation (into APPCLIENT_ROAD_SCREENSHOTS).
    function ticketPictureSteps(): var {
        const title = "Café ☕ 🎉 🚀 مرحبا بالعالم";
        const body = "Emoji 😀 👍 🚀 ❤️ in a line with Arabic: شكراً لكم على المساعدة, and Hebrew: שלום עולם.";
        const picture = name => run("picture " + name, () => {
                if (!tools.saveScreenshot(screenshotDir, name))
                    throw new Error("the picture " + name + " was not saved");
            });
        return [check("a folder for the pictures is named", () => screenshotDir !== ""), ...openMenuSection("ticketButton", "tickets"), waitUntil("the earlier ticket is listed", () => find("ticketRow0")), click("createTicketButton"),
            // Typed keys carry no emoji: the texts are put into the fields.
            waitUntil("the new ticket form shows", () => find("subjectInput") && find("contentInput")), run("write the ticket", () => {
                need("subjectInput").text = title;
                need("contentInput").text = body;
            }), click("okButton"), waitUntil("the new ticket is listed", () => {
                const row = find("ticketRow0");
                return row && texts(row).indexOf(title) >= 0;
            }, 30000), pause(500), picture("ticket-emoji-rtl-list"), click("ticketRow0"), waitUntil("the conversation shows the text", () => {
                const list = find("followsList");
                return list && texts(list).some(t => t.indexOf("שלום") >= 0);
            }, 30000), pause(500), picture("ticket-emoji-rtl-conversation")];
    }

    // The sender label over the conversation's message that contains text.
    function senderOf(text: string): string {
        for (const label of findAll(need("followsList"), "nameLabel")) {
            if (texts(label.parent).some(t => t.indexOf(text) >= 0))
                return label.text;
        }
        return "";
    }

    function ticketSteps(): var {
        const title = "Road check " + Date.now();
        return [...openMenuSection("ticketButton", "tickets"), waitUntil("the earlier ticket is listed", () => find("ticketRow0")), doubleClick("createTicketButton"), waitUntil("the new ticket form shows", () => find("subjectInput")), ...onlyThat("opened the new ticket form", () => find("subjectInput"), 1), ...typeInto("subjectInput", title), ...typeInto("contentInput", "The road check writes this."), ...shot("new-ticket"), click("okButton"), waitUntil("the new ticket is listed", () => {
                const row = find("ticketRow0");
                return row && texts(row).indexOf(title) >= 0;
            }, 30000), doubleClick("ticketRow0"), waitUntil("the conversation shows the staff reply", () => {
                const list = find("followsList");
                return list && texts(list).some(t => t.indexOf("Mia from support") >= 0);
            }, 30000), ...onlyThat("opened the conversation", () => find("followsList"), 1), check("the staff's answer is marked as theirs", () => senderOf("Mia from support") === Translations.t("admin")), ...shot("ticket-conversation"), ...typeInto("replyInput", "Thanks, that helped."), click("replyButton"), waitUntil("the reply shows", () => {
                const list = find("followsList");
                return list && texts(list).some(t => t === "Thanks, that helped.");
            }, 30000), check("the reply is marked as the user's", () => senderOf("Thanks, that helped.") === Translations.t("you")), click("drawerBackButton"), waitUntil("the conversation closed", () => !find("followsList"))];
    }

    function announcementSteps(): var {
        return [...openMenuSection("announcementButton", "announcement"), waitUntil("three announcements are listed", () => find("announcementRow2") && !find("announcementRow3")), ...shot("announcements"), doubleClick("announcementRow1"), waitUntil("the announcement opens", () => {
                const t = find("announcementTitleText");
                return t && t.text === "New servers in Seoul and Paris";
            }), ...onlyThat("opened the announcement", () => find("announcementTitleText"), 1), ...shot("announcement-open"), click("announcementCloseX"), waitUntil("the announcement closed", () => !find("announcementTitleText"))];
    }

    // The second account's tickets and store: nothing of the first account's shows.
    function secondAccountSeesNothing(): var {
        return [...openMenuSection("ticketButton", "tickets"), waitUntil("no ticket is listed", () => find("noTicketsText") && !find("ticketRow0")), check("the handler holds no ticket", () => ticket.ticketCount === 0) // qmllint disable unqualified
            , ...openMenuSection("storeButton", "store"), waitUntil("the store lists its plans", () => find("planRow0")), check("no order or payment of the first account shows", () => !find("paymentOverlayTitle") && !find("paymentOrderNumber") && !find("drawerTitle")), ...openMenuSection("connectButton", "connect")];
    }

    // The large subscription: the window keeps painting while it is fetched, stored and listed.
    function largeSteps(): var {
        return [...fillSignIn(largeAccount), run("start timing frames", () => tools.startFrameWatch()), click("loginButton", "loginView"), waitUntil("signed in", () => auth.isLoggedIn) // qmllint disable unqualified
            , ...subscriptionsListed(largeAccount).slice(0, 1), waitUntil("the database holds the 20,000 servers", () => {
                const rows = tools.sqlRows(dataDir + "/db/app.db", "SELECT json_array_length(content, '$.outbounds') AS n FROM subscriptions");
                return rows.length === 1 && rows[0].n >= 20000;
            }, 60000), pause(500), run("report frames", () => {
                const frames = tools.stopFrameWatch();
                report("20,000 servers: longest frame gap " + frames.maxGapMs.toFixed(1) + " ms, at most " + frames.maxBusyMs.toFixed(1) + " ms of a gap run by the window's threads, over " + frames.frames + " frames while fetched, stored and listed");
                if (frames.maxBusyMs > frameGapLimitMs)
                    throw new Error("the window's threads ran " + frames.maxBusyMs.toFixed(1) + " ms between two frames (limit " + frameGapLimitMs + " ms)");
            }), click("nodeSelectorButton", "subscriptionCardsList"), waitUntil("the picker shows the 20 countries", () => {
                const p = find("nodePickerPage");
                return p && p.opacity === 1 && need("nodePickerList").count === 20;
            }), ...shot("node-picker-20000"), click("nodePickerBackButton"), waitUntil("the picker closed", () => !find("nodePickerPage")), ...signOut()];
    }
}
