#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The hero's drifting blobs in one picture. Each blob's shape is drawn once (again only when its
// colour changes) and a drift step only places the finished shapes at whole pixels: a step
// repaints one rectangle with plain image blends, never a shape fill (which the raster engine
// splits across threads for large areas).
class BlobField : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // Each from 0 to 1: the two drifts and the breathing of the large circle.
    Q_PROPERTY(qreal driftA MEMBER m_driftA WRITE setDriftA NOTIFY driftChanged FINAL)
    Q_PROPERTY(qreal driftB MEMBER m_driftB WRITE setDriftB NOTIFY driftChanged FINAL)
    Q_PROPERTY(qreal breathe MEMBER m_breathe WRITE setBreathe NOTIFY driftChanged FINAL)
    Q_PROPERTY(QColor mainColor MEMBER m_mainColor WRITE setMainColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor softColor MEMBER m_softColor WRITE setSoftColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(
            QColor shadowColor MEMBER m_shadowColor WRITE setShadowColor NOTIFY lookChanged FINAL)
    // The connected look's stronger blobs.
    Q_PROPERTY(bool strong MEMBER m_strong WRITE setStrong NOTIFY lookChanged FINAL)

public:
    // A shape in full colour and where its picture's top-left corner lies from the shape's.
    struct Shape
    {
        QImage image;
        QPointF offset;
    };

    explicit BlobField(QQuickItem *parent = nullptr);

    void setDriftA(qreal value);
    void setDriftB(qreal value);
    void setBreathe(qreal value);
    void setMainColor(const QColor &color);
    void setSoftColor(const QColor &color);
    void setShadowColor(const QColor &color);
    void setStrong(bool strong);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void driftChanged();
    void lookChanged();

private:
    void setDrift(qreal &member, qreal value);
    void setColor(QColor &member, const QColor &color);
    const Shape &circle(int diameter);

    qreal m_driftA = 0;
    qreal m_driftB = 0;
    qreal m_breathe = 0;
    QColor m_mainColor;
    QColor m_softColor;
    QColor m_shadowColor;
    bool m_strong = false;
    // The shapes in full colour, made on first use after a change of colour.
    QHash<int, Shape> m_circles;
    Shape m_soft;
    Shape m_shadow;
};
