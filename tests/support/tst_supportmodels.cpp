/*
 * Drives the real ticket and announcement handlers against a fake backend and checks the item
 * models they fill: which rows appear, in what order, and which signals tell a view about a
 * change. Small builders make the JSON, a route on the backend serves it, a handler's fetch loads
 * it, and the rows are read back through the model's roles. The route has to be set before the
 * fetch that uses it. The handlers and their models are shared by all the tests, so each test
 * starts from a fresh sign-in with cleared routes. The later tests run the same steps over
 * tickets, messages and announcements, chosen by a kind string.
 */
#include "storeTestSupport.h"
#include "testsupport.h"

#include "support/announcementHandler.h"
#include "support/ticketHandler.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using StoreTest::signIn;
using StoreTest::signOut;

// The models the support pages show, filled by the real handlers against the fake backend.
namespace {

// These have to equal the paths the handlers ask for, since a route under another path would not
// answer their fetches.
const QString kTicketListPath = u"/v1/public/ticket/list"_s;
const QString kTicketDetailPath = u"/v1/public/ticket/detail"_s;
const QString kAnnouncementListPath = u"/v1/public/announcement/list"_s;

// Serves both as a list entry and as a detail body. The times follow from the id, so a test can
// state them: ticket 1 is created at 1700000001 and updated at 1700000501.
QJsonObject ticket(int id, const QString &title, int status, const QString &description = {},
                   const QJsonArray &follows = {})
{
    return { { u"id"_s, id },
             { u"title"_s, title },
             { u"description"_s, description },
             { u"status"_s, status },
             { u"follow"_s, follows },
             { u"created_at"_s, 1700000000 + id },
             { u"updated_at"_s, 1700000500 + id } };
}

// The ticket_id is 1 whatever ticket the reply is put into. The tests put replies into tickets 7,
// 3 and 5 and still expect them as rows, so a reply belongs to the ticket whose body carries it.
QJsonObject follow(int id, const QString &from, const QString &content)
{
    return { { u"id"_s, id },  { u"ticket_id"_s, 1 },     { u"from"_s, from },
             { u"type"_s, 1 }, { u"content"_s, content }, { u"created_at"_s, 1700000100 + id } };
}

// Page and size are fixed rather than taken from the request, which fits the tests because each of
// them asks for page 1 of 50.
FakeBackend::Reply ticketList(const QJsonArray &tickets)
{
    return FakeBackend::success(QJsonObject{ { u"page"_s, 1 },
                                             { u"size"_s, 50 },
                                             { u"total"_s, tickets.size() },
                                             { u"list"_s, tickets } });
}

// The title is a QJsonValue, not a string, so that a test can also send null. created_at is 1000
// plus the id, so announcement 1 carries 1001.
QJsonObject announcement(int id, const QJsonValue &title, bool show, bool pinned)
{
    return { { u"id"_s, id },
             { u"title"_s, title },
             { u"content"_s, u"<p>x</p>"_s },
             { u"show"_s, show },
             { u"pinned"_s, pinned },
             { u"popup"_s, false },
             { u"created_at"_s, 1000 + id } };
}

// "7:label" -> (7, "label"); "7" -> (7, "r7").
std::pair<int, QString> keyedRow(const QString &entry)
{
    // Only the first colon splits the entry, so a label may hold further colons. An id that is not
    // a number becomes 0, as toInt gives on failure.
    const qsizetype colon = entry.indexOf(u':');
    const int id = (colon < 0 ? entry : entry.left(colon)).toInt();
    return { id, colon < 0 ? u"r"_s + entry : entry.mid(colon + 1) };
}

// Gives one value per row in row order, an invalid one where a row has nothing for the role.
// Comparing the result with a list therefore checks the number of rows, their order and their
// values at once.
QVariantList column(const QAbstractItemModel &model, int role)
{
    QVariantList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.index(row, 0).data(role));
    return values;
}

} // namespace

