#include "support/announcementHandler.h"

#include "core/programObjects.h"
#include "auth/authHandler.h"
#include "logCategories.h"
#include "support/announcementBody.h"
#include "support/announcementContent.h"
#include "support/announcementLimits.h"
#include "network/apiEndpoints.h"
#include "network/networkError.h"
#include "network/networkHandler.h"
#include "network/backendCall.h"
#include "network/session.h"
#include "support/sessionCall.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

using namespace BackendCall;

namespace {

constexpr int kPopupPage = 1;
constexpr int kPopupPageSize = 10;
// How long stopWorkers waits for a picture being decoded to reach its decoder's next check.
constexpr int kStopWaitMs = 500;

AuthHandler *auth()
{
    return AuthHandler::getInstance();
}

QUrl announcementListUrl(int page, int size, bool popupOnly)
{
    QUrl url(ApiEndpoints::Announcement::List);
    QUrlQuery query;
    query.addQueryItem(u"page"_s, QString::number(page));
    query.addQueryItem(u"size"_s, QString::number(size));
    if (popupOnly)
        query.addQueryItem(u"popup"_s, u"true"_s);
    url.setQuery(query);
    return url;
}

// The list call; its reply is read into records beside the window, and left in records.
Session::Call listCall(int page, int size, bool popupOnly,
                       const std::shared_ptr<API::ListRecords> &records,
                       Session::Renewal renewal = Session::Renewal::Never)
{
    const QUrl url = announcementListUrl(page, size, popupOnly);
    return { [url](const QString &token) {
                return authorizedRequest(url, token)
                        .maximumReplySize(AnnouncementLimits::kMaxListReplyBytes);
            },
             QByteArrayLiteral("GET"), renewal,
             // Read beside the window: a reply of megabytes, whose bodies too large to show are
             // left out there. The window's thread is handed the envelope and the records.
             [records](const QByteArray &reply) {
                 *records = API::readAnnouncementList(reply, AnnouncementLimits::kMaxBodyBytes);
                 return records->envelope;
             } };
}

// A "success" list reply carries its list: "data" as an object, or an empty array for none.
bool hasListData(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1StringView("data"));
    return data.isObject() || (data.isArray() && data.toArray().isEmpty());
}

void fillVisibleAnnouncements(const API::AnnouncementListResponse &reply, bool popupOnly,
                              std::vector<API::Announcement> &target)
{
    target.clear();
    for (const auto &announcement : reply.data.announcements) {
        if (!announcement.show || (popupOnly && !announcement.popup))
            continue;
        target.push_back(announcement);
        // Kept apart from a body of the same announcement that was not too large.
        if (announcement.contentTooLarge)
            target.back().content = AnnouncementContent::tooLargeMarker.toString();
    }
}

// Whether the body is longer than the client reads, in bytes of UTF-8 as the backend sent it
// (each unit of UTF-16 is at most three).
bool isTooLarge(const QString &body)
{
    if (body.size() * 3 <= AnnouncementLimits::kMaxBodyBytes)
        return false;
    return body.size() > AnnouncementLimits::kMaxBodyBytes
            || body.toUtf8().size() > AnnouncementLimits::kMaxBodyBytes;
}

// Lets go of a list that was shown, on a thread of Qt's pool: the texts of a list of megabytes
// take the window's thread as long to give back as to read. Called once nothing else here holds
// them (the page's rows and the kept bodies included).
void letGoBeside(std::vector<API::Announcement> list)
{
    if (list.empty())
        return;
    QThreadPool::globalInstance()->start([list = std::move(list)]() mutable { list.clear(); });
}

} // namespace

AnnouncementHandler *AnnouncementHandler::getInstance()
{
    return ProgramObjects::one<AnnouncementHandler>([] { return new AnnouncementHandler; });
}

AnnouncementHandler::AnnouncementHandler(QObject *parent)
    : QObject(parent), pictureThreads(std::make_unique<QThreadPool>())
{
    // One body's pictures at a time, and one more for the popup or the page beside it; below the
    // window's thread (see also AnnouncementBody).
    pictureThreads->setMaxThreadCount(2);
    pictureThreads->setThreadPriority(QThread::LowPriority);
    pictureThreads->setObjectName(u"announcement pictures"_s);
    AuthHandler *authHandler = AuthHandler::getInstance();
    const auto fetchPopups = [this]() { fetchPopupAnnouncementsAsync(kPopupPage, kPopupPageSize); };
    connect(authHandler, &AuthHandler::loginSucceeded, this, fetchPopups, Qt::QueuedConnection);
    connect(authHandler, &AuthHandler::sessionRestored, this, fetchPopups, Qt::QueuedConnection);
    connect(authHandler, &AuthHandler::isLoggedInChanged, this, [this]() {
        // A fetch of the previous account no longer holds the busy flag; its reply is dropped.
        frame.setLoading(false);
        resetLists();
        pageRows.resetLoadState();
    });
}

