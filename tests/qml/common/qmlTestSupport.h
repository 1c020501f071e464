#pragma once

// Qt Quick Tests against the real handlers: the nine handlers published under the
// names start-up uses, and the fake backend reachable from QML as `testBackend`.
//
//   class Setup : public QObject
//   {
//       Q_OBJECT
//   public slots:
//       void applicationAvailable() { QmlTest::prepareApplication(); }
//       void qmlEngineAvailable(QQmlEngine *engine) { QmlTest::publish(engine); }
//   };
//   int main(int argc, char **argv)
//   {
//       QTEST_SET_MAIN_SOURCE_PATH
//       Setup setup;
//       return QmlTest::runQuickTest(argc, argv, "pages", QUICK_TEST_SOURCE_DIR, &setup);
//   }
//
// In QML: testBackend.reply("GET", "/v1/...", {msg: "success", data: {...}}),
// testBackend.hold(...) / testBackend.release(...), testBackend.signIn("a@b.c", "token"),
// testBackend.requestCount("GET", "/v1/..."), testBackend.passVersionCheck("https://site"),
// openedUrls.urls (what reached the system browser); the page under test gets the context objects
// as its typed required properties.

#include "fakeBackend.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QTemporaryDir>

#include <QFont>

#include <memory>
#include <optional>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;
class QUrl;

class QmlTestBackend : public QObject
{
    Q_OBJECT

public:
    explicit QmlTestBackend(QObject *parent = nullptr);

    FakeBackend &backend() { return m_backend; }

    // Answers method + path with body (an object or array, sent as JSON) and status.
    Q_INVOKABLE void reply(const QString &method, const QString &path, const QVariant &body,
                           int status = 200);
    // Answers with a raw text body (for replies that are not JSON).
    Q_INVOKABLE void replyText(const QString &method, const QString &path, const QString &body,
                               int status = 200);
    // Keeps every request to method + path until release().
    Q_INVOKABLE void hold(const QString &method, const QString &path);
    // Waits for a held request (up to 5 s) and answers every held one with body.
    Q_INVOKABLE bool release(const QVariant &body, int status = 200);
    // How many requests are held now.
    Q_INVOKABLE int heldCount() const { return m_backend.heldCount(); }
    Q_INVOKABLE int requestCount(const QString &method, const QString &path) const;
    // The JSON body of the last request to method + path (empty when there was none).
    Q_INVOKABLE QVariantMap lastRequestJson(const QString &method, const QString &path) const;
    // The query items of the last request to method + path (empty when there was none).
    Q_INVOKABLE QVariantMap lastRequestQuery(const QString &method, const QString &path) const;
    // The query items of every request to method + path, oldest first.
    Q_INVOKABLE QVariantList requestQueries(const QString &method, const QString &path) const;
    Q_INVOKABLE void clear();
    // Signs the real session in through the fake login route.
    Q_INVOKABLE bool signIn(const QString &email, const QString &token);
    // Runs the real version check against a manifest that allows this version and publishes
    // updateUrl; true once the check has passed.
    Q_INVOKABLE bool passVersionCheck(const QString &updateUrl);

private:
    FakeBackend m_backend;
};

// Stands in for the system browser: every URL handed to LinkOpener, Qt.openUrlExternally or
// QDesktopServices is recorded instead of opened. Published as `openedUrls`. With `available`
// false nothing can open a link, as in a build root without a browser. useFailingOpener() puts a
// real xdg-open on PATH that takes every link and exits with a failure, as one does where no
// browser is set up.
class QmlUrlRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY availableChanged)

public:
    explicit QmlUrlRecorder(QObject *parent = nullptr);
    ~QmlUrlRecorder() override;

    QStringList urls() const { return m_urls; }
    bool available() const { return m_available; }
    void setAvailable(bool available);
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool useFailingOpener();

public slots:
    void openUrl(const QUrl &url);

signals:
    void urlsChanged();
    void availableChanged();

private:
    QStringList m_urls;
    bool m_available = true;
    std::unique_ptr<QTemporaryDir> m_openerDir; // the failing xdg-open
    QByteArray m_path; // PATH before the failing opener
};

// Saves pictures of the window an item is in to the folder named by APPCLIENT_SCREENSHOT_DIR.
// Published as `screenshots`.
class QmlScreenshots : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled CONSTANT)

public:
    using QObject::QObject;

    bool enabled() const;
    Q_INVOKABLE bool save(QObject *item, const QString &name) const;
    // Draws what is made from now on with the bundled fonts and the application's family stack,
    // as the client does (a test of line breaks needs the real glyphs); with false, with the
    // font from before.
    Q_INVOKABLE void useBundledFonts(bool use);

private:
    std::optional<QFont> m_fontBefore;
};

