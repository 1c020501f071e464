#include "qmlTestSupport.h"

#include "realTimeStamps.h"

#include "appinfo.h"
#include "appsettings.h"
#include "contextObjects.h"
#include "connection/service.h"
#include "core/trayHandler.h"
#include "core/databaseHandler.h"
#include "core/linkOpener.h"
#include "core/versionChecker.h"
#include "pressGuard.h"
#include "signInSupport.h"
#include "store/storeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "testPictureFiles.h"
#include "testsupport.h"

#include <QAccessible>
#include <QStandardPaths>
#include <QFile>
#include <QCoreApplication>
#include <QDir>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQuickWindow>
#include <QIcon>
#include <QJSValue>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlError>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {
// Turns a value passed from QML into a JSON reply. A plain value that is neither a list nor a map
// has no JSON document form, so a body of 5 or undefined is sent as an empty object.
FakeBackend::Reply jsonReply(const QVariant &body, int status)
{
    // A JavaScript object may arrive as a QJSValue, nested objects included.
    const QVariant plain = body.metaType() == QMetaType::fromType<QJSValue>()
            ? body.value<QJSValue>().toVariant(QJSValue::ConvertJSObjects)
            : body;
    const QJsonDocument document = QJsonDocument::fromVariant(plain);
    return document.isArray() ? FakeBackend::Reply::json(document.array(), status)
                              : FakeBackend::Reply::json(document.object(), status);
}
} // namespace

QmlTestBackend::QmlTestBackend(QObject *parent) : QObject(parent) { }

void QmlTestBackend::reply(const QString &method, const QString &path, const QVariant &body,
                           int status)
{
    m_backend.on(method.toUtf8(), path, jsonReply(body, status));
}

void QmlTestBackend::replyText(const QString &method, const QString &path, const QString &body,
                               int status)
{
    m_backend.on(method.toUtf8(), path, FakeBackend::Reply::text(body.toUtf8(), status));
}

// The empty text is a placeholder: the request stays unanswered until release() supplies the real
// body and status. This lets a test look at the state in between.
void QmlTestBackend::hold(const QString &method, const QString &path)
{
    m_backend.on(method.toUtf8(), path, FakeBackend::Reply::text({}).held());
}

// Waits for a held request first, so a test may call this straight after the action that sends
// one. False means none arrived in time, and then nothing was released.
bool QmlTestBackend::release(const QVariant &body, int status)
{
    if (!m_backend.waitForHeld(1))
        return false;
    m_backend.releaseHeld(jsonReply(body, status));
    return true;
}

int QmlTestBackend::requestCount(const QString &method, const QString &path) const
{
    return int(m_backend.requests(method.toUtf8(), path).size());
}

QVariantMap QmlTestBackend::lastRequestJson(const QString &method, const QString &path) const
{
    const QList<FakeBackend::Request> requests = m_backend.requests(method.toUtf8(), path);
    return requests.isEmpty() ? QVariantMap() : requests.last().json().toVariantMap();
}

// Flattens a request's query into a map with percent-encoding undone. A name that occurs twice
// keeps its last value: a=1&a=2 gives {a: 2}.
static QVariantMap queryItems(const FakeBackend::Request &request)
{
    QVariantMap items;
    for (const auto &[name, value] : request.query.queryItems(QUrl::FullyDecoded))
        items.insert(name, value);
    return items;
}

QVariantMap QmlTestBackend::lastRequestQuery(const QString &method, const QString &path) const
{
    const QList<FakeBackend::Request> requests = m_backend.requests(method.toUtf8(), path);
    return requests.isEmpty() ? QVariantMap() : queryItems(requests.last());
}

// One map for each matching request, in the order the backend lists them, so a test can follow
// paging or repeated fetches.
QVariantList QmlTestBackend::requestQueries(const QString &method, const QString &path) const
{
    QVariantList queries;
    for (const FakeBackend::Request &request : m_backend.requests(method.toUtf8(), path))
        queries.append(queryItems(request));
    return queries;
}