// One object runs all the tests. What carries over between them is the backend here and the
// handlers' own state, and init resets both.
class TestSupportModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void statusPhase_data();
    void statusPhase();
    void tabFilter_data();
    void tabFilter();
    void ticketRowsFollowTheStoredList();
    void conversationRows_data();
    void conversationRows();
    void shownConversationIsACopy();
    void sameTicketChangesRowsInPlace();
    void announcementRows();
    void keyedRefill_data();
    void keyedRefill();
    void loadStateFollowsTheLoads_data();
    void loadStateFollowsTheLoads();

private:
    // Fills the list of kind ("tickets", "messages" or "announcements") from the backend with one
    // row per entry of rows ("7" or "7:label"; the label is "r7" unless given); gives the model.
    QAbstractItemModel *fill(const QString &kind, const QStringList &rows);
    // Each row's label: a ticket's subject, a message's content, an announcement's title.
    static QStringList labels(const QString &kind, const QAbstractItemModel &model);
    // The handler is a single shared instance, so a model taken from it in one test is the one the
    // test before it filled.
    TicketHandler *tickets() const { return TicketHandler::getInstance(); }
    AnnouncementHandler *announcements() const { return AnnouncementHandler::getInstance(); }

    // Set from initTestCase until cleanupTestCase. Routes and recorded requests stay in it from
    // test to test until init clears them.
    std::unique_ptr<FakeBackend> backend;
};

// The certificate is trusted before the first request is made. If a check fails here, Qt Test runs
// none of the tests.
void TestSupportModels::initTestCase()
{
    TestSupport::trustTestCertificate();
    backend = std::make_unique<FakeBackend>();
    QVERIFY(backend->isListening());
}

// Qt Test calls this before each data row too, not just once per function. Signing out empties the
// lists the previous row left, which is why tests may expect zero rows at their start. The
// requests are cleared last, so that those made by signing in are not among the ones recorded for
// the test.
void TestSupportModels::init()
{
    signOut();
    backend->clearRoutes();
    QVERIFY(signIn(*backend, u"models@example.com"_s, u"tok-models"_s));
    backend->clearRequests();
}

// Signs out while the backend still exists, and only then ends it.
void TestSupportModels::cleanupTestCase()
{
    signOut();
    backend.reset();
}

void TestSupportModels::statusPhase_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<TicketListModel::Phase>("phase");
    QTest::addColumn<QString>("key");

    QTest::newRow("open") << 1 << TicketListModel::Pending << u"status_pending"_s;
    QTest::newRow("answered") << 2 << TicketListModel::Pending << u"status_pending"_s;
    QTest::newRow("closed") << 4 << TicketListModel::Closed << u"status_closed"_s;
    // Status 3 lies between known ones but has no phase of its own: the mapping goes by exact
    // values, so a range check such as "below 4 is pending" would fail here.
    QTest::newRow("unknown 3") << 3 << TicketListModel::Unknown << u"loading"_s;
    QTest::newRow("none") << 0 << TicketListModel::Unknown << u"loading"_s;
    QTest::newRow("negative") << -1 << TicketListModel::Unknown << u"loading"_s;
}

// Checks the two steps apart: a status gives a phase, and the key is taken from the phase alone.
// Statuses 1 and 2 thus share one key.
void TestSupportModels::statusPhase()
{
    QFETCH(int, status);
    QFETCH(TicketListModel::Phase, phase);
    QFETCH(QString, key);
    QCOMPARE(TicketListModel::phaseOf(status), phase);
    QCOMPARE(TicketListModel::statusKey(phase), key);
}

void TestSupportModels::tabFilter_data()
{
    // Filter -2 means every status but 4, which is wider than the Pending phase: tickets 3 and 5,
    // with statuses 3 and 0, have an Unknown phase and still show in that tab. Other filters match
    // one status exactly.
    QTest::addColumn<int>("filter");
    QTest::addColumn<QList<int>>("shown");

    // Tickets 1..5 carry the statuses 1, 2, 3, 4, 0.
    QTest::newRow("pending tab: all but closed") << -2 << QList<int>{ 1, 2, 3, 5 };
    QTest::newRow("closed tab") << 4 << QList<int>{ 4 };
    QTest::newRow("one status") << 2 << QList<int>{ 2 };
    QTest::newRow("no such status") << 7 << QList<int>{};
}

