// The announcement handler against the fake backend: the lists it fetches for each account, the
// bodies it keeps and the bounds of both.
#include "announcementTestSupport.h"

#include <QMutex>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace AnnouncementTest;

// Each test scripts the fake backend's reply for the list path, drives the handler through a
// fetch, a sign-in or a sign-out, and then compares its lists, signals and the requests the
// backend recorded. The page list and the pop-up list come from the same path and differ by their
// query, so one scripted reply often serves both. The page list is fetched on request, while the
// pop-ups are also fetched by themselves once a sign-in or a restored session has been announced.
// Tests that count requests or signals therefore depend on when the event loop runs and on what
// earlier steps left recorded.
class TestAnnouncementHandler : public AnnouncementHandlerTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    // Qt Test runs this before each test function and again before each data row, so a row starts
    // signed in whatever the row before it did.
    void init() { startSignedIn(); }
    void cleanupTestCase() { endBackend(); }

    void pageListIsFilteredAndPinnedFirst();
    void popupListIsFiltered();
    void ensureFetchesOncePerUser();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there, so both names must change together.
    void failures_data();
    void failures();
    void emptyArrayIsAnEmptyList();
    void fetchWhileBusyIsRefused();
    void popupsFetchedAfterSignIn();
    void popupFetchFailureIsSilent();
    void popupReplyAfterSignOutIsDropped();
    void resetSignals();
    void pageReplyAfterAccountChangeIsDropped();
    void bodyNamesNoImageToFetch_data();
    void bodyNamesNoImageToFetch();
    void keptMarkupReadsTheSame();
    void eachBodyIsFilteredOnce();
    void bodyOverItsBoundIsTold_data();
    void bodyOverItsBoundIsTold();
    void listOverItsBoundIsTold();
    void largeAnnouncementLosesOnlyItself_data();
    void largeAnnouncementLosesOnlyItself();
    void listTooLargeIsToldAsItArrives_data();
    void listTooLargeIsToldAsItArrives();
    void listIsReadBesideTheWindow_data();
    void listIsReadBesideTheWindow();
};

// Checks order and filtering through the ids, then the query, then one entry's fields, and last a
// list long enough to show whether the sort is stable.
void TestAnnouncementHandler::pageListIsFilteredAndPinnedFirst()
{
    backend->on("GET", kListPath, mixedList());
    QSignalSpy changed(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QVERIFY(!handler()->hasFetchedPageAnnouncements());
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(changed.count(), 1);
    // The second argument of ids() picks the list: false for the page, true for the pop-ups.
    // Pinned 2 and 4 come first, then 1, 3 and 6, each group in the order the backend sent it.
    QCOMPARE(ids(handler(), false), (QList<int>{ 2, 4, 1, 3, 6 }));
    QVERIFY(handler()->hasFetchedPageAnnouncements());
    QVERIFY(!handler()->isLoading());

    const auto sent = backend->lastRequest();
    QCOMPARE(sent.header("Authorization"), kAliceToken.toUtf8());
    QCOMPARE(sent.query.queryItemValue(u"page"_s), u"1"_s);
    QCOMPARE(sent.query.queryItemValue(u"size"_s), u"50"_s);
    // The page request carries no popup parameter at all, which is what tells it from the pop-up
    // request in popupListIsFiltered().
    QVERIFY(!sent.query.hasQueryItem(u"popup"_s));

    const QVariantMap first = handler()->getPageAnnouncement(0);
    QCOMPARE(first.value(u"id"_s).toInt(), 2);
    QCOMPARE(first.value(u"title"_s).toString(), u"Title 2"_s);
    QCOMPARE(first.value(u"content"_s).toString(), u"<p>Body 2</p>"_s);
    QCOMPARE(bodyOf(first)->content(), u"<p>Body 2</p>"_s);
    QVERIFY(bodyOf(first)->isSettled());
    QCOMPARE(first.value(u"show"_s).toBool(), true);
    QCOMPARE(first.value(u"pinned"_s).toBool(), true);
    QCOMPARE(first.value(u"popup"_s).toBool(), false);
    QCOMPARE(first.value(u"created_at"_s).toDouble(), 1700000002.0);
    QCOMPARE(first.value(u"updated_at"_s).toDouble(), 1700000900.0);
    // Eight keys are read by name in this test, and the exact size accounts for one more, so
    // adding or dropping a key in the map fails here.
    QCOMPARE(first.size(), 9);
    QVERIFY(handler()->getPageAnnouncement(-1).isEmpty());
    // Five entries are listed, so the valid indexes are 0 to 4 and 5 is the first one past the
    // end. An index out of range gives an empty map.
    QVERIFY(handler()->getPageAnnouncement(5).isEmpty());
    QCOMPARE(handler()->popupAnnouncementCount(), 0);

    // A longer list keeps the server's order on both sides of the pinned boundary.
    QJsonArray many;
    // The expected order is built beside the input: the pinned ids as they were sent, followed by
    // the others as they were sent.
    QList<int> pinnedIds;
    QList<int> otherIds;
    for (int id = 1; id <= 60; ++id) {
        // Scatters the pinned ones through the list: id 3 gives 21 % 5 = 1 and id 5 gives 35 % 5 =
        // 0, both pinned, while id 4 gives 28 % 5 = 3 and is not. Two of every five ids are
        // pinned, 24 of the 60, so a sort that reorders equal entries would show.
        const bool pinned = (id * 7) % 5 < 2;
        many.append(announcement(id, true, pinned, false));
        (pinned ? pinnedIds : otherIds).append(id);
    }
    backend->on("GET", kListPath, announcements(many));
    QVERIFY(handler()->fetchPageAnnouncements());
    // All 60 are expected although the request asks for a size of 50: the handler keeps what the
    // backend sends and does not trim it to the size asked for.
    QCOMPARE(ids(handler(), false), pinnedIds + otherIds);
}

// Each entry sent tests one rule: 2 is shown but no pop-up, 5 is a pop-up but not shown, and 4 is
// pinned yet stays behind 6, because pinning does not reorder the pop-ups.
void TestAnnouncementHandler::popupListIsFiltered()
{
    // Only shown popups enter, in the server's order, even if the server sends others.
    backend->on(
            "GET", kListPath,
            announcements({ announcement(6, true, false, true), announcement(2, true, true, false),
                            announcement(4, true, true, true),
                            announcement(5, false, false, true) }));
    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    QVERIFY(handler()->fetchPopupAnnouncements());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ids(handler(), true), (QList<int>{ 6, 4 }));
    const auto sent = backend->lastRequest();
    QCOMPARE(sent.query.queryItemValue(u"popup"_s), u"true"_s);
    QCOMPARE(sent.query.queryItemValue(u"size"_s), u"10"_s);
    // The two lists are filled separately: a pop-up fetch leaves the page list empty even though
    // the reply holds entries the page would show.
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QVERIFY(handler()->getPopupAnnouncement(2).isEmpty());
}