// Drops the answers as well as the log, so a test that calls this must register its replies again,
// and requestCount() starts from zero.
void QmlTestBackend::clear()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
}

bool QmlTestBackend::signIn(const QString &email, const QString &token)
{
    return TestSupport::signIn(m_backend, email, u"secret"_s, token);
}

// Serves a manifest whose minimum is the running version itself, the lowest value that still lets
// this build through, then runs the real check against it. The route has to be in place before the
// check starts, or its request would find no answer.
bool QmlTestBackend::passVersionCheck(const QString &updateUrl)
{
    const QJsonObject manifest{ { u"min_version"_s, QString::fromLatin1(AppInfo::Version) },
                                { u"update_url"_s, updateUrl } };
    // The backend matches on the path alone, so the host is stripped from the manifest's URL.
    m_backend.on("GET", QUrl(AppInfo::versionManifestUrl()).path(),
                 FakeBackend::Reply::json(manifest));
    VersionChecker *checker = VersionChecker::getInstance();
    checker->checkMinimumSupportedVersion();
    // Until the check ends, which its own request timeout (15 s) bounds: a process's first
    // request, with every core busy, can take more than a few seconds.
    return QTest::qWaitFor([checker] { return !checker->isChecking(); }, 20000)
            && checker->canUseApp();
}

namespace {
const char *const kBrowserSchemes[]
        = { "http", "https", "file", "ftp", "mailto", "javascript", "data" };
}

// Qt drops a handler when its object is destroyed.
QmlUrlRecorder::QmlUrlRecorder(QObject *parent) : QObject(parent)
{
    // Qt calls the handler by name, so openUrl must stay invokable. A scheme has one handler at a
    // time: a second recorder would take these over from the first.
    for (const char *scheme : kBrowserSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
    setAvailable(true);
}

QmlUrlRecorder::~QmlUrlRecorder()
{
    // The installed function is replaced by an empty one, so link opening no longer gets the
    // desktop described by this recorder.
    LinkOpener_Testing::setDesktop({});
}

// The desktop's portal and the host's opener never take part; Qt's own way (this recorder)
// only while available.
void QmlUrlRecorder::setAvailable(bool available)
{
    // The temporary directory also marks that PATH has been changed. PATH is put back before the
    // directory is deleted, so it does not name a directory that is gone.
    if (m_openerDir) {
        qputenv("PATH", m_path);
        m_openerDir.reset();
    }
    // The flag is captured by value because the function is called long after this method has
    // returned.
    LinkOpener_Testing::setDesktop([available] {
        LinkOpener::Desktop desktop;
        desktop.platform = available;
        return desktop;
    });
    // The desktop above is installed even when the flag stays the same, because useFailingOpener()
    // swaps it without touching m_available. Going from available to the failing opener and back
    // to available thus restores the desktop but emits nothing.
    if (available == m_available)
        return;
    m_available = available;
    emit availableChanged();
}

void QmlUrlRecorder::clear()
{
    m_urls.clear();
    setAvailable(true);
    emit urlsChanged();
}

// Puts a script named xdg-open first on PATH that prints an error and exits with 3, and turns Qt's
// own way off, so opening a link goes through a command that fails. It lasts until setAvailable()
// or clear().
bool QmlUrlRecorder::useFailingOpener()
{
    // PATH is saved on the first call only. Saving it again would store the value that already has
    // the script's directory in front, and setAvailable() would then restore that.
    if (!m_openerDir) {
        m_path = qgetenv("PATH");
        m_openerDir = std::make_unique<QTemporaryDir>();
    }
    QFile script(m_openerDir->filePath(u"xdg-open"_s));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(
            "#!/bin/sh\necho 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3\n");
    script.close();
    // findExecutable() skips files without execute permission, so without this the script would
    // not be found.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(m_openerDir->path()) + ':' + m_path);
    // What this machine has, found as the client finds it: the opener on PATH.
    LinkOpener_Testing::setDesktop([] {
        LinkOpener::Desktop desktop;
        desktop.platform = false;
        desktop.xdgOpen = QStandardPaths::findExecutable(u"xdg-open"_s);
        return desktop;
    });
    return !QStandardPaths::findExecutable(u"xdg-open"_s).isEmpty();
}

void QmlUrlRecorder::openUrl(const QUrl &url)
{
    m_urls.append(url.toString());
    emit urlsChanged();
}

// The saved font doubles as the state: set means the bundled fonts are in use. Asking twice for
// the same state does nothing, so the font to go back to is not overwritten by the bundled one.
void QmlScreenshots::useBundledFonts(bool use)
{
    if (use && !m_fontBefore) {
        m_fontBefore = QGuiApplication::font();
        QmlTest::useBundledFonts();
    } else if (!use && m_fontBefore) {
        QGuiApplication::setFont(*m_fontBefore);
        m_fontBefore.reset();
    }
}

// Processor time used by all threads of the process, in milliseconds; time spent sleeping or
// waiting does not count. For example, 1 s and 500,000,000 ns give 1000 + 500 = 1500.
double QmlProcessorClock::milliseconds() const
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1000 + double(time.tv_nsec) / 1e6;
}

