#pragma once

#include "support/announcementContent.h"
#include "support/announcementPictures.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AnnouncementPictureStore;
class QThreadPool;

// One announcement body as the dialog shows it: its filtered text at once, with a place for each
// picture, and its pictures decoded in order on a thread of the pool, never the window's, while it
// is wanted on screen. Each picture fills its place when it is decoded (from the engine's image
// provider, out of the picture store), or leaves what stands for a picture not shown. Which
// pictures are shown depends on their headers alone, however often the decoding stops and goes on.
class AnnouncementBody : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the announcement handler")
    Q_PROPERTY(QString content READ content NOTIFY contentChanged FINAL)
    // Every picture is shown or left out.
    Q_PROPERTY(bool settled READ isSettled NOTIFY settledChanged FINAL)
    // Shown in the dialog, as a body is from the start: set so, what is not decoded yet, or
    // decoded but no longer kept, is decoded. Set otherwise, what waits is not decoded, and a
    // picture being decoded is left at the decoder's next check; what was decoded stays kept
    // while the store has room.
    Q_PROPERTY(bool onScreen READ isOnScreen WRITE setOnScreen NOTIFY onScreenChanged FINAL)

public:
    // Starts decoding the pictures on pool.
    AnnouncementBody(AnnouncementContent::FilteredBody filtered, QThreadPool *pool,
                     QObject *parent = nullptr);
    // A body with no pictures to decode.
    explicit AnnouncementBody(const QString &content, QObject *parent = nullptr);
    ~AnnouncementBody() override;

    QString content() const { return shown; }
    bool isSettled() const { return settled; }
    bool isOnScreen() const { return onScreen; }
    void setOnScreen(bool now);
    // Let go of by the handler: nothing more is decoded, and what is being decoded is dropped.
    void drop();

signals:
    void contentChanged();
    void settledChanged();
    void onScreenChanged();

private:
    struct Job;
    struct Decoded;
    enum class Outcome { Waiting, Shown, LeftOut };

    void show();
    void stop();
    void decode();
    void place(const Decoded &decoded);
    void showPlaced();
    void setSettled(bool now);

    AnnouncementContent::FilteredBody filtered;
    QThreadPool *pool = nullptr;
    std::shared_ptr<AnnouncementPictureStore> store;
    QStringList markup;
    QList<Outcome> outcomes;
    // The id each picture shown is kept under in the store.
    QStringList pictureIds;
    // What is left for the pictures not decoded yet (from the first of them, nextCharged), after
    // those before them: the same whenever their decoding starts.
    AnnouncementPictures::DecodeBudget budget;
    qsizetype nextCharged = 0;
    QString shown;
    bool settled = true;
    bool onScreen = true;
    bool dropped = false;
    bool showQueued = false;
    std::shared_ptr<Job> job;
};
