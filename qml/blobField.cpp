#include "blobField.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// A rounded rectangle (w × h, corner radius r) turned by degrees about its centre, in colour at
// opacity, antialiased, on a transparent image just large enough.
BlobField::Shape turnedShape(qreal w, qreal h, qreal r, qreal degrees, const QColor &color,
                             qreal opacity)
{
    QTransform turn;
    turn.rotate(degrees);
    const QRectF shape(-w / 2, -h / 2, w, h);
    const QRect bounds = turn.mapRect(shape).toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-bounds.topLeft());
    painter.setTransform(turn, true);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(opacity);
    painter.setBrush(color);
    QPainterPath path;
    path.addRoundedRect(shape, r, r);
    painter.drawPath(path);
    return { image, QPointF(bounds.left() + w / 2, bounds.top() + h / 2) };
}

// Draws shape with the unturned shape's top-left corner at at, the picture at whole pixels.
void place(QPainter *painter, const QPointF &at, const BlobField::Shape &shape)
{
    const QPointF corner = at + shape.offset;
    painter->drawImage(QPoint(qRound(corner.x()), qRound(corner.y())), shape.image);
}

// From 0 to 1 and back on an eased curve: one cosine over two steps of duration.
qreal wave(qreal time, qreal duration)
{
    return (1 - std::cos(std::numbers::pi * time / duration)) / 2;
}

} // namespace

BlobField::BlobField(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Placed at whole pixels, the pictures need no filtering.
    setAntialiasing(false);
    setMipmap(false);
}

void BlobField::advance(qreal elapsed)
{
    m_driftTime += elapsed;
    m_driftA = wave(m_driftTime, 2200);
    m_driftB = wave(m_driftTime, 2800);
    m_breathe = wave(m_driftTime, 1800);
    Q_EMIT driftChanged();
    update();
}

void BlobField::setColor(QColor &member, const QColor &color)
{
    if (member == color)
        return;
    member = color;
    m_circles.clear();
    m_soft = {};
    m_shadow = {};
    Q_EMIT lookChanged();
    update();
}

void BlobField::setMainColor(const QColor &color)
{
    setColor(m_mainColor, color);
}

void BlobField::setSoftColor(const QColor &color)
{
    setColor(m_softColor, color);
}

void BlobField::setShadowColor(const QColor &color)
{
    setColor(m_shadowColor, color);
}

void BlobField::setStrong(bool strong)
{
    if (m_strong == strong)
        return;
    m_strong = strong;
    m_circles.clear();
    m_shadow = {};
    Q_EMIT lookChanged();
    update();
}

// The breathing circle is 230 to 240 px across and the small one 188: one opacity a diameter.
const BlobField::Shape &BlobField::circle(int diameter, qreal opacity)
{
    auto found = m_circles.find(diameter);
    if (found == m_circles.end())
        found = m_circles.insert(
                diameter, turnedShape(diameter, diameter, diameter / 2.0, 0, m_mainColor, opacity));
    return *found;
}

void BlobField::paint(QPainter *painter)
{
    if (m_soft.image.isNull())
        m_soft = turnedShape(214, 186, 93, 18, m_softColor, 0.24);
    if (m_shadow.image.isNull())
        m_shadow = turnedShape(196, 220, 98, -20, m_shadowColor, m_strong ? 0.18 : 0.16);

    // Places are taken from the field's corner, inside the blank border.
    painter->translate(Margin, Margin);
    // The breathing circle, centred, 230 to 240 px across.
    const int diameter = qRound(230 + m_breathe * 10);
    const qreal corner = (width() - 2 * Margin - diameter) / 2;
    place(painter, QPointF(corner, corner), circle(diameter, m_strong ? 0.14 : 0.10));
    place(painter, QPointF(22 + m_driftA * 14, 34 - m_breathe * 8), m_soft);
    place(painter, QPointF(16 - m_driftB * 18, 20 + m_driftA * 10), m_shadow);
    place(painter, QPointF(32 - m_breathe * 10, 30 + m_driftB * 8),
          circle(188, m_strong ? 0.12 : 0.09));
}