// The same for the calling thread alone. Called from QML, that is the thread the engine runs on.
double QmlProcessorClock::threadMilliseconds() const
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1000 + double(time.tv_nsec) / 1e6;
}

// Measures how long the event loop is kept from running. The timer is due every 20 ms on this
// object's thread, so a tick that comes late shows that something held the thread up. A coarse
// timer would add its own drift to the figures.
QmlFrameGapMeter::QmlFrameGapMeter(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(20);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &QmlFrameGapMeter::tick);
}

// All baselines are taken before the timer starts. The last thread time equals the starting one,
// so the first tick measures from here and not from an earlier run.
void QmlFrameGapMeter::start()
{
    const QmlProcessorClock clock;
    m_clock.start();
    m_lastTick = 0;
    m_startThread = m_lastThread = clock.threadMilliseconds();
    m_startProcess = clock.milliseconds();
    m_longestGap = m_longestBusyGap = 0;
    m_timer->start();
}

// Keeps two maxima for the stretch since the previous tick: time on the clock and processor time
// of this thread. A 200 ms sleep raises the first to about 200 and barely moves the second, while
// 200 ms of computing raises both. An idle run shows a longest gap of about 20.
void QmlFrameGapMeter::tick()
{
    const double now = double(m_clock.nsecsElapsed()) / 1e6;
    const double thread = QmlProcessorClock().threadMilliseconds();
    m_longestGap = std::max(m_longestGap, now - m_lastTick);
    m_longestBusyGap = std::max(m_longestBusyGap, thread - m_lastThread);
    m_lastTick = now;
    m_lastThread = thread;
}

QVariantMap QmlFrameGapMeter::stop()
{
    // Counts the stretch since the last timer tick too. Otherwise a block that lasts right up to
    // this call would be missed, as the timer had no chance to fire.
    tick();
    m_timer->stop();
    const QmlProcessorClock clock;
    // This thread's share is taken off the process total to get the other threads: 300 ms for the
    // process with 120 ms here leaves 180.
    const double thread = clock.threadMilliseconds() - m_startThread;
    return { { u"longestGap"_s, m_longestGap },
             { u"longestBusyGap"_s, m_longestBusyGap },
             { u"windowThread"_s, thread },
             { u"otherThreads"_s, clock.milliseconds() - m_startProcess - thread } };
}

// Zero or a negative value brings back the platform's interval. That is read once, on the first
// call and before the first change made here, and is shared by all instances.
void QmlDoubleClickInterval::set(int milliseconds)
{
    static const int platforms = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(milliseconds > 0 ? milliseconds
                                                                                : platforms);
}