void TestSupportModels::tabFilter()
{
    QFETCH(int, filter);
    QFETCH(QList<int>, shown);

    backend->on("GET", kTicketListPath,
                ticketList({ ticket(1, u"a"_s, 1), ticket(2, u"b"_s, 2), ticket(3, u"c"_s, 3),
                             ticket(4, u"d"_s, 4), ticket(5, u"e"_s, 0) }));
    TicketFilterModel tab;
    // Attached before the source model is set, so the tester watches the filter model through the
    // setting, the load and the change of filter. A broken model rule is reported as a failure of
    // this test.
    QAbstractItemModelTester tester(&tab, QAbstractItemModelTester::FailureReportingMode::QtTest);
    tab.setSourceModel(tickets()->ticketModel());
    // Loaded with -1, and before the filter is set, so that setStatusFilter has to sort out rows
    // that are already there.
    QVERIFY(tickets()->fetchTickets(1, 50, -1));

    QSignalSpy filterChanged(&tab, &TicketFilterModel::statusFilterChanged);
    tab.setStatusFilter(filter);
    // A new filter model already stands at -2, so setting -2 again changes nothing and must not
    // signal.
    QCOMPARE(filterChanged.count(), filter == -2 ? 0 : 1);
    QList<int> ids;
    for (const QVariant &id : column(tab, TicketListModel::TicketIdRole))
        ids.append(id.toInt());
    QCOMPARE(ids, shown);
    // The static rule has to agree with the rows shown. This loop sees only the rows let through;
    // those wrongly left out are caught by the comparison of ids above.
    for (int row = 0; row < tab.rowCount(); ++row)
        QVERIFY(TicketListModel::matchesFilter(
                tab.index(row, 0).data(TicketListModel::StatusRole).toInt(), filter));
}

void TestSupportModels::ticketRowsFollowTheStoredList()
{
    TicketListModel *model = tickets()->ticketModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The model is the handler's own, emptied by the sign-out in init.
    QCOMPARE(model->rowCount(), 0);

    // Answers by the status in the query, so one route serves both tabs: ticket 9 for status 4,
    // tickets 1 and 2 for anything else.
    backend->on("GET", kTicketListPath, [](const FakeBackend::Request &request) {
        if (request.query.queryItemValue(u"status"_s) == u"4"_s)
            return ticketList({ ticket(9, u"Old"_s, 4) });
        return ticketList({ ticket(1, u"Slow"_s, 1, u"at night"_s), ticket(2, u"Refund"_s, 2) });
    });
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(model->rowCount(), 2);
    const QModelIndex first = model->index(0, 0);
    QCOMPARE(first.data(TicketListModel::TicketIdRole).toInt(), 1);
    QCOMPARE(first.data(TicketListModel::SubjectRole).toString(), u"Slow"_s);
    QCOMPARE(first.data(TicketListModel::ContentRole).toString(), u"at night"_s);
    QCOMPARE(first.data(TicketListModel::StatusRole).toInt(), 1);
    QCOMPARE(first.data(TicketListModel::PhaseRole).value<TicketListModel::Phase>(),
             TicketListModel::Pending);
    QCOMPARE(first.data(TicketListModel::StatusKeyRole).toString(), u"status_pending"_s);
    QCOMPARE(first.data(TicketListModel::CreatedAtRole).toDouble(), 1700000001.0);
    QCOMPARE(first.data(TicketListModel::UpdatedAtRole).toDouble(), 1700000501.0);
    // The getter reads the same row.
    QCOMPARE(tickets()->getTicket(0).value(u"subject"_s), first.data(TicketListModel::SubjectRole));

    const QHash<int, QByteArray> roles = model->roleNames();
    // QML delegates reach the roles by these names, so renaming one would break a page without any
    // compile error.
    for (const QByteArray name : { "ticketId", "subject", "status", "phase", "statusKey" })
        QVERIFY2(roles.values().contains(name), name.constData());

    // Another tab from the backend, then the first again from the cache.
    QVERIFY(tickets()->fetchTickets(1, 50, 4));
    // The model holds one tab at a time: loading status 4 takes tickets 1 and 2 out of it.
    QCOMPARE(column(*model, TicketListModel::TicketIdRole), QVariantList{ 9 });
    QVERIFY(tickets()->ensureTickets(1, 50, -1));
    QCOMPARE(column(*model, TicketListModel::TicketIdRole), (QVariantList{ 1, 2 }));

    // Signed out: no rows.
    signOut();
    QCOMPARE(model->rowCount(), 0);
}

