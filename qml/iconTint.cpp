/*
 * Recolours icons by packing tint and source into an image address that a provider later unpacks.
 * Creating the singleton installs the provider, url() builds the address, and requestImage() loads
 * and tints the picture when QML asks for it.
 */
#include "iconTint.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>

using namespace Qt::StringLiterals;

namespace {

// Must match the host part of the address written out in url().
constexpr auto kProviderId = "tint"_L1;

// Ids are "<AARRGGBB>/<source address>".
class TintProvider : public QQuickImageProvider
{
public:
    TintProvider() : QQuickImageProvider(QQuickImageProvider::Image) { }

    // May run on an image loading thread, so it keeps no state in members.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        // The first slash ends the colour; later ones belong to the source.
        const qsizetype slash = id.indexOf(u'/');
        const QColor tint = QColor::fromRgba(id.left(slash).toUInt(nullptr, 16));
        const QUrl source(id.mid(slash + 1));
        const QString path
                = source.scheme() == "qrc"_L1 ? u':' + source.path() : source.toLocalFile();
        QImageReader reader(path);
        if (requestedSize.isValid() && !requestedSize.isEmpty()) {
            // Scaling while reading keeps an SVG sharp: a 48 × 24 icon asked for at 32 × 32 is
            // read at 32 × 16.
            QSize scaled = reader.size();
            if (scaled.isValid())
                scaled.scale(requestedSize, Qt::KeepAspectRatio);
            reader.setScaledSize(scaled.isValid() ? scaled : requestedSize);
        }
        QImage image = reader.read();
        if (image.isNull()) {
            qWarning().noquote() << "Cannot open icon" << source.toString() << '-'
                                 << reader.errorString();
            return {};
        }
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // SourceIn weights the tint by the alpha already there, so a half-covered edge pixel gets
        // half the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
        painter.end();
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

IconTint::IconTint(QQmlEngine *engine)
{
    if (!engine->imageProvider(kProviderId))
        engine->addImageProvider(kProviderId, new TintProvider);
}

IconTint *IconTint::create(QQmlEngine *engine, QJSEngine *)
{
    return new IconTint(engine);
}

QUrl IconTint::url(const QUrl &source, const QColor &tint) const
{
    if (source.isEmpty())
        return {};
    return QUrl(u"image://tint/"_s + QString::number(tint.rgba(), 16).rightJustified(8, u'0') + u'/'
                + source.toString());
}