// Filtering on the application shows this object the keys of every window, whether real, sent by
// Qt Test or sent by the methods below. From them it learns the latest stamps.
QmlLateKeys::QmlLateKeys(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

QmlLateKeys::~QmlLateKeys()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

// Watches and lets everything through. Only windows count, because a window passes the key on to
// its items and the same press would otherwise be seen again.
bool QmlLateKeys::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && watched->isWindowType()) {
        const quint64 stamp = static_cast<QKeyEvent *>(event)->timestamp();
        if (event->type() == QEvent::KeyPress)
            m_lastPressed = stamp;
        // Only a stamp ahead of this clock sets it: each restart on a key stamped by it would
        // drop the moment between the stamp and the key's coming, and over thousands of keys
        // the clock would fall behind the platform's.
        if (stamp > quint64(stampNow())) {
            // Say the last stamp was 1000 and 50 ms have passed, so the clock reads 1050. A key
            // stamped 1060 moves it to 1060; one stamped 1040 leaves it alone.
            m_lastStamp = stamp;
            m_sinceLast.start();
        }
    }
    return false;
}

// Sends a key stamped the given number of milliseconds after the latest press, whatever the real
// time is. With the last press at 5000 and after at 300 it is stamped 5300, and a second such call
// gives 5600, since each click becomes the latest press.
void QmlLateKeys::click(QQuickItem *item, int key, int after)
{
    clickStamped(item, key, double(m_lastPressed + quint64(after)));
}

// Estimates the present moment on the clock that key stamps use: the newest stamp plus the time
// since it came. Before the first stamped key there is no timer to read, and the result is 0.
double QmlLateKeys::stampNow() const
{
    return double(m_lastStamp + (m_sinceLast.isValid() ? quint64(m_sinceLast.elapsed()) : 0));
}

// Imitates a key held down, with a fresh stamp for each event. Platforms differ in what they send
// for a repeat: with pairs it is a release and a press, both marked as auto-repeat, otherwise a
// press alone. Two repeats with pairs give six events, the first press and the last release being
// the unmarked ones. Without an item in a window nothing is sent.
void QmlLateKeys::hold(QQuickItem *item, int key, int repeats, bool pairs)
{
    QWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    const QString text = key == Qt::Key_Space               ? u" "_s
            : key == Qt::Key_Return || key == Qt::Key_Enter ? u"\r"_s
                                                            : QString();
    const auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
        event.setTimestamp(quint64(stampNow()));
        QCoreApplication::sendEvent(window, &event);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        if (pairs)
            send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
}

// Press and release carry the same stamp, so the key seems to be down for no time. The events go
// to the window, not the item, so the item must have focus to receive them.
void QmlLateKeys::clickStamped(QQuickItem *item, int key, double stamp)
{
    QWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    const QString text = key == Qt::Key_Space ? u" "_s
            : key == Qt::Key_Return           ? u"\r"_s
                                              : QString();
    for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        event.setTimestamp(quint64(stamp));
        QCoreApplication::sendEvent(window, &event);
    }
    m_lastPressed = quint64(stamp);
}

QmlLateClicks::QmlLateClicks(QObject *parent)
    : QObject(parent), m_startMs(RealTimeStamps::steadyMs())
{
    QCoreApplication::instance()->installEventFilter(this);
}

QmlLateClicks::~QmlLateClicks()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