void TestSupportModels::conversationRows_data()
{
    // The contents and fromAdmin lists run side by side, one entry per expected row. A description
    // that is not empty is the first row and counts as the user's own.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QJsonArray>("follows");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QList<bool>>("fromAdmin");

    QTest::newRow("description, then the replies")
            << u"Help"_s
            << QJsonArray{ follow(1, u"Admin"_s, u"Hi"_s), follow(2, u"User"_s, u"Thanks"_s) }
            << QStringList{ u"Help"_s, u"Hi"_s, u"Thanks"_s } << QList<bool>{ false, true, false };
    QTest::newRow("no description: the first reply first")
            << QString() << QJsonArray{ follow(1, u"Admin"_s, u"Hello"_s) }
            << QStringList{ u"Hello"_s } << QList<bool>{ true };
    // Only "User" exactly is the user's own.
    QTest::newRow("any other sender is staff")
            << u"d"_s
            << QJsonArray{ follow(1, u"user"_s, u"a"_s), follow(2, QString(), u"b"_s),
                           follow(3, u"User"_s, u"c"_s) }
            << QStringList{ u"d"_s, u"a"_s, u"b"_s, u"c"_s }
            << QList<bool>{ false, true, true, false };
    // No rows does not mean no ticket: the test still expects ticket 7 with its subject and
    // status.
    QTest::newRow("nothing") << QString() << QJsonArray{} << QStringList{} << QList<bool>{};
}

void TestSupportModels::conversationRows()
{
    QFETCH(QString, description);
    QFETCH(QJsonArray, follows);
    QFETCH(QStringList, contents);
    QFETCH(QList<bool>, fromAdmin);

    TicketMessageModel *model = tickets()->detailModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    backend->on("GET", kTicketDetailPath,
                FakeBackend::success(ticket(7, u"Subject"_s, 4, description, follows)));
    QSignalSpy changed(model, &TicketMessageModel::ticketChanged);
    QVERIFY(tickets()->fetchTicketDetail(7));
    // The id, subject and status all change with this load, yet a view hears of it once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model->ticketId(), 7);
    QCOMPARE(model->subject(), u"Subject"_s);
    QCOMPARE(model->status(), 4);
    QCOMPARE(model->phase(), TicketListModel::Closed);
    QCOMPARE(model->statusKey(), u"status_closed"_s);

    QStringList shownContents;
    for (const QVariant &content : column(*model, TicketMessageModel::ContentRole))
        shownContents.append(content.toString());
    QCOMPARE(shownContents, contents);
    QList<bool> shownSides;
    for (const QVariant &side : column(*model, TicketMessageModel::FromAdminRole))
        shownSides.append(side.toBool());
    QCOMPARE(shownSides, fromAdmin);
    // The getter of the replies agrees on the sides.
    const QVariantList maps = tickets()->getFollows();
    QCOMPARE(maps.size(), follows.size());
    // getFollows gives the replies without the description, while fromAdmin counts the description
    // as its first entry, hence the shift. In the first case reply 0, from Admin, is compared with
    // fromAdmin at 1, which is true; without a description the indexes are equal.
    for (qsizetype i = 0; i < maps.size(); ++i)
        QCOMPARE(maps.at(i).toMap().value(u"is_admin"_s).toBool(),
                 fromAdmin.at(i + (description.isEmpty() ? 0 : 1)));

    signOut();
    QCOMPARE(model->ticketId(), 0);
    QCOMPARE(model->rowCount(), 0);
}