// Listens as a screen reader would: records every announcement the window makes
// (QAccessibleAnnouncementEvent) and reads an item's accessible interface. Published as
// `screenReader`.
class QmlScreenReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList said READ said NOTIFY saidChanged)

public:
    explicit QmlScreenReader(QObject *parent = nullptr);
    ~QmlScreenReader() override;

    QStringList said() const { return m_said; }
    // Tells the controls that a screen reader listens (offscreen none does), as they would have
    // been told when made; with false, that none listens any more.
    Q_INVOKABLE void listen(bool listening = true);
    Q_INVOKABLE void clear();
    // The item's interface as a screen reader reads it: role (QAccessible::Role), name,
    // description, and the states focusable, focused, checkable, checked, invisible,
    // passwordEdit.
    Q_INVOKABLE QVariantMap read(QObject *item) const;
    // The named interfaces of the children of the item's interface, in the tree's order, with
    // their role and name ("role:name").
    Q_INVOKABLE QStringList children(QObject *item) const;

    void record(const QString &message);

signals:
    void saidChanged();

private:
    QStringList m_said;
};

// The processor time the test process has used, for work budgets that a machine with every core
// busy does not stretch.
class QmlProcessorClock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE double milliseconds() const;
    // The processor time the calling thread (the window's, from QML) has used.
    Q_INVOKABLE double threadMilliseconds() const;
};

// How long the window's thread went without turning to its events while a measure ran: a timer
// of 20 ms on that thread, and for each wait between its ticks the time it took and the
// processor time that thread spent in it (what the thread itself ran, which a busy machine does
// not stretch). Published as `frameGaps`.
class QmlFrameGapMeter : public QObject
{
    Q_OBJECT

public:
    explicit QmlFrameGapMeter(QObject *parent = nullptr);

    Q_INVOKABLE void start();
    // The measure since start(): "longestGap" and "longestBusyGap" (the longest wait between
    // ticks, by the clock and by the thread's processor time), "windowThread" (the processor time
    // of the window's thread) and "otherThreads" (that of the rest of the process), in ms.
    Q_INVOKABLE QVariantMap stop();

private:
    void tick();

    QTimer *m_timer;
    QElapsedTimer m_clock;
    double m_lastTick = 0;
    double m_lastThread = 0;
    double m_startThread = 0;
    double m_startProcess = 0;
    double m_longestGap = 0;
    double m_longestBusyGap = 0;
};

// The platform's double-click interval, which the guards hold for: a test whose double press
// waits on a reply lengthens it, so that a loaded machine's slow reply still falls within it.
class QmlDoubleClickInterval : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QmlDoubleClickInterval() override { set(0); }

    // 0 puts the platform's own back.
    Q_INVOKABLE void set(int milliseconds);
};

// Keys as a busy machine hands them to the window: stamped by the platform when they were
// pressed, handled only later. Published as `lateKeys`.
class QmlLateKeys : public QObject
{
    Q_OBJECT

public:
    explicit QmlLateKeys(QObject *parent = nullptr);
    ~QmlLateKeys() override;

    // Presses and lets go key in item's window now, stamped after milliseconds after the last
    // key pressed in any window.
    Q_INVOKABLE void click(QQuickItem *item, int key, int after);
    // The stamp a key pressed now carries: the last key's that came ahead of this clock, and the
    // time since it came.
    Q_INVOKABLE double stampNow() const;
    // Presses and lets go key in item's window now, stamped as made at stamp.
    Q_INVOKABLE void clickStamped(QQuickItem *item, int key, double stamp);
    // Holds key down in item's window for repeats of the platform's repeats, flagged as repeats,
    // each after a release flagged so too where pairs (as X11 sends them), and lets it go.
    Q_INVOKABLE void hold(QQuickItem *item, int key, int repeats, bool pairs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    quint64 m_lastPressed = 0;
    quint64 m_lastStamp = 0;
    QElapsedTimer m_sinceLast;
};

// Mouse input stamped as a platform stamps it, by a clock that runs with time: Qt Test's own
// stamps of a mouse press come a fixed step after the last, however long the test waited between,
// and the window's press guard decides by the stamps. And clicks and taps as a busy machine hands
// them to the window: the next press, handled when the test makes it, is stamped as made shortly
// after the last one of its kind. Made after the window's press guard, it sees every event first.
// Published as `lateClicks`.
class QmlLateClicks : public QObject
{
    Q_OBJECT

public:
    explicit QmlLateClicks(QObject *parent = nullptr);
    ~QmlLateClicks() override;