// The mark that the page list was fetched belongs to the signed-in user. A second call is answered
// from it without a request or a signal, and signing out clears it so that the next user gets a
// fetch of their own.
void TestAnnouncementHandler::ensureFetchesOncePerUser()
{
    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->ensurePageAnnouncements());
    QCOMPARE(backend->requests().size(), 1);

    QSignalSpy changed(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QVERIFY(handler()->ensurePageAnnouncements(3, 5)); // other arguments count as fetched too
    QCOMPARE(backend->requests().size(), 1);
    QCOMPARE(changed.count(), 0);

    signOut();
    QVERIFY(!handler()->hasFetchedPageAnnouncements());
    signInAndSettle(kBob, kBobToken);
    QVERIFY(handler()->ensurePageAnnouncements());
    // One request and not two: this relies on the sign-out and sign-in helpers leaving no earlier
    // requests in the record, so that only Bob's page fetch is counted.
    QCOMPARE(backend->requests().size(), 1);
    QCOMPARE(backend->lastRequest().header("Authorization"), kBobToken.toUtf8());
    QVERIFY(handler()->hasFetchedPageAnnouncements());
}

void TestAnnouncementHandler::failures_data()
{
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<QString>("error");
    // Re-logins with the saved password: the page list renews an expired login once.
    QTest::addColumn<int>("logins");

    // The backend's own message is passed on when there is one, as in the "maintenance" row. With
    // an empty message the general text stands in, so the user is never told an empty string.
    QTest::addRow("empty message")
            << FakeBackend::envelope(QString()) << u"Failed to fetch announcements"_s << 0;
    QTest::addRow("not JSON") << FakeBackend::Reply::text("<html>")
                              << u"Failed to fetch announcements"_s << 0;
    QTest::addRow("backend message")
            << FakeBackend::envelope(u"maintenance"_s) << u"maintenance"_s << 0;
    // The status decides the text here: the message "token invalid" in the same reply is not
    // shown. One login is expected although two fetches fail, since only the page fetch tries to
    // renew it.
    QTest::addRow("HTTP 401") << FakeBackend::envelope(u"token invalid"_s, {}, 401)
                              << u"Authentication expired, please log in again"_s << 1;
    QTest::addRow("server error") << FakeBackend::Reply::text("", 503)
                                  << u"Server error, please try again later"_s << 0;
    // A "success" without its "data" is malformed, not an empty list.
    QTest::addRow("success without data")
            << FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } })
            << u"Failed to fetch announcements"_s << 0;
    QTest::addRow("success with a string for data") << FakeBackend::Reply::json(
            QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, u"none"_s } })
                                                    << u"Failed to fetch announcements"_s << 0;
}

