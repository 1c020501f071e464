#include "support/announcementBody.h"

#include "support/announcementPictureStore.h"

#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

// What a decoding thread shares with its body: the body to post to while it wants the results,
// and whether the rest is still wanted.
struct AnnouncementBody::Job
{
    QMutex mutex;
    AnnouncementBody *body = nullptr;
    std::atomic_bool canceled = false;
};

// One picture checked: shown from image, with its attributes, or not shown; where its decoding
// was charged to the body's budget, what the budget has left after it.
struct AnnouncementBody::Decoded
{
    qsizetype index = 0;
    std::optional<QImage> image;
    QList<AnnouncementMarkup::Attribute> attributes;
    std::optional<AnnouncementPictures::DecodeBudget> left;
};

namespace {

// The picture written anew by the check, as the image provider hands it out.
std::optional<QImage> pictureOf(const QString &dataUrl)
{
    const qsizetype comma = dataUrl.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(
                QByteArray::fromBase64(QStringView(dataUrl).sliced(comma + 1).toLatin1()), "png"))
        return std::nullopt;
    return image;
}

// The decoding threads run below the window's thread: where Qt's thread priorities change
// nothing (Linux, whose ordinary threads all share one), by a nice value a step above the
// window's, for the rest of the thread's life (it decodes nothing else).
void runBelowTheWindow()
{
#ifdef Q_OS_LINUX
    constexpr int kNiceStep = 5;
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const id_t thread = id_t(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, std::min(19, nice + kNiceStep));
#endif
}

} // namespace

AnnouncementBody::AnnouncementBody(AnnouncementContent::FilteredBody body, QThreadPool *pool,
                                   QObject *parent)
    : QObject(parent),
      filtered(std::move(body)),
      pool(pool),
      store(AnnouncementPictureStore::shared()),
      outcomes(filtered.pictures.size(), Outcome::Waiting),
      pictureIds(filtered.pictures.size())
{
    for (const auto &place : filtered.pictures)
        markup.append(place.placeholder);
    shown = filtered.withPictures(markup);
    settled = outcomes.isEmpty();
    decode();
}

AnnouncementBody::AnnouncementBody(const QString &content, QObject *parent)
    : QObject(parent), shown(content)
{ }

AnnouncementBody::~AnnouncementBody()
{
    drop();
    if (store)
        store->release(pictureIds);
}

void AnnouncementBody::setOnScreen(bool now)
{
    if (now)
        show();
    else
        stop();
    if (onScreen == now)
        return;
    onScreen = now;
    emit onScreenChanged();
}

void AnnouncementBody::show()
{
    if (dropped || outcomes.isEmpty())
        return;
    // A picture the store no longer keeps shows its place again until it is decoded anew.
    bool placesBack = false;
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i] != Outcome::Shown || store->holds(pictureIds[i]))
            continue;
        outcomes[i] = Outcome::Waiting;
        pictureIds[i].clear();
        markup[i] = filtered.pictures[i].placeholder;
        placesBack = true;
    }
    if (placesBack) {
        setSettled(false);
        showPlaced();
    }
    if (!job || job->canceled)
        decode();
}

void AnnouncementBody::stop()
{
    if (!job)
        return;
    job->canceled = true;
    {
        const QMutexLocker lock(&job->mutex);
        job->body = nullptr;
    }
    job.reset();
}

void AnnouncementBody::drop()
{
    dropped = true;
    stop();
}

// Decodes what waits, in order: the pictures decoded before, no longer kept, as they were; the
// pictures not decoded yet, charged to what the budget has left.
void AnnouncementBody::decode()
{
    struct Item
    {
        qsizetype index;
        AnnouncementTree::PicturePlace place;
        bool charged;
    };
    QList<Item> items;
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i] == Outcome::Waiting)
            items.append({ i, filtered.pictures[i], i >= nextCharged });
    }
    if (items.isEmpty() || dropped || !pool)
        return;
    stop();
    job = std::make_shared<Job>();
    job->body = this;
    pool->start([job = job, items, left = budget]() mutable {
        runBelowTheWindow();
        for (const Item &item : std::as_const(items)) {
            if (job->canceled)
                return;
            // A picture decoded before fits the budget it was charged to.
            AnnouncementPictures::DecodeBudget spent
                    = item.charged ? left : AnnouncementPictures::DecodeBudget{};
            spent.stop = &job->canceled;
            Decoded decoded{ item.index, std::nullopt, {}, std::nullopt };
            if (const auto picture = AnnouncementPictures::shownPicture(
                        item.place.source, item.place.attributes, item.place.maxWidth, spent)) {
                decoded.image = pictureOf(picture->source);
                decoded.attributes = picture->attributes;
            }
            // Stopped on the way: no result, shown or not.
            if (job->canceled)
                return;
            if (item.charged) {
                spent.stop = nullptr;
                left = spent;
                decoded.left = spent;
            }
            const QMutexLocker lock(&job->mutex);
            if (!job->body)
                return;
            QMetaObject::invokeMethod(
                    job->body, [body = job->body, decoded] { body->place(decoded); },
                    Qt::QueuedConnection);
        }
    });
}

void AnnouncementBody::place(const Decoded &decoded)
{
    if (dropped || decoded.index >= outcomes.size() || outcomes[decoded.index] != Outcome::Waiting)
        return;
    if (decoded.left) {
        budget = *decoded.left;
        nextCharged = decoded.index + 1;
    }
    const auto &place = filtered.pictures[decoded.index];
    if (decoded.image) {
        const QString id = store->keep(*decoded.image);
        pictureIds[decoded.index] = id;
        outcomes[decoded.index] = Outcome::Shown;
        // Its size written out (the picture's own, unless the check gave the size it is shown
        // at): the text is laid out at once, before the picture is drawn.
        QList<AnnouncementMarkup::Attribute> attributes = decoded.attributes;
        const bool sized
                = std::any_of(attributes.cbegin(), attributes.cend(),
                              [](const auto &attribute) { return attribute.name == u"width"; });
        if (!sized) {
            attributes.append({ u"width"_s, QString::number(decoded.image->width()), true });
            attributes.append({ u"height"_s, QString::number(decoded.image->height()), true });
        }
        markup[decoded.index] = AnnouncementContent::pictureTag(
                u"image://"_s + AnnouncementContent::imageProviderId.toString() + u'/' + id,
                attributes);
    } else {
        outcomes[decoded.index] = Outcome::LeftOut;
        markup[decoded.index] = place.fallback;
    }
    // Pictures decoded together are shown with one layout of the text.
    if (!showQueued) {
        showQueued = true;
        QTimer::singleShot(0, this, &AnnouncementBody::showPlaced);
    }
}

void AnnouncementBody::showPlaced()
{
    showQueued = false;
    const QString next = filtered.withPictures(markup);
    if (next != shown) {
        shown = next;
        emit contentChanged();
    }
    setSettled(!outcomes.contains(Outcome::Waiting));
}

void AnnouncementBody::setSettled(bool now)
{
    if (settled == now)
        return;
    settled = now;
    emit settledChanged();
}