// Checks that a model of one's own can be filled from the handler's and then stands apart from it,
// so a conversation on screen does not turn into another one when the handler loads a different
// ticket.
void TestSupportModels::shownConversationIsACopy()
{
    backend->on("GET", kTicketDetailPath, FakeBackend::success(ticket(1, u"First"_s, 1, u"one"_s)));
    QVERIFY(tickets()->fetchTicketDetail(1));

    TicketMessageModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A model without a ticket has id 0 and the key of the Unknown phase.
    QCOMPARE(shown.ticketId(), 0);
    QCOMPARE(shown.statusKey(), u"loading"_s);
    shown.assign(tickets()->detailModel());
    QCOMPARE(shown.ticketId(), 1);
    QCOMPARE(column(shown, TicketMessageModel::ContentRole), QVariantList{ u"one"_s });

    // A later fetch of another ticket leaves the copy as it was.
    backend->on("GET", kTicketDetailPath,
                FakeBackend::success(ticket(2, u"Second"_s, 1, u"two"_s)));
    QVERIFY(tickets()->fetchTicketDetail(2));
    QCOMPARE(shown.ticketId(), 1);
    QCOMPARE(shown.subject(), u"First"_s);

    shown.clear();
    QCOMPARE(shown.ticketId(), 0);
    QCOMPARE(shown.rowCount(), 0);
}

// Loads ticket 3 four times and then ticket 4, and reads from the signals how each load was merged
// into the rows that were there.
void TestSupportModels::sameTicketChangesRowsInPlace()
{
    TicketMessageModel *model = tickets()->detailModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QJsonArray two{ follow(1, u"Admin"_s, u"a"_s), follow(2, u"User"_s, u"b"_s) };
    backend->on("GET", kTicketDetailPath, FakeBackend::success(ticket(3, u"T"_s, 1, u"d"_s, two)));
    QVERIFY(tickets()->fetchTicketDetail(3));
    QCOMPARE(model->rowCount(), 3);

    // The spies start after the first load, so its insertions do not count. They are never
    // cleared: each count below is the total since this point.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    // Nothing new: no row signal at all, so a view keeps its reading position.
    QVERIFY(tickets()->fetchTicketDetail(3));
    QCOMPARE(reset.count() + inserted.count() + removed.count() + changed.count(), 0);

    // A new reply and an edited one.
    QJsonArray three{ follow(1, u"Admin"_s, u"a2"_s), follow(2, u"User"_s, u"b"_s),
                      follow(3, u"Admin"_s, u"c"_s) };
    backend->on("GET", kTicketDetailPath,
                FakeBackend::success(ticket(3, u"T"_s, 1, u"d"_s, three)));
    QVERIFY(tickets()->fetchTicketDetail(3));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    // Row 0 is the description, so the edited first reply is row 1. The reply "b" is unchanged and
    // must not signal.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(inserted.count(), 1);
    // The second argument of rowsInserted is the first new row: the three rows d, a and b take 0
    // to 2, so the new reply lands at 3.
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    QCOMPARE(column(*model, TicketMessageModel::ContentRole),
             (QVariantList{ u"d"_s, u"a2"_s, u"b"_s, u"c"_s }));

    // Fewer rows.
    backend->on("GET", kTicketDetailPath, FakeBackend::success(ticket(3, u"T"_s, 1, u"d"_s)));
    QVERIFY(tickets()->fetchTicketDetail(3));
    // The three replies leave as one range, with one signal rather than one per row.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(column(*model, TicketMessageModel::ContentRole), QVariantList{ u"d"_s });

    // Another ticket's messages are other rows: the shown ones leave, its own come.
    const QPersistentModelIndex description = model->index(0, 0);
    backend->on("GET", kTicketDetailPath, FakeBackend::success(ticket(4, u"U"_s, 1, u"e"_s)));
    QVERIFY(tickets()->fetchTicketDetail(4));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model->ticketId(), 4);
    // Both tickets have a description at row 0. The index must become invalid rather than pass to
    // the other ticket's description, so a row is told apart by its ticket as well as by its
    // place.
    QVERIFY(!description.isValid());
    QCOMPARE(column(*model, TicketMessageModel::ContentRole), QVariantList{ u"e"_s });
}