// Arms a shift for the next mouse or touch press, which will seem to come this many milliseconds
// after the previous press of its kind. A negative value disarms it.
void QmlLateClicks::stampNextAfter(int after)
{
    m_after = after;
    // Ahead of every filter installed since (the window's press guard): the last installed sees
    // an event first.
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

// Gives mouse events a real time stamp, then moves the armed gesture back in time, and lets each
// event through changed in place. Only windows are handled: items get the events from their
// window, and a second pass would shift a stamp twice.
bool QmlLateClicks::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWindowType())
        return false;
    bool touch = false;
    bool begins = false;
    bool ends = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A mouse press made of a touch carries the touch's stamp.
        touch = mouse->source() != Qt::MouseEventNotSynthesized;
        begins = event->type() == QEvent::MouseButtonPress;
        // With two buttons down, the release of the first does not end the gesture; only the
        // release that leaves no button pressed does.
        ends = event->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton;
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch = true;
        begins = event->type() == QEvent::TouchBegin;
        ends = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel;
        break;
    default:
        return false;
    }
    // Every type that gets past the switch is a mouse or touch event, which makes this cast valid.
    auto *input = static_cast<QInputEvent *>(event);
    // Whole milliseconds of the clock the press guard reads: a stamp of the millisecond a press
    // is made converts to that millisecond, never to one before the guard's last answer.
    if (!touch)
        RealTimeStamps::stampNow(input, m_startMs);
    if (begins && m_after >= 0 && !m_shifting) {
        // Made late, never in the future: no platform stamps a press before it comes.
        const quint64 last = touch ? m_lastTouch : m_lastMouse;
        // With the last press at 5000 and after at 400 the target is 5400. A press stamped 5650
        // gets a shift of -250 and lands on it. One stamped 5200 would need +200, so the shift is
        // capped at 0 and it keeps 5200.
        m_shift = qMin(qint64(last + quint64(m_after)) - qint64(input->timestamp()), qint64(0));
        m_shifting = true;
        m_shiftingTouch = touch;
        // Used up by this press: the next one keeps its real time unless it is armed again.
        m_after = -1;
    }
    // The whole gesture moves by the same amount, so the time between press, moves and release
    // stays true. Input of the other kind that arrives meanwhile is left alone.
    if (m_shifting && touch == m_shiftingTouch) {
        input->setTimestamp(quint64(qint64(input->timestamp()) + m_shift));
        if (ends)
            m_shifting = false;
    }
    // Recorded after the shift, so the next armed press counts from the stamp that the window saw,
    // not from the real time.
    if (begins && event->type() != QEvent::MouseButtonDblClick) {
        if (touch)
            m_lastTouch = input->timestamp();
        else
            m_lastMouse = input->timestamp();
    }
    return false;
}

QString QmlTestPictures::pngDataUrl(int width, int height) const
{
    return TestSupport::pngDataUrl(QSize(width, height));
}

QmlTestPictures::QmlTestPictures(QObject *parent) : QObject(parent) { }

QmlTestPictures::~QmlTestPictures() = default;

// The type is passed in rather than fixed, so a test can label the SVG, plain or gzipped, with a
// media type that does not match its content.
QString QmlTestPictures::fanningOutSvgDataUrl(int depth, const QString &type, bool compressed) const
{
    const QByteArray svg = TestPictures::fanningOutSvg(depth);
    return TestPictures::dataUrl(type.toLatin1(), compressed ? TestPictures::gzipped(svg) : svg);
}

QString QmlTestPictures::iconDataUrl(int size) const
{
    return TestPictures::dataUrl("image/x-icon", TestPictures::ico(QSize(size, size)));
}

// Builds a picture whose decoding cost grows with count while its dimensions stay fixed for the
// shape: 2048 by 2048 for jpegScans, 1 by 1 for bmpRuns. An unknown shape gives an empty string,
// so a misspelt name shows up as a missing picture.
QString QmlTestPictures::costlyPictureDataUrl(const QString &shape, int count) const
{
    using namespace TestPictures;
    if (shape == u"jpegScans")
        return dataUrl("image/jpeg", progressiveJpeg(QSize(2048, 2048), count));
    if (shape == u"pngText")
        return dataUrl("image/png", pngWithCompressedChunks("zTXt", count, 8 * 1024 * 1024));
    if (shape == u"gifFrames")
        return dataUrl("image/gif", gifFrames(QSize(1024, 1024), count));
    if (shape == u"bmpRuns")
        return dataUrl("image/bmp", rleBmp(QSize(1, 1), count));
    return {};
}