AnnouncementHandler::~AnnouncementHandler()
{
    stopWorkers();
    for (AnnouncementBody *body : std::as_const(shownContents))
        delete body;
    shownContents.clear();
}

bool AnnouncementHandler::stopWorkers()
{
    if (!pictureThreads)
        return !unstoppedWorkers;
    for (AnnouncementBody *body : std::as_const(shownContents))
        body->drop();
    pictureThreads->clear();
    if (!pictureThreads->waitForDone(kStopWaitMs)) {
        qCWarning(lcApp) << "[AnnouncementHandler] A picture's decoding did not stop in time; "
                            "it is left to end on its own";
        // What it still decodes reaches nothing: its body dropped it.
        (void)pictureThreads.release();
        unstoppedWorkers = true;
        return false;
    }
    pictureThreads.reset();
    return true;
}

bool AnnouncementHandler::hasFetchedPageAnnouncements() const
{
    return pageFetched && auth()->userEmail() == pageUserEmail;
}

QVariantMap AnnouncementHandler::announcementToMap(const API::Announcement &announcement) const
{
    return {
        { u"id"_s, announcement.id },
        { u"title"_s, announcement.title },
        { u"content"_s, shownBody(announcement)->content() },
        { u"body"_s, QVariant::fromValue(shownBody(announcement)) },
        { u"show"_s, announcement.show },
        { u"pinned"_s, announcement.pinned },
        { u"popup"_s, announcement.popup },
        { u"created_at"_s, double(announcement.created_at) },
        { u"updated_at"_s, double(announcement.updated_at) },
    };
}

AnnouncementBody *AnnouncementHandler::shownBody(const API::Announcement &announcement) const
{
    const std::pair key(announcement.id, announcement.content);
    auto kept = shownContents.constFind(key);
    if (kept != shownContents.cend())
        return *kept;
    auto *self = const_cast<AnnouncementHandler *>(this);
    // A body over its bound is told, not read.
    AnnouncementBody *body = announcement.contentTooLarge || isTooLarge(key.second)
            ? new AnnouncementBody(
                      u"<p>"_s + AnnouncementContent::tooLargeMarker.toString() + u"</p>"_s, self)
            : new AnnouncementBody(AnnouncementContent::filteredBody(key.second),
                                   pictureThreads.get(), self);
    shownContents.insert(key, body);
    return body;
}

void AnnouncementHandler::forget(AnnouncementBody *body)
{
    // Its results are dropped at once; the object goes once QML no longer reads it.
    body->drop();
    body->deleteLater();
}

void AnnouncementHandler::forgetUnlistedContents()
{
    const auto listed = [this](const std::pair<int, QString> &key) {
        const auto isKey = [&key](const API::Announcement &announcement) {
            return announcement.id == key.first && announcement.content == key.second;
        };
        return std::any_of(popupAnnouncements.begin(), popupAnnouncements.end(), isKey)
                || std::any_of(pageAnnouncements.begin(), pageAnnouncements.end(), isKey);
    };
    shownContents.removeIf([this, &listed](const auto &entry) {
        if (listed(entry.key()))
            return false;
        forget(entry.value());
        return true;
    });
}

bool AnnouncementHandler::fetchVisibleAnnouncements(int page, int size, bool popupOnly,
                                                    std::vector<API::Announcement> &target)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    if (frame.isLoading())
        return false;

    // The page list says its own load state; the popup list has none.
    KeyedListModel *list = popupOnly ? nullptr : &pageRows;
    // The page list is renewed on an expired login, as every other call of the session.
    const auto records = std::make_shared<API::ListRecords>();
    const auto reply = SessionCall::send(
            frame, list,
            listCall(page, size, popupOnly, records,
                     popupOnly ? Session::Renewal::Never : Session::Renewal::OnAnyExpiry));
    if (!reply)
        return false;
    frame.setLoading(false);

    const API::AnnouncementListResponse &response = records->response;
    if (!isSuccess(response.msg) || !hasListData(*reply)) {
        // A malformed "success" leaves the list on show as it is.
        const QString text = failureText(isSuccess(response.msg) ? QString() : response.msg,
                                         u"Failed to fetch announcements"_s);
        const Failure::Kind kind = Session::replyFailureKind(*reply);
        if (list)
            list->setFailed(text, kind);
        emit operationFailed(text, kind);
        return false;
    }
    fillVisibleAnnouncements(response, popupOnly, target);
    forgetUnlistedContents();
    return true;
}

