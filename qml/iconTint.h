#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Monochrome icons in any colour, drawn by the image loader rather than by a shader effect: the
// same picture on every scene graph (the software one has no effects) and no layer per icon.
class IconTint : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Also installs the engine's image provider for the addresses url() gives.
    static IconTint *create(QQmlEngine *engine, QJSEngine *);

    // The address of source (a local or resource SVG or raster image) with every drawn pixel
    // in tint, keeping its coverage.
    Q_INVOKABLE QUrl url(const QUrl &source, const QColor &tint) const;

private:
    // Not default-constructible, so the engine makes it through create().
    explicit IconTint(QQmlEngine *engine);
};
