#include "announcementImages.h"

#include "support/announcementContent.h"
#include "support/announcementPictureStore.h"

#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickTextureFactory>
#include <QQuickWindow>

namespace {

// The picture of id; where the store no longer keeps it (its body was let go of while the text
// still names it), the neutral box, not a failure.
QImage pictureOrBox(AnnouncementPictureStore &store, const QString &id)
{
    const QImage picture = store.find(id);
    return picture.isNull() ? store.find(AnnouncementPictureStore::boxId.toString()) : picture;
}

// A picture of the store as the text engine holds on to it: by its id, read from the store each
// time the text is laid out anew. The engine keeps what it loaded for as long as the text item
// lives; this way it keeps no picture, only the name of one.
class StoredPicture : public QQuickTextureFactory
{
public:
    StoredPicture(std::shared_ptr<AnnouncementPictureStore> store, const QString &id, QSize size)
        : m_store(std::move(store)), m_id(id), m_size(size)
    { }

    QSGTexture *createTexture(QQuickWindow *window) const override
    {
        return window->createTextureFromImage(image());
    }
    QSize textureSize() const override { return m_size; }
    int textureByteCount() const override { return m_size.width() * m_size.height() * 4; }
    QImage image() const override { return pictureOrBox(*m_store, m_id); }

private:
    const std::shared_ptr<AnnouncementPictureStore> m_store;
    const QString m_id;
    const QSize m_size;
};

// Hands out the pictures the bodies name, decoded already, at once on the window's thread (a
// look-up): the text engine never waits for one, so a place never draws Qt's stand-in for a
// picture still loading, only the neutral box while its picture is decoded, then the picture.
class PictureProvider : public QQuickImageProvider
{
public:
    PictureProvider()
        : QQuickImageProvider(QQuickImageProvider::Texture),
          m_store(AnnouncementPictureStore::shared())
    { }

    QQuickTextureFactory *requestTexture(const QString &id, QSize *size, const QSize &) override
    {
        const QSize found = pictureOrBox(*m_store, id).size();
        if (size)
            *size = found;
        return new StoredPicture(m_store, id, found);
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
