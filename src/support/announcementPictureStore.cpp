/*
 * Keeps decoded pictures in a cache bounded by bytes and hands them out by id. keep stores a copy
 * and returns the id that holds, find and release take later. A mutex guards the cache, in lookups
 * too, since each one changes the order of use.
 */
#include "support/announcementPictureStore.h"

#include <QMutexLocker>

#include <atomic>

namespace {
// Counted across all stores, so an id from a store that is gone never names a picture in a newer
// one.
std::atomic<quint64> lastId = 0;
} // namespace

std::shared_ptr<AnnouncementPictureStore> AnnouncementPictureStore::shared()
{
    Q_CONSTINIT static QBasicMutex mutex;
    Q_CONSTINIT static std::weak_ptr<AnnouncementPictureStore> current;
    const QMutexLocker lock(&mutex);
    std::shared_ptr<AnnouncementPictureStore> store = current.lock();
    if (!store) {
        store = std::make_shared<AnnouncementPictureStore>();
        current = store;
    }
    return store;
}

AnnouncementPictureStore::AnnouncementPictureStore(qint64 maxBytes) : m_pictures(maxBytes) { }

QString AnnouncementPictureStore::keep(const QImage &image)
{
    const QString id = QString::number(++lastId);
    const QMutexLocker lock(&m_mutex);
    // The cache owns the copy, and deletes it at once if it alone exceeds the bound; the id then
    // finds nothing.
    m_pictures.insert(id, new QImage(image), image.sizeInBytes());
    return id;
}

bool AnnouncementPictureStore::holds(const QString &id)
{
    const QMutexLocker lock(&m_mutex);
    return m_pictures.object(id) != nullptr;
}

void AnnouncementPictureStore::release(const QStringList &ids)
{
    const QMutexLocker lock(&m_mutex);
    for (const QString &id : ids)
        m_pictures.remove(id);
}

QImage AnnouncementPictureStore::find(const QString &id)
{
    if (id == boxId) {
        // A faint grey that shows on a light page and a dark one alike.
        QImage box(1, 1, QImage::Format_ARGB32);
        box.fill(qRgba(128, 128, 128, 40));
        return box;
    }
    const QMutexLocker lock(&m_mutex);
    const QImage *picture = m_pictures.object(id);
    // Copied while locked: another thread's keep or release could delete the cached picture
    // afterwards.
    return picture ? *picture : QImage();
}

qint64 AnnouncementPictureStore::bytes() const
{
    const QMutexLocker lock(&m_mutex);
    return m_pictures.totalCost();
}
