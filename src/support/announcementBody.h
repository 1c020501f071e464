#pragma once

#include "support/announcementContent.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QThreadPool;

// One announcement body as the dialog shows it: its filtered text at once, with a place for each
// picture, and its pictures decoded in order on a thread of the pool, never the window's. Each
// picture fills its place when it is decoded (from the engine's image provider), or leaves what
// stands for a picture not shown. What is still decoded when the body is destroyed is dropped.
class AnnouncementBody : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the announcement handler")
    Q_PROPERTY(QString content READ content NOTIFY contentChanged FINAL)
    // Every picture is shown or left out.
    Q_PROPERTY(bool settled READ isSettled NOTIFY settledChanged FINAL)

public:
    // Starts decoding the pictures on pool.
    AnnouncementBody(AnnouncementContent::FilteredBody filtered, QThreadPool *pool,
                     QObject *parent = nullptr);
    // A body with no pictures to decode.
    explicit AnnouncementBody(const QString &content, QObject *parent = nullptr);
    ~AnnouncementBody() override;

    QString content() const { return shown; }
    // What is still decoded is no longer wanted: its results are dropped.
    void drop();
    bool isSettled() const { return settled; }

signals:
    void contentChanged();
    void settledChanged();

private:
    struct Job;
    struct Decoded;

    void place(const Decoded &decoded);
    void showPlaced();

    AnnouncementContent::FilteredBody filtered;
    QStringList markup;
    QStringList pictureIds;
    QString shown;
    int pending = 0;
    bool settled = true;
    bool showQueued = false;
    std::shared_ptr<Job> job;
};
