#pragma once

#include "network/requestFrame.h"
#include "support/announcementModel.h"
#include "support/announcementRecords.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class AnnouncementBody;
class QThreadPool;

// The operator's announcements for the signed-in user: the popup list shown after start and
// the page list, pinned announcements first.
class AnnouncementHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(int popupAnnouncementCount READ popupAnnouncementCount NOTIFY
                       popupAnnouncementsChanged FINAL)
    Q_PROPERTY(int pageAnnouncementCount READ pageAnnouncementCount NOTIFY pageAnnouncementsChanged
                       FINAL)
    Q_PROPERTY(bool hasFetchedPageAnnouncements READ hasFetchedPageAnnouncements NOTIFY
                       pageAnnouncementsChanged FINAL)
    Q_PROPERTY(AnnouncementListModel *pageModel READ pageModel CONSTANT FINAL)

public:
    static AnnouncementHandler *getInstance();

    explicit AnnouncementHandler(QObject *parent = nullptr);
    ~AnnouncementHandler() override;

    bool isLoading() const { return frame.isLoading(); }
    int popupAnnouncementCount() const { return int(popupAnnouncements.size()); }
    int pageAnnouncementCount() const { return int(pageAnnouncements.size()); }
    bool hasFetchedPageAnnouncements() const;
    // The popup fetch that follows a sign-in is still waiting for its reply.
    bool isFetchingPopups() const { return popupFetchInFlight; }
    // The page list, one row per announcement.
    AnnouncementListModel *pageModel() { return &pageRows; }
    // Stops the pictures' decoding, for good: nothing waiting is decoded, and a picture being
    // decoded is left at the decoder's next check, waited for a moment at most. False where a
    // thread takes longer: it is left to end on its own, and still uses Qt, so the program
    // leaves rather than destroying what it uses. The end of the program does it first.
    bool stopWorkers();

public slots:
    bool fetchPopupAnnouncements(int page = 1, int size = 10);
    bool fetchPageAnnouncements(int page = 1, int size = 50);
    bool ensurePageAnnouncements(int page = 1, int size = 50);
    QVariantMap getPopupAnnouncement(int index) const;
    QVariantMap getPageAnnouncement(int index) const;

signals:
    void isLoadingChanged();
    void popupAnnouncementsChanged();
    void pageAnnouncementsChanged();
    void operationFailed(const QString &error, Failure::Kind kind);

private:
    void fetchPopupAnnouncementsAsync(int page, int size);
    bool fetchVisibleAnnouncements(int page, int size, bool popupOnly,
                                   std::vector<API::Announcement> &target);
    QVariantMap announcementToMap(const API::Announcement &announcement) const;
    // The body as the dialog shows it: filtered the first time it is asked for, then kept, its
    // pictures decoded beside the window.
    AnnouncementBody *shownBody(const API::Announcement &announcement) const;
    // Forgets the kept bodies of announcements that neither list holds any more: what is still
    // decoded for them is dropped.
    void forgetUnlistedContents();
    void forget(AnnouncementBody *body);
    void resetLists();

    std::vector<API::Announcement> popupAnnouncements;
    std::vector<API::Announcement> pageAnnouncements;
    bool popupFetchInFlight = false;
    QString popupFetchToken;
    bool pageFetched = false;
    QString pageUserEmail;
    AnnouncementListModel pageRows;
    // The filtered bodies, by announcement id and body.
    mutable QHash<std::pair<int, QString>, AnnouncementBody *> shownContents;
    // Where the bodies' pictures are decoded: never the window's thread.
    std::unique_ptr<QThreadPool> pictureThreads;
    // A decoding that did not stop in time still runs on a thread of its own.
    bool unstoppedWorkers = false;

    RequestFrame<AnnouncementHandler> frame{ this };
};
