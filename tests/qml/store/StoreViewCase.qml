import QtQuick
import QtTest
import appclient

// The store and rewards inside the main view, reached with clicks on the side menu as a person
// would.
StorePageCase {
    id: viewCase

    Component {
        id: viewComponent
        MainView {
            width: viewCase.width
            height: viewCase.height
        }
    }

    function createView() {
        // The connection page loads the account's subscriptions when it shows.
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        const view = createTemporaryObject(viewComponent, viewCase, {
            auth: auth,
            service: service,
            subscription: subscription,
            subscribeHandler: subscribeHandler,
            store: store,
            ticket: ticket,
            announcement: announcement,
            versionChecker: versionChecker,
            trayHandler: trayHandler
        });
        verify(view);
        return view;
    }

    // A page or the menu, made the first time it shows: waits until its slot has made it.
    function made(view, name) {
        tryVerify(() => {
            const found = findChild(view, name);
            return found !== null && found.parent.status === Loader.Ready;
        }, 20000, name + " was made");
        return findChild(view, name);
    }

    // Opens the side menu with its button once no page's first load covers the window, and
    // waits until it has slid in.
    function openMenu(view) {
        made(view, "menuPage");
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay"]) {
            const overlay = findChild(view, name);
            if (overlay)
                tryCompare(overlay, "active", false, 20000, name);
        }
        const menu = child(view, "menuOverlay");
        tryCompare(menu, "x", -menu.width);
        waitForClickGuards();
        mouseClick(child(view, "menuButton"));
        verify(view.showingMenu);
        tryCompare(menu, "x", 0);
        waitForClickGuards();
    }

    // Clicks a row of the side menu and waits for the page it shows.
    function visit(view, buttonName, pageName) {
        openMenu(view);
        mouseClick(child(view, buttonName));
        const page = made(view, pageName);
        tryVerify(() => page.active, 20000, pageName + " is shown");
        waitForClickGuards();
        return page;
    }

    // The catalogue's rows are made a few frames after the page.
    function shownRow(page, index) {
        tryVerify(() => findChild(page, "planRow" + index) !== null, 20000, "row " + index + " is shown");
        return planRow(page, index);
    }

    function typeInto(view, name, text) {
        const field = child(view, name);
        field.forceActiveFocus();
        field.selectAll();
        for (const ch of text)
            keyClick(ch);
        compare(field.text, text);
    }

    // Signs out with the menu's button and in again on the login view that follows.
    function signOutAndIn(view, email, token) {
        openMenu(view);
        mouseClick(child(view, "logoutButton"));
        verify(!auth.isLoggedIn);
        const login = made(view, "loginView");
        tryVerify(() => login.visible);
        waitForClickGuards();
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: token
            }
        });
        typeInto(login, "emailField", email);
        typeInto(login, "passwordField", "secret-1");
        mouseClick(child(login, "loginButton"));
        tryVerify(() => auth.isLoggedIn, 20000);
        compare(auth.userEmail, email);
    }
}