QString QmlTestPictures::arithmeticJpegDataUrl(int side, int components, int scans,
                                               int scanBytes) const
{
    using namespace TestPictures;
    return dataUrl("image/jpeg",
                   arithmeticJpeg(QSize(side, side), components, scans, scanBytes, 0xCA));
}

QString QmlTestPictures::interlacedPng16DataUrl(int side) const
{
    using namespace TestPictures;
    return dataUrl("image/png", interlacedPng16(gradient(QSize(side, side))));
}

namespace {
// Qt's message handler is a plain function without user data, so its counters must be global. A
// set "before" means that counting is on.
struct TextImageCount
{
    QtMessageHandler before = nullptr;
    int waits = 0;
    int loads = 0;
};
TextImageCount textImageCount;

// Counts by the opening words of Qt Quick's own debug lines, so it depends on their wording. Debug
// lines of that category are swallowed, counted or not; all other messages go on to the previous
// handler, so Qt Test still sees its warnings.
void countTextImageLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg && qstrcmp(context.category, "qt.quick.text") == 0) {
        if (text.startsWith(u"done downloading"_s) || text.startsWith(u"failed to load"_s))
            ++textImageCount.waits;
        else if (text.startsWith(u"loading"_s))
            ++textImageCount.loads;
        return;
    }
    textImageCount.before(type, context, text);
}
} // namespace

QmlTextImageWaits::~QmlTextImageWaits()
{
    stop();
}

void QmlTextImageWaits::start()
{
    // Ends a count still running. Without this the handler would save itself as the previous one
    // and then call itself without end.
    stop();
    textImageCount = { qInstallMessageHandler(countTextImageLines), 0, 0 };
    // Switched on after the handler is in place, so the extra debug lines do not reach the
    // previous handler. stop() goes the other way round for the same reason.
    QLoggingCategory::setFilterRules(u"qt.quick.text.debug=true"_s);
}

// Returns the counts and puts logging back. They are copied first because the reset clears them;
// stopping again, or without a start, gives two zeros.
QVariantMap QmlTextImageWaits::stop()
{
    const QVariantMap counted{ { u"waits"_s, textImageCount.waits },
                               { u"loads"_s, textImageCount.loads } };
    if (textImageCount.before) {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(textImageCount.before);
        textImageCount = {};
    }
    return counted;
}

// Makes the outside files on first use and keeps them, so that outsideFilesTouched() later asks
// about the same ones. If they could not be made the result is empty, which a test should check
// before it relies on the picture.
QString QmlTestPictures::svgNamingOutsideFile(bool fifo, const QString &type)
{
    if (!m_outside)
        m_outside = std::make_unique<TestPictures::OutsideFiles>();
    if (!m_outside->isReady())
        return {};
    return TestPictures::dataUrl(
            type.toLatin1(),
            TestPictures::svgNaming(fifo ? m_outside->fifo() : m_outside->picture()));
}

// False also when svgNamingOutsideFile() was not called before, as there is then nothing to touch.
bool QmlTestPictures::outsideFilesTouched()
{
    return m_outside && m_outside->touched();
}

bool QmlScreenshots::enabled() const
{
    return !qEnvironmentVariableIsEmpty("APPCLIENT_SCREENSHOT_DIR");
}

// Accepts an item or a window, and in both cases saves the whole window. Returns false without a
// window, without the directory variable, or when the file cannot be written.
bool QmlScreenshots::save(QObject *item, const QString &name) const
{
    auto *quickItem = qobject_cast<QQuickItem *>(item);
    auto *window = quickItem ? quickItem->window() : qobject_cast<QQuickWindow *>(item);
    const QString dir = qEnvironmentVariable("APPCLIENT_SCREENSHOT_DIR");
    if (!window || dir.isEmpty())
        return false;
    QDir().mkpath(dir);
    return window->grabWindow().save(QDir(dir).filePath(name + u".png"_s));
}