bool AnnouncementHandler::fetchPopupAnnouncements(int page, int size)
{
    std::vector<API::Announcement> shown = popupAnnouncements;
    if (!fetchVisibleAnnouncements(page, size, true, popupAnnouncements))
        return false;
    emit popupAnnouncementsChanged();
    letGoBeside(std::move(shown));
    return true;
}

bool AnnouncementHandler::fetchPageAnnouncements(int page, int size)
{
    std::vector<API::Announcement> shown = pageAnnouncements;
    if (!fetchVisibleAnnouncements(page, size, false, pageAnnouncements))
        return false;
    std::stable_sort(pageAnnouncements.begin(), pageAnnouncements.end(),
                     [](const API::Announcement &a, const API::Announcement &b) {
                         return a.pinned && !b.pinned;
                     });
    pageFetched = true;
    pageUserEmail = auth()->userEmail();
    pageRows.setAnnouncements(pageAnnouncements);
    pageRows.setReady();
    emit pageAnnouncementsChanged();
    letGoBeside(std::move(shown));
    return true;
}

bool AnnouncementHandler::ensurePageAnnouncements(int page, int size)
{
    if (hasFetchedPageAnnouncements())
        return true;
    return fetchPageAnnouncements(page, size);
}

QVariantMap AnnouncementHandler::getPopupAnnouncement(int index) const
{
    if (index < 0 || index >= popupAnnouncementCount())
        return {};
    return announcementToMap(popupAnnouncements[std::size_t(index)]);
}

QVariantMap AnnouncementHandler::getPageAnnouncement(int index) const
{
    if (index < 0 || index >= pageAnnouncementCount())
        return {};
    return announcementToMap(pageAnnouncements[std::size_t(index)]);
}

void AnnouncementHandler::fetchPopupAnnouncementsAsync(int page, int size)
{
    if (!auth()->isLoggedIn())
        return;
    const QString token = auth()->authToken();
    if (token.isEmpty())
        return;
    if (popupFetchInFlight && popupFetchToken == token)
        return;
    popupFetchInFlight = true;
    popupFetchToken = token;

    // Ends the pending mark of this request; false when the reply belongs to an older session.
    const quint64 session = frame.session();
    const auto settle = [this, token, session]() {
        if (session != frame.session())
            return false;
        if (token == popupFetchToken) {
            popupFetchInFlight = false;
            popupFetchToken.clear();
        }
        return true;
    };
    // Meets a renewal at start (a revoked token) like the other calls: waits for it and asks again.
    const auto records = std::make_shared<API::ListRecords>();
    Session::sendAsync(
            this, listCall(page, size, true, records, Session::Renewal::OnAnyExpiry),
            [this, settle, records](const QJsonObject &reply) {
                // A reply sent again after a renewal carries another token: the session decides.
                if (!settle() || !auth()->isLoggedIn())
                    return;
                const API::AnnouncementListResponse &response = records->response;
                if (!isSuccess(response.msg) || !hasListData(reply))
                    return;
                std::vector<API::Announcement> shown = popupAnnouncements;
                fillVisibleAnnouncements(response, true, popupAnnouncements);
                forgetUnlistedContents();
                emit popupAnnouncementsChanged();
                letGoBeside(std::move(shown));
            },
            [settle](const NetworkError &) { settle(); });
}

void AnnouncementHandler::resetLists()
{
    const bool hadPopups = !popupAnnouncements.empty();
    const bool hadPage = !pageAnnouncements.empty() || pageFetched;
    // Let go of once the rows and the kept bodies no longer hold them.
    std::vector<API::Announcement> shownPopups = std::exchange(popupAnnouncements, {});
    std::vector<API::Announcement> shownPage = std::exchange(pageAnnouncements, {});
    const auto letGo = qScopeGuard([&] {
        letGoBeside(std::move(shownPopups));
        letGoBeside(std::move(shownPage));
    });
    popupFetchInFlight = false;
    popupFetchToken.clear();
    pageFetched = false;
    pageUserEmail.clear();
    for (AnnouncementBody *body : std::as_const(shownContents))
        forget(body);
    shownContents.clear();
    if (hadPopups)
        emit popupAnnouncementsChanged();
    if (hadPage) {
        pageRows.setAnnouncements(pageAnnouncements);
        emit pageAnnouncementsChanged();
    }
}