    // The next mouse press or touch a window receives, until its release or end, is stamped
    // after milliseconds after the last mouse press (or touch) before it, or as made now where
    // that is still to come.
    Q_INVOKABLE void stampNextAfter(int after);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 m_startMs = 0;
    quint64 m_lastMouse = 0;
    quint64 m_lastTouch = 0;
    int m_after = -1;
    // The press being stamped anew: how far its stamps move, and whether by touch.
    qint64 m_shift = 0;
    bool m_shifting = false;
    bool m_shiftingTouch = false;
};

namespace TestPictures {
class OutsideFiles;
}

// Pictures for bodies under test: a PNG of one colour of any size, as inline data, and pictures
// that are not raster pictures. Published as `testPictures`.
class QmlTestPictures : public QObject
{
    Q_OBJECT

public:
    explicit QmlTestPictures(QObject *parent = nullptr);
    ~QmlTestPictures() override;

    Q_INVOKABLE QString pngDataUrl(int width, int height) const;
    // An SVG whose groups fan out to 10^depth shapes, as inline data that names the type given;
    // compressed as an .svgz file holds it.
    Q_INVOKABLE QString fanningOutSvgDataUrl(int depth, const QString &type,
                                             bool compressed = false) const;
    // An icon file of one picture, as inline data.
    Q_INVOKABLE QString iconDataUrl(int size) const;
    // A raster picture whose decoding does far more than its size says, as inline data:
    // "jpegScans" (a 2048 x 2048 progressive JPEG of count scans), "pngText" (a PNG of one pixel
    // with count compressed text chunks of 8 MB), "gifFrames" (a GIF of count frames) or
    // "bmpRuns" (a BMP of one pixel with count runs past its row).
    Q_INVOKABLE QString costlyPictureDataUrl(const QString &shape, int count) const;
    // A progressive arithmetic-coded JPEG (SOF10), side x side, of components full-size
    // components and scans DC scans over all of them, scanBytes bytes each: the decoder takes its
    // binary decisions at every block of every component in every scan, however few the bytes.
    Q_INVOKABLE QString arithmeticJpegDataUrl(int side, int components, int scans,
                                              int scanBytes) const;
    // A gradient of side x side as a PNG of 16-bit samples, interlaced: an ordinary picture of
    // the slowest kind to decode for its size.
    Q_INVOKABLE QString interlacedPng16DataUrl(int side) const;
    // An SVG that draws a picture file, or reads a FIFO, in a folder of their own outside the
    // body, as inline data that names the type given.
    Q_INVOKABLE QString svgNamingOutsideFile(bool fifo, const QString &type);
    // Whether anything opened those files since they were first named (a reader waiting on the
    // FIFO is let go).
    Q_INVOKABLE bool outsideFilesTouched();

private:
    std::unique_ptr<TestPictures::OutsideFiles> m_outside;
};

// The pictures Qt Quick's text items asked for while a count ran, and how many of them they had to
// wait for (while one loads, each layout or drawing of its text decodes Qt's stand-in picture in
// its place): told by Qt's own debug lines of its text items, which the count keeps out of the
// test's output. Published as `textImageWaits`.
class QmlTextImageWaits : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QmlTextImageWaits() override;

    Q_INVOKABLE void start();
    // The count since start(): "loads" (pictures asked for) and "waits" (of those, the ones that
    // came only later, that the text waited for).
    Q_INVOKABLE QVariantMap stop();
};

namespace QmlTest {
// Offscreen-friendly settings shared by every runner (style, application names, trusted test CA).
void prepareApplication();
// The bundled fonts with the application's family stack, so pictures show Chinese glyphs (the
// test executable links the font resources).
void useBundledFonts();
// Makes every warning of the engine fail the running test function (outside one: the run, see
// runQuickTest). Qt Test's own message handler, installed when the first test case starts,
// never passes messages on, so this listens to the engine instead.
void failOnEngineWarnings(QQmlEngine *engine);
// quick_test_main_with_setup, failing the run also for engine warnings outside test functions.
int runQuickTest(int argc, char **argv, const char *name, const char *sourceDir, QObject *setup);
// Starts the Translations singleton with the settings file, as Main does.
void startTranslations(QQmlEngine *engine, const QUrl &settingsFile);
// Publishes the real handlers, a QmlTestBackend (`testBackend`), a QmlUrlRecorder (`openedUrls`),
// a QmlScreenshots (`screenshots`) and the other helpers above on the engine's root context, and
// hands start-up's file check to AppInfo; returns the backend.
QmlTestBackend *publish(QQmlEngine *engine);
// With APPCLIENT_SCREENSHOT_DIR set: the bundled fonts and the application's family stack, so
// pictures have Chinese glyphs.
void useBundledFontsForScreenshots();
// Saves the window's picture as <name>.png under APPCLIENT_SCREENSHOT_DIR; false without it.
bool saveScreenshot(QObject *window, const QString &name);
} // namespace QmlTest
