#pragma once

#include "support/announcementBody.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The pictures of announcement bodies, as their text names them ("image://announcement/<id>"):
// handed out as they were decoded beside the window, so that drawing the body decodes nothing.
class AnnouncementImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The engine serves the bodies' pictures.
    Q_PROPERTY(bool served READ served CONSTANT FINAL)

public:
    // Also installs the engine's image provider for the bodies' pictures.
    static AnnouncementImages *create(QQmlEngine *engine, QJSEngine *);

    bool served() const { return true; }
    // The body of an announcement as the handler hands it out (its "body"), while the handler
    // keeps it; else null.
    Q_INVOKABLE AnnouncementBody *bodyOf(const QVariant &announcement) const;

private:
    explicit AnnouncementImages(QQmlEngine *engine);
};
