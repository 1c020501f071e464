#include "support/announcementPictureStore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace AnnouncementPictureStore {

namespace {

struct Store
{
    QMutex mutex;
    QHash<QString, QImage> pictures;
    quint64 next = 0;
};

Store &store()
{
    static Store value;
    return value;
}

} // namespace

QString keep(const QImage &image)
{
    Store &kept = store();
    const QMutexLocker lock(&kept.mutex);
    const QString id = QString::number(++kept.next);
    kept.pictures.insert(id, image);
    return id;
}

void release(const QStringList &ids)
{
    Store &kept = store();
    const QMutexLocker lock(&kept.mutex);
    for (const QString &id : ids)
        kept.pictures.remove(id);
}

QImage find(const QString &id)
{
    if (id == boxId) {
        // A faint grey that shows on a light page and a dark one alike.
        QImage box(1, 1, QImage::Format_ARGB32);
        box.fill(qRgba(128, 128, 128, 40));
        return box;
    }
    Store &kept = store();
    const QMutexLocker lock(&kept.mutex);
    return kept.pictures.value(id);
}

} // namespace AnnouncementPictureStore