namespace {
// Qt's update handler carries no user data, so it finds the reader through this pointer. The
// reader created last is the one that hears announcements.
QmlScreenReader *listeningReader = nullptr;

void recordUpdate(QAccessibleEvent *event)
{
    if (listeningReader && event->type() == QAccessible::Announcement)
        listeningReader->record(static_cast<QAccessibleAnnouncementEvent *>(event)->message());
}
} // namespace

QmlScreenReader::QmlScreenReader(QObject *parent) : QObject(parent)
{
    listeningReader = this;
    QAccessible::installUpdateHandler(recordUpdate);
}

QmlScreenReader::~QmlScreenReader()
{
    // A reader that has been replaced must not remove the handler, or its destruction would
    // silence the newer one.
    if (listeningReader == this) {
        listeningReader = nullptr;
        QAccessible::installUpdateHandler(nullptr);
    }
}

void QmlScreenReader::listen(bool listening)
{
    QAccessible::setActive(listening);
}

void QmlScreenReader::clear()
{
    if (m_said.isEmpty())
        return;
    m_said.clear();
    emit saidChanged();
}

void QmlScreenReader::record(const QString &message)
{
    m_said << message;
    emit saidChanged();
}

// Returns what assistive technology would be told about an item. An object without an accessible
// interface gives an empty map, so its fields read as undefined in QML rather than false.
QVariantMap QmlScreenReader::read(QObject *item) const
{
    QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!node)
        return {};
    const QAccessible::State state = node->state();
    return { { u"role"_s, int(node->role()) },
             { u"name"_s, node->text(QAccessible::Name) },
             { u"description"_s, node->text(QAccessible::Description) },
             { u"focusable"_s, bool(state.focusable) },
             { u"focused"_s, bool(state.focused) },
             { u"checkable"_s, bool(state.checkable) },
             { u"checked"_s, bool(state.checked) },
             { u"invisible"_s, bool(state.invisible) },
             { u"passwordEdit"_s, bool(state.passwordEdit) } };
}

// Lists direct children only, each as role number and name: a button called Save reads "43:Save".
// Children without an interface are left out, so positions may differ from the node's own indexes.
QStringList QmlScreenReader::children(QObject *item) const
{
    QStringList found;
    QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (QAccessibleInterface *child = node->child(i))
            found << QString::number(int(child->role())) + u':' + child->text(QAccessible::Name);
    }
    return found;
}

namespace QmlTest {

namespace {
// Engine warnings that arrived while no test function ran (loading a file, between test cases).
QStringList warningsOutsideTests;
} // namespace

void failOnEngineWarnings(QQmlEngine *engine)
{
    // The engine emits the signal before it prints the warning. Inside a test function the
    // printed text is made a failure through Qt Test's own handler, so that a warning the test
    // expects (ignoreWarning) still passes.
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            const QString text = warning.toString();
            if (QTest::currentTestFunction())
                QTest::failOnWarning(QRegularExpression(
                        QRegularExpression::anchoredPattern(QRegularExpression::escape(text))));
            else
                warningsOutsideTests << text;
        }
    });
}

// A run whose tests all pass still fails if the engine warned outside them. The texts are printed
// here because no test function was there to report them.
int runQuickTest(int argc, char **argv, const char *name, const char *sourceDir, QObject *setup)
{
    const int result = quick_test_main_with_setup(argc, argv, name, sourceDir, setup);
    if (warningsOutsideTests.isEmpty())
        return result;
    for (const QString &text : std::as_const(warningsOutsideTests))
        fprintf(stderr, "FAIL: engine warning outside a test function: %s\n", qPrintable(text));
    return 1;
}