// Both lists are filled first, so that the failing replies have something to destroy: a failed
// fetch must report its error and leave the old entries in place without a change signal.
void TestAnnouncementHandler::failures()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);
    QFETCH(int, logins);

    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->fetchPageAnnouncements());
    QVERIFY(handler()->fetchPopupAnnouncements());

    backend->on("GET", kListPath, reply);
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QSignalSpy pageChanged(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QSignalSpy popupChanged(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    // The page fetch goes first and the pop-up fetch second, which is the order in which the two
    // recorded errors are read below. Unlike the fetch after a sign-in, a pop-up fetch asked for
    // directly does report its failure.
    QVERIFY(!handler()->fetchPageAnnouncements());
    QVERIFY(!handler()->fetchPopupAnnouncements());
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QCOMPARE(failed.at(1).at(0).toString(), error);
    QCOMPARE(pageChanged.count(), 0);
    QCOMPARE(popupChanged.count(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 5);
    QCOMPARE(handler()->popupAnnouncementCount(), 2);
    QVERIFY(!handler()->isLoading());
    QCOMPARE(StoreTest::loginCount(*backend), logins);

    signOut();
    QVERIFY(!handler()->fetchPageAnnouncements());
    QVERIFY(!handler()->ensurePageAnnouncements());
    // Reads the newest signal, so the check does not depend on how many of the two refused calls
    // reported. The errors recorded earlier carry other texts and cannot satisfy it.
    QCOMPARE(failed.last().at(0).toString(), u"Not logged in"_s);
}

// Here "data" is itself an empty array instead of an object holding the announcements, and it
// counts as a successful, empty list. The five entries fetched first prove that the reply replaces
// the list, since a count of zero would otherwise also fit a fetch that did nothing.
void TestAnnouncementHandler::emptyArrayIsAnEmptyList()
{
    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(handler()->pageAnnouncementCount(), 5);
    backend->on("GET", kListPath,
                FakeBackend::Reply::json(
                        QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, QJsonArray() } }));
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(failed.count(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QVERIFY(handler()->hasFetchedPageAnnouncements());
}

void TestAnnouncementHandler::fetchWhileBusyIsRefused()
{
    // Starts as true so that the check below fails if the nested call never ran, as well as when
    // it was accepted.
    bool nestedResult = true;
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    // The backend answers while the pop-up fetch is still waiting for its reply, so calling the
    // handler from inside the reply function is a way to start a second fetch during the first.
    backend->on("GET", kListPath, [this, &nestedResult](const FakeBackend::Request &) {
        nestedResult = handler()->fetchPageAnnouncements();
        return mixedList();
    });
    QVERIFY(handler()->fetchPopupAnnouncements());
    QVERIFY(!nestedResult);
    QCOMPARE(failed.count(), 0);
    // Only the outer request was sent: the nested fetch is turned away before it reaches the
    // backend, and without an error signal, since being busy is no failure to tell the user.
    QCOMPARE(backend->requests().size(), 1);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
}

void TestAnnouncementHandler::popupsFetchedAfterSignIn()
{
    signOut();
    backend->on("GET", kListPath, mixedList());
    backend->clearRequests();
    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    QSignalSpy loadingChanged(handler(), &AnnouncementHandler::isLoadingChanged);
    // Uses the plain signIn() and not signInAndSettle(), because the next check has to look before
    // the event loop gets to the queued fetch.
    QVERIFY(signIn(*backend, kBob, kBobToken));
    // Queued: nothing has been sent while the sign-in was still emitting.
    QCOMPARE(backend->requests("GET", kListPath).size(), 0);
    QVERIFY(changed.wait());
    QCOMPARE(ids(handler(), true), (QList<int>{ 4, 6 }));
    // The fetch after a sign-in works in the background and must not switch the loading state,
    // which would otherwise show as a change here.
    QCOMPARE(loadingChanged.count(), 0);

    const auto sent = backend->requests("GET", kListPath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).header("Authorization"), kBobToken.toUtf8());
    QCOMPARE(sent.at(0).query.queryItemValue(u"page"_s), u"1"_s);
    QCOMPARE(sent.at(0).query.queryItemValue(u"size"_s), u"10"_s);
    QCOMPARE(sent.at(0).query.queryItemValue(u"popup"_s), u"true"_s);

    // A restored session fetches the popups again.
    QSignalSpy restored(AuthHandler::getInstance(), &AuthHandler::sessionRestored);
    AuthHandler::getInstance()->initializeSession();
    QCOMPARE(restored.count(), 1);
    // The restore signal has already arrived when initializeSession() returns, but the fetch it
    // leads to is queued, so this polls. Counting by path keeps any other request of the restore
    // out of the number.
    QTRY_COMPARE(backend->requests("GET", kListPath).size(), 2);
    QTRY_COMPARE(ids(handler(), true), (QList<int>{ 4, 6 }));
}

void TestAnnouncementHandler::popupFetchFailureIsSilent()
{
    signOut();
    backend->on("GET", kListPath, FakeBackend::Reply::text("", 500));
    backend->clearRequests();
    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(signIn(*backend, kBob, kBobToken));
    // Two requests since the record was cleared: the sign-in's own and the list fetch that follows
    // it. Waiting for both makes sure that the failing fetch was really sent before the silence is
    // checked.
    QVERIFY(backend->waitForRequests(2));
    QTest::qWait(50); // the failure arrives meanwhile and is not told
    QCOMPARE(changed.count(), 0);
    QCOMPARE(failed.count(), 0);

    // A failed background fetch does not stop later ones: the next restored session fills the
    // list.
    backend->on("GET", kListPath, mixedList());
    AuthHandler::getInstance()->initializeSession();
    QTRY_COMPARE(handler()->popupAnnouncementCount(), 2);
}

void TestAnnouncementHandler::popupReplyAfterSignOutIsDropped()
{
    signOut();
    backend->on("GET", kListPath, mixedList().held());
    QVERIFY(signIn(*backend, kBob, kBobToken));
    // The request has to be with the backend before the sign-out. Without this wait the sign-out
    // could come before the queued fetch, and no late reply would be tested.
    QVERIFY(backend->waitForHeld(1));

    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    signOut();
    backend->releaseHeld();
    QTest::qWait(100); // the answer arrives meanwhile and is dropped
    QCOMPARE(changed.count(), 0);
    QCOMPARE(handler()->popupAnnouncementCount(), 0);

    // The same for a reply that arrives after another account signed in.
    backend->on("GET", kListPath, mixedList().held());
    QVERIFY(signIn(*backend, kBob, kBobToken));
    QVERIFY(backend->waitForHeld(1));
    // Scripts the reply for requests still to come; the reply already held for Bob stays as it
    // was. Alice gets 9, which is not among the held pop-ups 4 and 6, so the ids tell whose answer
    // was kept.
    backend->on("GET", kListPath, announcements({ announcement(9, true, false, true) }));
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    // Alice's list has to be in place before Bob's reply is released, so that the late reply would
    // overwrite it if it were accepted.
    QVERIFY(changed.wait());
    backend->releaseHeld();
    QTest::qWait(100); // the first account's answer arrives meanwhile and is dropped
    QCOMPARE(ids(handler(), true), QList<int>{ 9 });
}

void TestAnnouncementHandler::resetSignals()
{
    // A page fetch that found nothing visible still counts as fetched.
    backend->on("GET", kListPath, announcements({ announcement(5, false, true, true) }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QSignalSpy pageChanged(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QSignalSpy popupChanged(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    signOut();
    // The page list was empty before the sign-out and is empty after it, but its fetched mark goes
    // from set to cleared, and that alone is worth a signal. The pop-ups held nothing, so they
    // stay silent.
    QCOMPARE(pageChanged.count(), 1);
    QCOMPARE(popupChanged.count(), 0);

    // Popups held: both signals; nothing held: none.
    backend->on("GET", kListPath, mixedList());
    signInAndSettle(kAlice, kAliceToken);
    QCOMPARE(handler()->popupAnnouncementCount(), 2);
    QVERIFY(handler()->fetchPageAnnouncements());
    // Drops the signals of the sign-out above and of the two fetches since, so that the counts
    // below belong to the next sign-out alone.
    pageChanged.clear();
    popupChanged.clear();
    signOut();
    QCOMPARE(popupChanged.count(), 1);
    QCOMPARE(pageChanged.count(), 1);
    QCOMPARE(handler()->popupAnnouncementCount(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);

    QVERIFY(signIn(*backend, kBob, kBobToken)); // nothing held before this sign-in
    // Both counts are still those of the sign-out. They are read right after signIn(), before the
    // event loop runs the queued pop-up fetch, which would add a signal of its own.
    QCOMPARE(popupChanged.count(), 1);
    QCOMPARE(pageChanged.count(), 1);
}

void TestAnnouncementHandler::pageReplyAfterAccountChangeIsDropped()
{
    // Signs out from inside the reply function, so the account changes while the fetch is waiting
    // and the good list that follows belongs to nobody. The fetch returns false but reports no
    // error, and the list does not count as fetched.
    backend->on("GET", kListPath, [](const FakeBackend::Request &) {
        signOut();
        return mixedList();
    });
    QSignalSpy changed(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(!handler()->fetchPageAnnouncements());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QVERIFY(!handler()->hasFetchedPageAnnouncements());
    QVERIFY(!handler()->isLoading());
}

void TestAnnouncementHandler::bodyNamesNoImageToFetch_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");
    // Stands where a dropped image had no alternative text. With such text the image becomes that
    // text in square brackets.
    const QString notShown = AnnouncementContent::pictureNotShownMarker.toString();
    QTest::addRow("remote image") << QStringLiteral(
            "<p>Hi</p><img src=\"http://192.168.1.1/t.png\" alt=\"Map\">")
                                  << u"<p>Hi</p>[Map]"_s;
    QTest::addRow("upper case, single quotes")
            << u"a<IMG ALT='x &amp; y' SRC='https://t.example/p.gif'/>b"_s << u"a[x &amp; y]b"_s;
    QTest::addRow("unquoted, no alt")
            << u"<img/src=//t.example/p.gif>text"_s << notShown + u"text"_s;
    QTest::addRow("file on another host")
            << u"<img src=\"file://host/share/p.png\" alt=\"p\">"_s << u"[p]"_s;
    // The alternative text comes out as text, not markup: its opening bracket is escaped, and the
    // closing one can stay because it ends nothing without an opening one.
    QTest::addRow("markup in alt")
            << u"<img alt=\"<b>\" src=\"http://t.example/\">"_s << u"[&lt;b>]"_s;
    // The attributes have to be parsed properly for this: a search for "src=data:" would find it
    // inside the alternative text and keep an image whose real source is a file on another host.
    QTest::addRow("source named inside the alt text")
            << u"<img alt=\" src=data:x\" src=\"file://host/p.png\">"_s << u"[src=data:x]"_s;
    // The picture's own size is written into the tag, 1 by 1 here. The source stands as {picture}
    // because the test replaces it before comparing.
    QTest::addRow("inline data kept, written anew")
            << u"<img src=\""_s + kOnePixel + u"\" alt=\"d\">"_s
            << u"<img src=\"{picture}\" alt=\"d\" width=\"1\" height=\"1\">"_s;
    // The prefix alone is not enough to keep an image: the data has to hold a whole picture, and
    // this row holds just the start of one.
    QTest::addRow("inline data that is no picture")
            << u"<img src=\"data:image/png;base64,iVBORw0K\" alt=\"d\">"_s << u"[d]"_s;
    QTest::addRow("links untouched") << u"<a href=\"https://example.org/\">more</a>"_s
                                     << u"<a href=\"https://example.org/\">more</a>"_s;
    // Ways past a pattern: each is read as a tag by the text engine.
    QTest::addRow("space after the bracket")
            << u"a< img src=http://t.example/p.png alt=x>b"_s << u"a[x]b"_s;
    QTest::addRow("line break after the bracket")
            << u"a<\n\tIMG src=http://t.example/p.png>b"_s << u"a"_s + notShown + u"b"_s;
    QTest::addRow("unterminated at the end")
            << u"text<img src=http://t.example/p.png"_s << u"text"_s + notShown;
    // The closing quote is missing, so the source runs to the end of the text. The tag is still
    // read as an image, and the alternative text before it is kept.
    QTest::addRow("unterminated quoted source at the end")
            << u"text<img alt=\"a\" src=\"http://t.example/p.png"_s << u"text[a]"_s;
    // A quote inside an unquoted value is part of that value and opens nothing, so the text
    // becomes x\" with its quote and the source after it is still seen as an attribute.
    QTest::addRow("stray quote before the source")
            << u"<img alt=x\" src=http://t.example/p.png>y"_s << u"[x\"]y"_s;
    QTest::addRow("lone quote between attributes")
            << u"<img alt=x \" src=http://t.example/p.png>y"_s << u"[x]y"_s;
    QTest::addRow("second source")
            << u"<img src=\"data:image/png;base64,AA\" src=\"http://t.example/p.png\" alt=z>"_s
            << u"[z]"_s;
    QTest::addRow("inline data, then a fetched second source")
            << u"<img src=data:, src=//t.example/p.png>"_s << notShown;
    QTest::addRow("quote-broken attribute")
            << u"<img title='a\"b' src=\"http://t.example/p.png\" alt='c'>"_s << u"[c]"_s;
    // Everything kept is written out anew, so no markup slips through as a tag.
    QTest::addRow("bracket that starts no tag") << u"1 < 2 <3"_s << u"1 &lt; 2 &lt;3"_s;
    QTest::addRow("quoted tag name") << u"<\"img\" src=http://t.example/p.png>"_s
                                     << u"&lt;\"img\" src=http://t.example/p.png>"_s;
    QTest::addRow("comment left out")
            << u"a<!-- <img src=http://t.example/p.png> -->b"_s << u"ab"_s;
    // Shows the rewriting of a tag: class and data-a are dropped, href is kept, its single quotes
    // become double ones with those inside escaped, and the closing tag is put into lower case
    // without its space.
    QTest::addRow("attributes quoted and escaped")
            << u"<a class=x href='say \"hi\"' data-a=1>t</A >"_s
            << u"<a href=\"say &quot;hi&quot;\">t</a>"_s;
    QTest::addRow("bare attribute") << u"<table><tr><td nowrap>x</td></tr></table>"_s
                                    << u"<table><tr><td nowrap>x</td></tr></table>"_s;
    // Other ways the engine fetches.
    QTest::addRow("background attribute")
            << u"<table background=http://t.example/b.png><tr><td>x</td></tr></table>"_s
            << u"<table><tr><td>x</td></tr></table>"_s;
    // The whole style attribute goes, and the function name is matched whatever its case, since
    // CSS reads URL( and url( alike.
    QTest::addRow("style naming a url")
            << u"<p style=\"background-image: URL(http://t.example/b.png)\">x</p>"_s
            << u"<p>x</p>"_s;
    QTest::addRow("style sheet with an import")
            << u"<style>@import 'http://t.example/s.css'; p { color: red }</style>x"_s << u"x"_s;
    QTest::addRow("plain style sheet left out too")
            << u"<style>p { color: red }</style>x"_s << u"x"_s;
    QTest::addRow("linked style sheet")
            << u"<link rel=stylesheet href=http://t.example/s.css>x"_s << u"x"_s;
}

// Takes the whole way from the backend's reply to the handler's map, where
// keptMarkupReadsTheSame() calls the filter directly.
void TestAnnouncementHandler::bodyNamesNoImageToFetch()
{
    QFETCH(QString, content);
    QFETCH(QString, shown);
    QJsonObject item = announcement(1, true, false, false);
    item.insert(u"content"_s, content);
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(withPicturesNamed(settledContent(handler()->getPageAnnouncement(0))), shown);
}

void TestAnnouncementHandler::keptMarkupReadsTheSame()
{
    // What the filter lets through is read by the text engine as the filter read it: the
    // engine's own image list holds only the inline image (written anew).
    const QString content = AnnouncementContent::withoutFetchedResources(
            u"<p>a</p>< img src=http://t.example/1.png><img alt=x\" src=//t.example/2.png>"
            "<img src=\""_s
            + kOnePixel + u"\" src2=1><img src=http://t.example/3.png"_s);
    // QTextDocument is the judge here, not another pattern: its HTML reader decides what counts as
    // an image, so a tag that the filter misread as plain text would turn up in the list below.
    QTextDocument document;
    document.setHtml(content);
    QStringList sources;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The document keeps an inline image as a character whose format carries the source, so
        // walking the fragments of every block finds each image the reader accepted.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                sources.append(format.toImageFormat().name());
        }
    }
    // Four image tags went in: one with a space after its bracket, one with a stray quote, the
    // inline one, and one left open at the end. Only the inline one may remain.
    QCOMPARE(sources.size(), 1);
    QCOMPARE(withPicturesNamed(sources.first()), u"{picture}"_s);
}

// The body of a megabyte is filtered once for every call the window makes: each call hands out the
// body kept the first time (the same string, not one filtered anew), from either list, until the
// announcement's body changes.
void TestAnnouncementHandler::eachBodyIsFilteredOnce()
{
    // Shown and a pop-up, so the same announcement is in both lists at index 0. The repeated
    // sentence has 25 characters, which makes a body of 1,000,007 characters with its tags.
    QJsonObject item = announcement(1, true, false, true);
    item.insert(u"content"_s,
                u"<p>"_s + u"Maintenance on Saturday. "_s.repeated(40000) + u"</p>"_s);
    backend->on("GET", kListPath, announcements({ item, announcement(2, true, false, false) }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QVERIFY(handler()->fetchPopupAnnouncements());
    const auto content = [](const QVariantMap &map) { return map.value(u"content"_s).toString(); };
    const QString shown = content(handler()->getPageAnnouncement(0));
    QVERIFY(shown.endsWith(u"<p>"_s + AnnouncementContent::textCutMarker.toString() + u"</p>"_s));
    // Compares addresses and not text. QString shares its buffer between copies, so equal
    // addresses mean the same kept string, and a body filtered anew would sit in another buffer.
    // Holding on to shown matters too: it keeps that buffer alive, so the address cannot be reused
    // by a new string.
    QCOMPARE(content(handler()->getPageAnnouncement(0)).constData(), shown.constData());
    QCOMPARE(content(handler()->getPopupAnnouncement(0)).constData(), shown.constData());
    // Listed again as it was: still the body kept.
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(content(handler()->getPageAnnouncement(0)).constData(), shown.constData());

    // A changed body is filtered anew.
    item.insert(u"content"_s, u"<p>Maintenance moved to Sunday.</p>"_s);
    backend->on("GET", kListPath, announcements({ item, announcement(2, true, false, false) }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(content(handler()->getPageAnnouncement(0)), u"<p>Maintenance moved to Sunday.</p>"_s);
}

void TestAnnouncementHandler::bodyOverItsBoundIsTold_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("bytes"); // of UTF-8, the paragraph's tags included
    QTest::addColumn<bool>("told");
    // The rows sit just below, at and just above the limit, so a change of the limit moves them
    // along. A body of exactly this many bytes is still read.
    const int bound = int(AnnouncementLimits::kMaxBodyBytes);
    QTest::addRow("ASCII, at the bound") << u"x"_s << bound << false;
    QTest::addRow("ASCII, a byte over") << u"x"_s << bound + 1 << true;
    QTest::addRow("two-byte letters, under") << u"\u00e9"_s << bound - 1 << false;
    // In UTF-16 this body has about a third as many units as it has bytes, so a check on the
    // length of the decoded string would let it through.
    QTest::addRow("three-byte letters, over") << u"\u4e2d"_s << bound + 2 << true;
}

// A body longer than the client reads is told as too large to show, neither filtered nor
// decoded; its bytes are counted as the backend sent them.
void TestAnnouncementHandler::bodyOverItsBoundIsTold()
{
    QFETCH(QString, letter);
    QFETCH(int, bytes);
    QFETCH(bool, told);
    const int letterBytes = int(letter.toUtf8().size());
    // Takes off the 7 bytes of the paragraph's tags and rounds down to whole letters. For 15 bytes
    // of a three-byte letter that is 8 / 3 = 2 letters, 13 bytes with the tags, and the next lines
    // add two x to reach 15.
    const int letters = (bytes - 7) / letterBytes;
    QString body = u"<p>"_s + letter.repeated(letters) + u"</p>"_s;
    body.append(QString(u'x').repeated(bytes - int(body.toUtf8().size())));
    // Checks the test's own arithmetic: a body one byte off would fall on the wrong side of the
    // limit and test something else.
    QCOMPARE(body.toUtf8().size(), bytes);
    QJsonObject item = announcement(1, true, false, false);
    item.insert(u"content"_s, body);
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPageAnnouncements());
    const QString content = handler()->getPageAnnouncement(0).value(u"content"_s).toString();
    if (told) {
        QCOMPARE(content, u"<p>"_s + AnnouncementContent::tooLargeMarker.toString() + u"</p>"_s);
    } else {
        // A body within the limit was read and starts with its own letters. On a failure only the
        // first 40 characters are printed, as the body is far too long for a log.
        QVERIFY2(content.startsWith(u"<p>"_s + letter), qPrintable(content.left(40)));
        // Being read does not mean being shown in full: a body this long is still cut, with the
        // marker in place of the rest.
        QVERIFY(content.endsWith(AnnouncementContent::textCutMarker.toString() + u"</p>"_s));
    }
}

// A list reply longer than the client reads is not read: the page list fails with the words
// for it, the pop-ups stay as they were.
void TestAnnouncementHandler::listOverItsBoundIsTold()
{
    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->fetchPageAnnouncements());
    QVERIFY(handler()->fetchPopupAnnouncements());
    // Remembered so that both lists can be compared after the failures, not just counted.
    const QList<int> page = ids(handler(), false);
    const QList<int> popups = ids(handler(), true);
    // Written out by hand: a body this long as an object would be copied several times over.
    const QByteArray item = R"({"id":9,"title":"Title 9","show":true,"pinned":false,"popup":true,)"
                            R"("created_at":1,"updated_at":1,"content":")"
            + QByteArray(AnnouncementLimits::kMaxListReplyBytes, 'x') + "\"}";
    backend->on("GET", kListPath,
                FakeBackend::Reply::text(R"({"msg":"success","data":{"total":1,"announcements":[)"
                                         + item + "]}}"));
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(!handler()->fetchPageAnnouncements());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), u"Too large to show"_s);
    // The failure is kept in the model as well as signalled, while the rows fetched before stay
    // listed.
    QVERIFY(handler()->pageModel()->failed());
    QCOMPARE(handler()->pageModel()->failureText(), u"Too large to show"_s);
    QCOMPARE(ids(handler(), false), page);
    QVERIFY(!handler()->fetchPopupAnnouncements());
    QCOMPARE(ids(handler(), true), popups);
}

void TestAnnouncementHandler::largeAnnouncementLosesOnlyItself_data()
{
    QTest::addColumn<bool>("popup");
    QTest::addRow("page") << false;
    QTest::addRow("pop-up at sign-in") << true;
}

// A list whose one announcement is far larger than the client reads (20 MB, with the list well
// over the bound a list had before) keeps the others: the large one is listed and told as too
// large to show, on the page and in the pop-up the sign-in fetches.
void TestAnnouncementHandler::largeAnnouncementLosesOnlyItself()
{
    QFETCH(bool, popup);
    QJsonObject large = announcement(2, true, false, true);
    large.insert(u"content"_s, u"<p>"_s + QString(u'x').repeated(20 * 1024 * 1024) + u"</p>"_s);
    const FakeBackend::Reply list = announcements(
            { announcement(1, true, false, true), large, announcement(3, true, false, true) });
    if (popup) {
        // The sign-in itself does the fetching in this row, so the reply has to be scripted while
        // signed out and before the new sign-in.
        signOut();
        backend->on("GET", kListPath, list);
        signInAndSettle(kBob, kBobToken);
    } else {
        backend->on("GET", kListPath, list);
        QVERIFY(handler()->fetchPageAnnouncements());
        // One oversized entry is no failure of the list, in contrast to listOverItsBoundIsTold(),
        // where the reply as a whole is refused.
        QVERIFY(!handler()->pageModel()->failed());
        QCOMPARE(handler()->pageModel()->rowCount(), 3);
    }
    QCOMPARE(ids(handler(), popup), (QList<int>{ 1, 2, 3 }));
    const auto item = [&](int index) {
        return popup ? handler()->getPopupAnnouncement(index)
                     : handler()->getPageAnnouncement(index);
    };
    QCOMPARE(item(0).value(u"content"_s).toString(), u"<p>Body 1</p>"_s);
    QCOMPARE(item(1).value(u"content"_s).toString(),
             u"<p>"_s + AnnouncementContent::tooLargeMarker.toString() + u"</p>"_s);
    // The entry keeps its title, so the user can see which announcement was too large. Only its
    // body is replaced.
    QCOMPARE(item(1).value(u"title"_s).toString(), u"Title 2"_s);
    QCOMPARE(item(2).value(u"content"_s).toString(), u"<p>Body 3</p>"_s);
}

void TestAnnouncementHandler::listTooLargeIsToldAsItArrives_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addRow("its length announced") << true;
    QTest::addRow("its length unannounced") << false;
}

// A list of 72 MB, served beside the window as a backend sends it, is told as too large to show
// as it arrives, by what has come (or the length it announced): never as a time-out once the
// transfer stalls or ends.
void TestAnnouncementHandler::listTooLargeIsToldAsItArrives()
{
    QFETCH(bool, announced);
    const QByteArray item = R"({"id":9,"title":"Title 9","show":true,"pinned":false,"popup":true,)"
                            R"("created_at":1,"updated_at":1,"content":"<p>)"
            + QByteArray(1024 * 1024, 'x') + "</p>\"}";
    QByteArray list = R"({"msg":"success","data":{"total":72,"announcements":[)" + item;
    // Starts at 1 because the first item is already in the list. With 71 more, each holding
    // 1,048,576 letters, the bodies alone come to 75,497,472 bytes.
    for (int i = 1; i < 72; ++i)
        list += ',' + item;
    list += "]}}";
    // Guards the test itself: if the limit were raised above this size, the list would be accepted
    // and the row would no longer test a refusal.
    QVERIFY(list.size() > AnnouncementLimits::kMaxListReplyBytes);
    FakeBackend::Reply reply = FakeBackend::Reply::text(list);
    if (!announced)
        reply.withoutLength();
    backend->on("GET", kListPath, reply);
    backend->serveBeside();
    // A failed check returns from the test at once, so the guard is what puts the backend back to
    // its usual way of serving for the tests that follow.
    const auto served = qScopeGuard([this] { backend->serveHere(); });
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(!handler()->fetchPageAnnouncements());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), u"Too large to show"_s);
    QCOMPARE(handler()->pageModel()->failureText(), u"Too large to show"_s);
}

