#include "support/announcementBody.h"

#include "support/announcementPictureStore.h"
#include "support/announcementPictures.h"

#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>

using namespace Qt::StringLiterals;

// What a decoding thread shares with its body: the body to post to while it lives, and whether
// the rest is still wanted.
struct AnnouncementBody::Job
{
    QMutex mutex;
    AnnouncementBody *body = nullptr;
    std::atomic_bool canceled = false;
};

// One picture checked: shown from image, with its attributes, or not shown.
struct AnnouncementBody::Decoded
{
    qsizetype index = 0;
    std::optional<QImage> image;
    QList<AnnouncementMarkup::Attribute> attributes;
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

} // namespace

AnnouncementBody::AnnouncementBody(AnnouncementContent::FilteredBody body, QThreadPool *pool,
                                   QObject *parent)
    : QObject(parent),
      filtered(std::move(body)),
      pending(int(filtered.pictures.size())),
      settled(pending == 0)
{
    for (const auto &place : filtered.pictures)
        markup.append(place.placeholder);
    shown = filtered.withPictures(markup);
    if (pending == 0)
        return;
    job = std::make_shared<Job>();
    job->body = this;
    const auto places = filtered.pictures;
    const auto decode = [job = job, places]() {
        AnnouncementPictures::DecodeBudget budget;
        for (qsizetype i = 0; i < places.size(); ++i) {
            if (job->canceled)
                return;
            const auto &place = places[i];
            Decoded decoded{ i };
            if (const auto picture = AnnouncementPictures::shownPicture(
                        place.source, place.attributes, place.maxWidth, budget)) {
                decoded.image = pictureOf(picture->source);
                decoded.attributes = picture->attributes;
            }
            const QMutexLocker lock(&job->mutex);
            if (!job->body)
                return;
            QMetaObject::invokeMethod(
                    job->body, [body = job->body, decoded] { body->place(decoded); },
                    Qt::QueuedConnection);
        }
    };
    pool->start(decode);
}

AnnouncementBody::AnnouncementBody(const QString &content, QObject *parent)
    : QObject(parent), shown(content)
{ }

AnnouncementBody::~AnnouncementBody()
{
    drop();
    AnnouncementPictureStore::release(pictureIds);
}

void AnnouncementBody::drop()
{
    if (!job)
        return;
    job->canceled = true;
    {
        const QMutexLocker lock(&job->mutex);
        job->body = nullptr;
    }
    job.reset();
    // Posted before the drop: never placed.
    pending = 0;
}

void AnnouncementBody::place(const Decoded &decoded)
{
    if (decoded.index >= markup.size() || pending == 0)
        return;
    const auto &place = filtered.pictures[decoded.index];
    if (decoded.image) {
        const QString id = AnnouncementPictureStore::keep(*decoded.image);
        pictureIds.append(id);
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
        markup[decoded.index] = place.fallback;
    }
    --pending;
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
    if (pending == 0 && !settled) {
        settled = true;
        emit settledChanged();
    }
}