void useBundledFonts()
{
    // Registered once a process, however often asked for.
    static bool registered = false;
    const QDir fonts(u":/fonts"_s);
    for (const QString &file : fonts.entryList({ u"*.ttf"_s, u"*.otf"_s }, QDir::Files))
        if (!registered && QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            qWarning() << "Failed to register bundled font" << file;
    // Set after the loop, so every file is tried on the first call. Later calls still list the
    // files but skip registering them.
    registered = true;
    // Applied on every call, since QmlScreenshots may have put the earlier font back in between.
    // Families are tried in order, the second serving characters that the first lacks.
    QFont font;
    font.setFamilies({ u"Noto Sans SC"_s, u"Inter"_s });
    QGuiApplication::setFont(font);
}

// Calls the singleton's start method by name, so a renamed method or another argument type is
// noticed only when this runs. It then aborts the process, as tests would otherwise compare
// untranslated text.
void startTranslations(QQmlEngine *engine, const QUrl &settingsFile)
{
    QObject *translations = engine->singletonInstance<QObject *>("appclient", "Translations");
    const bool started = translations
            && QMetaObject::invokeMethod(translations, "start", Q_ARG(QUrl, settingsFile));
    if (!started)
        qFatal("Translations could not be started");
}

// Call before the engine loads any QML: the controls style is read when the controls are first
// loaded, and the two names decide where settings and data files are looked up.
void prepareApplication()
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    TestSupport::trustTestCertificate();
}

QmlTestBackend *publish(QQmlEngine *engine)
{
    // As start-up does: the files checked first, then the database open, so fetched
    // subscriptions are stored.
    ContextObjects::checkFiles();
    if (DatabaseHandler::getInstance()->initializeDatabase())
        SubscriptionHandler::getInstance()->loadFromDatabase();
    auto *backend = new QmlTestBackend(engine);
    // A function rather than a value, so the address is read when the store needs it and a version
    // check made after this point still counts.
    StoreHandler::setPublicSiteSource([] { return VersionChecker::getInstance()->updateUrl(); });
    QQmlContext *context = engine->rootContext();
    ContextObjects::publish(context, new service(engine), new TrayHandler(QIcon(), false, engine));
    context->setContextProperty(u"testBackend"_s, backend);
    context->setContextProperty(u"openedUrls"_s, new QmlUrlRecorder(engine));
    context->setContextProperty(u"screenshots"_s, new QmlScreenshots(engine));
    context->setContextProperty(u"screenReader"_s, new QmlScreenReader(engine));
    context->setContextProperty(u"processorClock"_s, new QmlProcessorClock(engine));
    context->setContextProperty(u"frameGaps"_s, new QmlFrameGapMeter(engine));
    context->setContextProperty(u"testPictures"_s, new QmlTestPictures(engine));
    context->setContextProperty(u"textImageWaits"_s, new QmlTextImageWaits(engine));
    context->setContextProperty(u"doubleClickInterval"_s, new QmlDoubleClickInterval(engine));
    context->setContextProperty(u"lateKeys"_s, new QmlLateKeys(engine));
    // The window's press guard first: the stamps are set before it sees them.
    engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1);
    context->setContextProperty(u"lateClicks"_s, new QmlLateClicks(engine));
    // Connected before translations start, so that engine warnings from that step are caught as
    // well.
    failOnEngineWarnings(engine);
    startTranslations(engine, QUrl::fromLocalFile(openAppSettings()->fileName()));
    return backend;
}

void useBundledFontsForScreenshots()
{
    if (!qEnvironmentVariableIsEmpty("APPCLIENT_SCREENSHOT_DIR"))
        useBundledFonts();
}

bool saveScreenshot(QObject *window, const QString &name)
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    const QString dir = qEnvironmentVariable("APPCLIENT_SCREENSHOT_DIR");
    if (!quickWindow || dir.isEmpty())
        return false;
    QDir().mkpath(dir);
    return quickWindow->grabWindow().save(QDir(dir).filePath(name + u".png"_s));
}

} // namespace QmlTest
