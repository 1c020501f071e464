#include "announcementImages.h"

#include "support/announcementContent.h"
#include "support/announcementPictureStore.h"

#include <QQmlEngine>
#include <QQuickImageProvider>

namespace {

// A picture already decoded, handed over as soon as the loader listens: the text engine loads
// pictures of the engine's providers through its loader thread only when a provider answers this
// way (and warns of a loaded one it waits for otherwise).
class PictureResponse : public QQuickImageResponse
{
public:
    explicit PictureResponse(QImage image) : m_image(std::move(image))
    {
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override { return {}; }

private:
    QImage m_image;
};

class PictureProvider : public QQuickAsyncImageProvider
{
public:
    // A picture no longer kept (its body was let go while the text still names it) is drawn as
    // the neutral box, not as a failure.
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &) override
    {
        const QImage image = AnnouncementPictureStore::find(id);
        return new PictureResponse(
                image.isNull()
                        ? AnnouncementPictureStore::find(AnnouncementPictureStore::boxId.toString())
                        : image);
    }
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
