import QtQuick
import QtTest
import appclient

// The page host takes the handlers as typed properties: what the shell hands it arrives as the
// real objects, and calls through them reach the fake backend.
TestCase {
    id: testCase
    name: "MainView"
    when: windowShown

    Component {
        id: viewComponent
        MainView {}
    }

    function createView() {
        return createTemporaryObject(viewComponent, testCase, {
            auth: auth, service: service, subscription: subscription,
            subscribeHandler: subscribeHandler, store: store, ticket: ticket,
            announcement: announcement, versionChecker: versionChecker, trayHandler: trayHandler
        })
    }

    function test_receivesTheHandlers_data() {
        return ["auth", "service", "subscription", "subscribeHandler", "store", "ticket",
                "announcement", "versionChecker", "trayHandler"].map(name => ({ tag: name }))
    }

    function test_receivesTheHandlers(data) {
        const view = createView()
        verify(view, "MainView was created with every handler")
        verify(view[data.tag] !== null, data.tag + " arrived typed")
        compare(view[data.tag], testCase.contextObject(data.tag))
    }

    function test_signInThroughTheView() {
        const view = createView()
        verify(!view.auth.isLoggedIn)
        verify(testBackend.signIn("page@example.com", "page-token"))
        verify(view.auth.isLoggedIn)
        compare(testBackend.requestCount("POST", "/v1/auth/login"), 1)
    }

    function contextObject(name) {
        return { auth: auth, service: service, subscription: subscription,
                 subscribeHandler: subscribeHandler, store: store, ticket: ticket,
                 announcement: announcement, versionChecker: versionChecker,
                 trayHandler: trayHandler }[name]
    }
}
