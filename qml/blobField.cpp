#include "blobField.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// A rounded rectangle (w × h, corner radius r) turned by degrees about its centre, in colour,
// antialiased, on a transparent image just large enough.
BlobField::Shape turnedShape(qreal w, qreal h, qreal r, qreal degrees, const QColor &color)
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
    painter.setBrush(color);
    QPainterPath path;
    path.addRoundedRect(shape, r, r);
    painter.drawPath(path);
    return { image, QPointF(bounds.left() + w / 2, bounds.top() + h / 2) };
}

// Draws image with its top-left corner at the whole pixel nearest to at.
// Draws shape with the unturned shape's top-left corner at at, the picture at whole pixels.
void place(QPainter *painter, const QPointF &at, const BlobField::Shape &shape, qreal opacity)
{
    const QPointF corner = at + shape.offset;
    painter->setOpacity(opacity);
    painter->drawImage(QPoint(qRound(corner.x()), qRound(corner.y())), shape.image);
}

} // namespace

BlobField::BlobField(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Placed at whole pixels, the pictures need no filtering.
    setAntialiasing(false);
    setMipmap(false);
}

void BlobField::setDrift(qreal &member, qreal value)
{
    if (qFuzzyCompare(member, value))
        return;
    member = value;
    Q_EMIT driftChanged();
    update();
}

void BlobField::setDriftA(qreal value)
{
    setDrift(m_driftA, value);
}

void BlobField::setDriftB(qreal value)
{
    setDrift(m_driftB, value);
}

void BlobField::setBreathe(qreal value)
{
    setDrift(m_breathe, value);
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
    Q_EMIT lookChanged();
    update();
}

const BlobField::Shape &BlobField::circle(int diameter)
{
    auto found = m_circles.find(diameter);
    if (found == m_circles.end())
        found = m_circles.insert(diameter,
                                 turnedShape(diameter, diameter, diameter / 2.0, 0, m_mainColor));
    return *found;
}

void BlobField::paint(QPainter *painter)
{
    if (m_soft.image.isNull())
        m_soft = turnedShape(214, 186, 93, 18, m_softColor);
    if (m_shadow.image.isNull())
        m_shadow = turnedShape(196, 220, 98, -20, m_shadowColor);

    // The breathing circle, centred, 230 to 240 px across.
    const int diameter = qRound(230 + m_breathe * 10);
    const qreal corner = (width() - diameter) / 2;
    place(painter, QPointF(corner, corner), circle(diameter), m_strong ? 0.14 : 0.10);
    place(painter, QPointF(22 + m_driftA * 14, 34 - m_breathe * 8), m_soft, 0.24);
    place(painter, QPointF(16 - m_driftB * 18, 20 + m_driftA * 10), m_shadow,
          m_strong ? 0.18 : 0.16);
    place(painter, QPointF(32 - m_breathe * 10, 30 + m_driftB * 8), circle(188),
          m_strong ? 0.12 : 0.09);
}