void TestSupportModels::announcementRows()
{
    AnnouncementListModel *model = announcements()->pageModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 0);

    // Rows: the title as sent, the title the row carries (trimmed, empty for none).
    const QList<std::pair<QJsonValue, QString>> titles{
        { u"  Spaced  "_s, u"Spaced"_s }, { u" \t "_s, QString() },
        { QJsonValue(), QString() },      { QJsonValue::Undefined, QString() },
        { u"Plain"_s, u"Plain"_s },
    };
    QJsonArray list;
    for (int i = 0; i < titles.size(); ++i) {
        QJsonObject entry = announcement(i + 1, titles.at(i).first, true, false);
        // Undefined stands for an entry without any title key, which is a different input from the
        // null title before it.
        if (titles.at(i).first.isUndefined())
            entry.remove(u"title"_s);
        list.append(entry);
    }
    // The last two are sent after the plain ones on purpose: 10 has to move to the front because
    // it is pinned, and 11 has to stay out because it is not shown, although it is pinned too.
    list.append(announcement(10, u"Pinned"_s, true, true));
    list.append(announcement(11, u"Hidden"_s, false, true));
    backend->on("GET", kAnnouncementListPath,
                FakeBackend::success(
                        QJsonObject{ { u"total"_s, list.size() }, { u"announcements"_s, list } }));
    QVERIFY(announcements()->fetchPageAnnouncements());

    // Sent as 1 to 5, 10, 11; shown as 10, then 1 to 5 in the order they were sent.
    QCOMPARE(column(*model, AnnouncementListModel::AnnouncementIdRole),
             (QVariantList{ 10, 1, 2, 3, 4, 5 }));
    QVariantList expectedTitles{ u"Pinned"_s };
    for (const auto &row : titles)
        expectedTitles.append(row.second);
    QCOMPARE(column(*model, AnnouncementListModel::TitleRole), expectedTitles);
    QCOMPARE(column(*model, AnnouncementListModel::PinnedRole),
             (QVariantList{ true, false, false, false, false, false }));
    // Row 1 is announcement 1, behind the pinned one, so its time is 1000 + 1.
    QCOMPARE(model->index(1, 0).data(AnnouncementListModel::CreatedAtRole).toDouble(), 1001.0);
    // The getter gives the same announcement, its title as sent.
    QCOMPARE(announcements()->getPageAnnouncement(1).value(u"title"_s).toString(), u"  Spaced  "_s);
    // Both count the six shown announcements, not the seven sent.
    QCOMPARE(model->rowCount(), announcements()->pageAnnouncementCount());

    signOut();
    QCOMPARE(model->rowCount(), 0);
}

// Sets the route for the kind, replacing the one of an earlier call, and then loads it. Calling it
// twice therefore refills the same model, which is how keyedRefill gets its before and after.
QAbstractItemModel *TestSupportModels::fill(const QString &kind, const QStringList &rows)
{
    QJsonArray list;
    for (const QString &entry : rows) {
        const auto [id, label] = keyedRow(entry);
        if (kind == u"tickets"_s)
            list.append(ticket(id, label, 1));
        else if (kind == u"messages"_s)
            list.append(follow(id, u"User"_s, label));
        else
            list.append(announcement(id, label, true, false));
    }
    if (kind == u"tickets"_s) {
        backend->on("GET", kTicketListPath, ticketList(list));
        // On failure QVERIFY leaves the function with a plain return, which a function giving a
        // pointer cannot do. Inside the lambda it leaves only the lambda: the failure is recorded,
        // fill goes on and still gives the model, and the caller has to ask currentTestFailed.
        [&] { QVERIFY(tickets()->fetchTickets(1, 50, -1)); }();
        return tickets()->ticketModel();
    }
    if (kind == u"messages"_s) {
        // The ticket has no description, so the rows are exactly the entries given. It is ticket 5
        // each time, since messages of another ticket would be other rows and none could stay.
        backend->on("GET", kTicketDetailPath,
                    FakeBackend::success(ticket(5, u"T"_s, 1, QString(), list)));
        [&] { QVERIFY(tickets()->fetchTicketDetail(5)); }();
        return tickets()->detailModel();
    }
    backend->on("GET", kAnnouncementListPath,
                FakeBackend::success(
                        QJsonObject{ { u"total"_s, list.size() }, { u"announcements"_s, list } }));
    [&] { QVERIFY(announcements()->fetchPageAnnouncements()); }();
    return announcements()->pageModel();
}

