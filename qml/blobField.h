#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The hero's drifting blobs in one picture. Each blob's shape is drawn once, with its opacity
// (again only when the look changes), and a drift step only places the finished shapes at whole
// pixels: a step repaints one rectangle with plain image blends, never a shape fill (which the
// raster engine splits across threads for large areas).
class BlobField : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // Each from 0 to 1: the two drifts and the breathing of the large circle.
    Q_PROPERTY(qreal driftA READ driftA NOTIFY driftChanged FINAL)
    Q_PROPERTY(qreal driftB READ driftB NOTIFY driftChanged FINAL)
    Q_PROPERTY(qreal breathe READ breathe NOTIFY driftChanged FINAL)
    // Drift time (ms) so far: it stands still between steps, so blobs out of sight go on from
    // where they stopped.
    Q_PROPERTY(qreal driftTime READ driftTime NOTIFY driftChanged FINAL)
    Q_PROPERTY(QColor mainColor MEMBER m_mainColor WRITE setMainColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor softColor MEMBER m_softColor WRITE setSoftColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(
            QColor shadowColor MEMBER m_shadowColor WRITE setShadowColor NOTIFY lookChanged FINAL)
    // The connected look's stronger blobs.
    Q_PROPERTY(bool strong MEMBER m_strong WRITE setStrong NOTIFY lookChanged FINAL)
    // The blank border around the blob field: the blobs' places are taken from the field's
    // corner, this far inside the item, so that a blob drifting past the field's edge is drawn
    // whole (the turned shadow blob reaches 7 px past its left edge).
    Q_PROPERTY(int margin READ margin CONSTANT FINAL)

public:
    // A shape in full colour and where its picture's top-left corner lies from the shape's.
    struct Shape
    {
        QImage image;
        QPointF offset;
    };

    explicit BlobField(QQuickItem *parent = nullptr);

    qreal driftA() const { return m_driftA; }
    qreal driftB() const { return m_driftB; }
    qreal breathe() const { return m_breathe; }
    void setMainColor(const QColor &color);
    void setSoftColor(const QColor &color);
    void setShadowColor(const QColor &color);
    void setStrong(bool strong);
    qreal driftTime() const { return m_driftTime; }
    static constexpr int Margin = 8;
    int margin() const { return Margin; }

    // One drift step of elapsed ms: driftA, driftB and breathe each go from 0 to 1 and back on
    // an eased (sine) curve, for ever, one cosine over two steps of 2.2, 2.8 and 1.8 s.
    Q_INVOKABLE void advance(qreal elapsed);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void driftChanged();
    void lookChanged();

private:
    void setColor(QColor &member, const QColor &color);
    const Shape &circle(int diameter, qreal opacity);

    qreal m_driftA = 0;
    qreal m_driftB = 0;
    qreal m_breathe = 0;
    qreal m_driftTime = 0;
    QColor m_mainColor;
    QColor m_softColor;
    QColor m_shadowColor;
    bool m_strong = false;
    // The shapes in their colours and opacities, made on first use after a change of look.
    QHash<int, Shape> m_circles;
    Shape m_soft;
    Shape m_shadow;
};