void TestAnnouncementHandler::listIsReadBesideTheWindow_data()
{
    QTest::addColumn<QString>("fetch");
    QTest::addRow("page") << u"page"_s;
    QTest::addRow("pop-up") << u"pop-up"_s;
    QTest::addRow("pop-up at sign-in") << u"sign-in"_s;
}

// The list's reply is read into its records beside the window: every thread that reads one is
// another than the window's, whatever the machine's load.
void TestAnnouncementHandler::listIsReadBesideTheWindow()
{
    QFETCH(QString, fetch);
    // The callback runs on the threads that read the list, so each access to readers while it is
    // installed has to hold this lock.
    QMutex lock;
    QList<QThread *> readers;
    API::watchListReading([&](QThread *thread) {
        const QMutexLocker locker(&lock);
        readers.append(thread);
    });
    // The callback refers to the lock and the list on this stack and must be gone before they are.
    // Locals are destroyed in reverse order, so a guard declared after both runs before either is
    // destroyed, even when a check fails early.
    const auto unwatch = qScopeGuard([] { API::watchListReading({}); });
    const FakeBackend::Reply list
            = announcements({ announcement(1, true, false, true), announcement(2, true, true, true),
                              announcement(3, true, false, true) });
    if (fetch == u"page"_s) {
        backend->on("GET", kListPath, list);
        QVERIFY(handler()->fetchPageAnnouncements());
        // The page puts the pinned 2 first. The pop-ups from the same reply stay at 1, 2, 3.
        QCOMPARE(ids(handler(), false), (QList<int>{ 2, 1, 3 }));
    } else if (fetch == u"pop-up"_s) {
        backend->on("GET", kListPath, list);
        QVERIFY(handler()->fetchPopupAnnouncements());
        QCOMPARE(ids(handler(), true), (QList<int>{ 1, 2, 3 }));
    } else {
        signOut();
        backend->on("GET", kListPath, list);
        signInAndSettle(kBob, kBobToken);
        QCOMPARE(ids(handler(), true), (QList<int>{ 1, 2, 3 }));
    }
    const QMutexLocker locker(&lock);
    // Without this the next check would prove nothing: an empty list contains no thread, so a
    // callback that was never called would pass it.
    QVERIFY2(!readers.isEmpty(), "the list was read into its records");
    QVERIFY2(!readers.contains(QThread::currentThread()), "the window's thread read the list");
}

// Supplies main() with the application object and runs the slots. The class with Q_OBJECT is
// declared in this source and not in a header, so the generated moc code has to be included after
// it.
QTEST_MAIN(TestAnnouncementHandler)
#include "tst_announcementhandler.moc"