QStringList TestSupportModels::labels(const QString &kind, const QAbstractItemModel &model)
{
    // The roles come from three separate enums, and the casts give the choice one common type.
    const int role = kind == u"tickets"_s ? int(TicketListModel::SubjectRole)
            : kind == u"messages"_s       ? int(TicketMessageModel::ContentRole)
                                          : int(AnnouncementListModel::TitleRole);
    QStringList result;
    for (const QVariant &value : column(model, role))
        result.append(value.toString());
    return result;
}

void TestSupportModels::keyedRefill_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    // Six cases, each run for the three kinds, make 18 data rows. In the middle case row 2 leaves
    // while 5 and 6 come, so 3 keeps its place at index 2 and 4 moves from index 3 to 4.
    const struct
    {
        const char *name;
        QStringList before;
        QStringList after;
    } cases[] = {
        { "same list", { u"1"_s, u"2"_s, u"3"_s }, { u"1"_s, u"2"_s, u"3"_s } },
        { "one row changed", { u"1"_s, u"2"_s, u"3"_s }, { u"1"_s, u"2:edited"_s, u"3"_s } },
        { "reordered", { u"1"_s, u"2"_s, u"3"_s, u"4"_s }, { u"4"_s, u"2"_s, u"1"_s, u"3"_s } },
        { "inserted and removed in the middle",
          { u"1"_s, u"2"_s, u"3"_s, u"4"_s },
          { u"1"_s, u"5"_s, u"3"_s, u"6"_s, u"4"_s } },
        { "all replaced", { u"1"_s, u"2"_s }, { u"7"_s, u"8"_s, u"9"_s } },
        { "emptied", { u"1"_s, u"2"_s, u"3"_s }, {} },
    };
    for (const char *kind : { "tickets", "messages", "announcements" }) {
        for (const auto &row : cases)
            QTest::addRow("%s: %s", kind, row.name)
                    << QString::fromLatin1(kind) << row.before << row.after;
    }
}

// Refilled by key: rows that stay keep their persistent indexes, which follow them to their new
// places; only a row whose text changed signals a change, and nothing resets the model.
void TestSupportModels::keyedRefill()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    // The three models are different classes, so each pointer is cast to the shared base for the
    // choice to have one type. The model is taken before the first fill so that the tester watches
    // both fills.
    QAbstractItemModel *model = kind == u"tickets"_s
            ? static_cast<QAbstractItemModel *>(tickets()->ticketModel())
            : kind == u"messages"_s
            ? static_cast<QAbstractItemModel *>(tickets()->detailModel())
            : static_cast<QAbstractItemModel *>(announcements()->pageModel());
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(kind, before);
    // A failed check inside fill does not end this function. Going on would hold indexes to rows
    // that were never loaded.
    if (QTest::currentTestFailed())
        return;
    QHash<int, QPersistentModelIndex> held;
    // Each index is held under its row's id, not its position, so that it can be looked up again
    // after the rows have moved.
    for (int row = 0; row < before.size(); ++row)
        held.insert(keyedRow(before.at(row)).first, QPersistentModelIndex(model->index(row, 0)));

    // Made after the first fill, so only the refill is counted.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    fill(kind, after);
    if (QTest::currentTestFailed())
        return;

    QStringList expected;
    QHash<int, int> newRow;
    int changedRows = 0;
    for (int row = 0; row < after.size(); ++row) {
        const auto [id, label] = keyedRow(after.at(row));
        expected.append(label);
        newRow.insert(id, row);
        // Counts the ids found in both lists under different labels. For "2" becoming "2:edited"
        // the labels are r2 and edited, which adds 1. A new id matches no old entry and a moved
        // row keeps its label, so both add 0: moving a row must not signal a data change.
        for (const QString &old : before)
            changedRows += keyedRow(old).first == id && keyedRow(old).second != label;
    }
    QCOMPARE(labels(kind, *model), expected);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), changedRows);
    // When 1, 2, 3, 4 becomes 4, 2, 1, 3, the index held for id 1 must have gone from row 0 to row
    // 2. When all are replaced, ids 1 and 2 are not in newRow and their indexes must be invalid.
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (!newRow.contains(it.key())) {
            QVERIFY2(!it.value().isValid(), qPrintable(u"row %1 left"_s.arg(it.key())));
            continue;
        }
        QVERIFY(it.value().isValid());
        QCOMPARE(it.value().row(), newRow.value(it.key()));
    }
}

