#include "announcementImages.h"

#include "support/announcementBody.h"
#include "support/announcementContent.h"
#include "support/announcementPictureStore.h"

#include <QQmlEngine>
#include <QQuickImageProvider>

namespace {

// Hands out the pictures the bodies name, already decoded, at once on the window's thread (a
// look-up): the text engine never waits for one, so a place never draws Qt's stand-in for a
// picture still loading, only the neutral box while its picture is decoded, then the picture.
class PictureProvider : public QQuickImageProvider
{
public:
    PictureProvider()
        : QQuickImageProvider(QQuickImageProvider::Image),
          m_store(AnnouncementPictureStore::shared())
    { }

    // A picture no longer kept (its body was let go while the text still names it) is drawn as
    // the neutral box, not as a failure.
    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        QImage image = m_store->find(id);
        if (image.isNull())
            image = m_store->find(AnnouncementPictureStore::boxId.toString());
        if (size)
            *size = image.size();
        return image;
    }

private:
    const std::shared_ptr<AnnouncementPictureStore> m_store;
};

} // namespace

AnnouncementImages::AnnouncementImages(QQmlEngine *engine)
{
    const QString id = AnnouncementContent::imageProviderId.toString();
    if (!engine->imageProvider(id))
        engine->addImageProvider(id, new PictureProvider);
}

AnnouncementImages *AnnouncementImages::create(QQmlEngine *engine, QJSEngine *)
{
    return new AnnouncementImages(engine);
}

AnnouncementBody *AnnouncementImages::bodyOf(const QVariant &announcement) const
{
    return announcement.toMap().value(QStringLiteral("body")).value<AnnouncementBody *>();
}