void TestSupportModels::loadStateFollowsTheLoads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("tickets") << u"tickets"_s;
    QTest::addRow("messages") << u"messages"_s;
    QTest::addRow("announcements") << u"announcements"_s;
}

// Each list says its own load state: failed with the kind and text until a load succeeds, and idle
// again for the next account.
void TestSupportModels::loadStateFollowsTheLoads()
{
    QFETCH(QString, kind);
    const QString path = kind == u"tickets"_s ? kTicketListPath
            : kind == u"messages"_s           ? kTicketDetailPath
                                              : kAnnouncementListPath;
    // The load state belongs to the base class the three models share; the cast gives null for a
    // model not derived from it. The one row loaded here is the one that has to survive the
    // failures below.
    auto *list = qobject_cast<KeyedListModel *>(fill(kind, { u"1"_s }));
    QVERIFY(list);
    QCOMPARE(list->loadState(), KeyedListModel::Ready);

    // The message is empty, so the backend gives no words of its own and the text expected below
    // is a general one.
    backend->on("GET", path, FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, QString() } }, 502));
    // Asks with the same arguments as fill, so a failed load concerns the very list that fill
    // loaded. For messages that is ticket 5.
    const auto load = [&] {
        if (kind == u"tickets"_s)
            return tickets()->fetchTickets(1, 50, -1);
        if (kind == u"messages"_s)
            return tickets()->fetchTicketDetail(5);
        return announcements()->fetchPageAnnouncements();
    };
    QVERIFY(!load());
    QCOMPARE(list->loadState(), KeyedListModel::Failed);
    QCOMPARE(list->failureKind(), Failure::Unknown);
    QCOMPARE(list->failureText(), u"Server error, please try again later"_s);
    QVERIFY(!list->loading());
    QCOMPARE(list->rowCount(), 1); // the rows shown stay

    // This time no error code is given and the body holds just a message. The load still fails,
    // but as Refused, and the text is the backend's own.
    backend->on("GET", path, FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"busy"_s } }));
    QVERIFY(!load());
    QCOMPARE(list->failureKind(), Failure::Refused);
    QCOMPARE(list->failureText(), u"busy"_s);

    // A load that succeeds must clear the text of the failure as well as its state.
    fill(kind, { u"2"_s });
    QCOMPARE(list->loadState(), KeyedListModel::Ready);
    QCOMPARE(list->failureText(), QString());

    // Fails once more so that the new sign-in finds a failed list with a row in it. From a list
    // that is ready, the check would not show that a failure is cleared for the next account.
    backend->on("GET", path, FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, QString() } }, 502));
    QVERIFY(!load());
    QVERIFY(signIn(*backend, u"next@example.com"_s, u"tok-next"_s));
    QCOMPARE(list->loadState(), KeyedListModel::Idle);
    QCOMPARE(list->rowCount(), 0);
}

// A QCoreApplication is enough here, as the models are read directly and no view is shown. The moc
// include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSupportModels)
#include "tst_supportmodels.moc"
