#include "restReport.h"

#include "auth/authHandler.h"
#include "connection/service.h"
#include "core/versionChecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
constexpr int kPollMs = 100;
constexpr int kSettleMs = 3000;
constexpr int kSetupLimitMs = 60000;

struct Sample
{
    double cpuSeconds = 0;
    long long switches = 0;
};

// CPU time of the whole process and its context switches (each a sleep and a wake-up, or a
// thread made to give way).
Sample sample()
{
    Sample result;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    result.cpuSeconds = double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
    // Summed over every thread the process has had, those that ended included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.switches = usage.ru_nvcsw + usage.ru_nivcsw;
    return result;
}

// Context switches (voluntary and involuntary) of each thread now alive, by thread id, with its
// name; the main thread is the GUI thread.
struct ThreadSample
{
    QByteArray name;
    long long switches = 0;
};

QHash<QByteArray, ThreadSample> threadSamples()
{
    QHash<QByteArray, ThreadSample> result;
    const QDir tasks(u"/proc/self/task"_s);
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + u"/comm"_s));
        QFile status(tasks.filePath(tid + u"/status"_s));
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        ThreadSample thread;
        thread.name = comm.readAll().trimmed();
        if (tid.toLatin1() == self)
            thread.name = "GUI:" + thread.name;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")
                || line.startsWith("nonvoluntary_ctxt_switches:"))
                thread.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        result.insert(tid.toLatin1(), thread);
    }
    return result;
}

// Wake-ups per second of each thread name over the measured time (threads of one name summed;
// a thread started meanwhile counts from zero), one line each, the busiest first.
void printThreadWakeups(const QHash<QByteArray, ThreadSample> &before,
                        const QHash<QByteArray, ThreadSample> &after, double seconds)
{
    QMap<QByteArray, long long> byName;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        byName[it->name] += it->switches - before.value(it.key()).switches;
    QList<std::pair<long long, QByteArray>> rows;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        rows.append({ it.value(), it.key() });
    std::ranges::sort(rows, std::greater<>());
    for (const auto &[switches, name] : rows) {
        std::printf("rest_thread_wakeups=%.1f %s\n", double(switches) / seconds,
                    QByteArray(name).replace(' ', '_').constData());
    }
}

// Resident memory (kB) from /proc/self/status.
long long residentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

void fail(const char *what)
{
    std::printf("rest_error=%s\n", what);
    std::fflush(stdout);
    QCoreApplication::exit(1);
}

// Polls until the condition holds, then runs next; gives up after the set-up limit.
void when(std::function<bool()> condition, std::function<void()> next, const char *what)
{
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto timer = new QTimer(qApp);
    timer->setInterval(kPollMs);
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        if (condition()) {
            timer->deleteLater();
            next();
        } else if (waited->elapsed() > kSetupLimitMs) {
            timer->deleteLater();
            fail(what);
        }
    });
    timer->start();
}

// What one drift step changes on screen, over the first steps of the settling time: each step's
// picture against the one before, the pixels that changed and the largest change of a colour
// channel (0-255); prints the medians and the largest.
void watchSteps(QQuickWindow *window, QObject *clock)
{
    struct Steps
    {
        QImage last;
        QList<int> changed, delta;
        QMetaObject::Connection connection;
    };
    auto steps = std::make_shared<Steps>();
    const auto report = [steps] {
        if (!steps->connection)
            return;
        QObject::disconnect(steps->connection);
        steps->connection = {};
        if (steps->changed.isEmpty())
            return;
        std::ranges::sort(steps->changed);
        std::ranges::sort(steps->delta);
        std::printf("rest_step_changed_px=%d\n", steps->changed.at(steps->changed.size() / 2));
        std::printf("rest_step_changed_px_max=%d\n", steps->changed.constLast());
        std::printf("rest_step_delta=%d\n", steps->delta.at(steps->delta.size() / 2));
        std::printf("rest_step_delta_max=%d\n", steps->delta.constLast());
        std::fflush(stdout);
    };
    // Each step starts a zero timer: the picture is taken once the step's handlers have run.
    auto *grab = new QTimer(window);
    grab->setSingleShot(true);
    grab->setInterval(0);
    const int index = clock->metaObject()->indexOfSignal("step(double)");
    if (index < 0)
        return;
    steps->connection = QObject::connect(
            clock, clock->metaObject()->method(index), grab,
            grab->metaObject()->method(grab->metaObject()->indexOfSlot("start()")));
    QObject::connect(grab, &QTimer::timeout, window, [=] {
        const QImage picture = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        if (!steps->last.isNull() && steps->last.size() == picture.size()) {
            int changed = 0, delta = 0;
            for (int y = 0; y < picture.height(); ++y) {
                const auto *a = reinterpret_cast<const QRgb *>(steps->last.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    if (a[x] == b[x])
                        continue;
                    ++changed;
                    delta = std::max({ delta, std::abs(qRed(a[x]) - qRed(b[x])),
                                       std::abs(qGreen(a[x]) - qGreen(b[x])),
                                       std::abs(qBlue(a[x]) - qBlue(b[x])) });
                }
            }
            if (changed > 0) {
                steps->changed << changed;
                steps->delta << delta;
            }
        }
        steps->last = picture;
        if (steps->changed.size() >= 20)
            report();
    });
    QTimer::singleShot(kSettleMs - 100, window, report);
}

void measure(QQuickWindow *window)
{
    bool ok = false;
    const int drift = qEnvironmentVariableIntValue("APPCLIENT_REST_DRIFT_MS", &ok);
    auto *clock = qmlEngine(window->contentItem())
                          ->singletonInstance<QObject *>("appclient", "DriftClock");
    if (ok && clock)
        clock->setProperty("stepInterval", drift);
    if (clock && qEnvironmentVariableIntValue("APPCLIENT_REST_STEP_PICTURES") == 1)
        watchSteps(window, clock);
    const int seconds = qMax(1, qEnvironmentVariableIntValue("APPCLIENT_REST_SECONDS", &ok));
    const int duration = ok ? seconds : 30;
    QTimer::singleShot(kSettleMs, window, [window, duration, clock] {
        const QString picture = qEnvironmentVariable("APPCLIENT_REST_PICTURE");
        if (!picture.isEmpty())
            window->grabWindow().save(picture);
        // Pictures after drift steps of the given lengths (ms), one after the other, beside it.
        const QStringList steps = qEnvironmentVariable("APPCLIENT_REST_PICTURE_STEPS")
                                          .split(u',', Qt::SkipEmptyParts);
        for (qsizetype i = 0; clock && !picture.isEmpty() && i < steps.size(); ++i) {
            QMetaObject::invokeMethod(clock, "step", Q_ARG(double, steps.at(i).toDouble()));
            QString name = picture;
            name.insert(name.lastIndexOf(u'.'), u'-' + QString::number(i + 1));
            window->grabWindow().save(name);
        }
        auto frames = std::make_shared<long long>(0);
        QObject::connect(
                window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; },
                Qt::DirectConnection);
        const auto threadsBefore = threadSamples();
        const Sample before = sample();
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QTimer::singleShot(duration * 1000, window, [=] {
            const Sample after = sample();
            const auto threadsAfter = threadSamples();
            const double elapsed = double(clock->elapsed()) / 1000;
            std::printf("rest_seconds=%.1f\n", elapsed);
            std::printf("rest_cpu_percent=%.2f\n",
                        100 * (after.cpuSeconds - before.cpuSeconds) / elapsed);
            std::printf("rest_wakeups_per_s=%.1f\n",
                        double(after.switches - before.switches) / elapsed);
            std::printf("rest_frames_per_s=%.2f\n", double(*frames) / elapsed);
            std::printf("rest_rss_kb=%lld\n", residentKb());
            printThreadWakeups(threadsBefore, threadsAfter, elapsed);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
}
} // namespace

void RestReport::watch(QObject *rootObject)
{
    auto *window = qobject_cast<QQuickWindow *>(rootObject);
    if (!window)
        return fail("no window");
    const QString state = qEnvironmentVariable("APPCLIENT_REST_STATE", u"signedout"_s);
    auto *auth = AuthHandler::getInstance();
    auto *gate = VersionChecker::getInstance();
    auto *connection = qobject_cast<service *>(
            qmlContext(rootObject)->contextProperty(u"service"_s).value<QObject *>());
    if (!connection)
        return fail("no service");

    // The page host is made after the first frame.
    const auto ready = [=] {
        return gate->canUseApp() && !auth->isInitializing()
                && window->findChild<QQuickItem *>(u"mainContent"_s);
    };
    // The address of the card the connection page shows first, once its cards are made.
    const auto shownCard = [=] {
        auto *list = window->findChild<QQuickItem *>(u"subscriptionCardsList"_s);
        QQuickItem *card = nullptr;
        if (list)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card),
                                      Q_ARG(int, 0));
        return card ? card->property("subscriptionUrl").toString() : QString();
    };
    const auto listed = [=] { return auth->isLoggedIn() && !shownCard().isEmpty(); };
    const auto atRest = [=] {
        auto *mainView = window->findChild<QQuickItem *>(u"mainContent"_s);
        if (state == "otherpage"_L1)
            mainView->setProperty("currentSection", 4); // the language page
        else if (state == "minimised"_L1)
            window->showMinimized();
        measure(window);
    };
    // The demo's announcement pop-up opens at the sign-in: the connection page at rest is
    // measured once it is closed, and with it open as a state of its own.
    const auto popup = [=] { return window->findChild<QObject *>(u"announcementDialog"_s); };
    const auto popupShown = [=] { return popup() && popup()->property("opened").toBool(); };
    const auto connectedAtRest = [=] {
        if (state != "connected"_L1 && state != "popup"_L1)
            return atRest();
        when(
                popupShown,
                [=] {
                    if (state == "connected"_L1)
                        QMetaObject::invokeMethod(popup(), "close");
                    atRest();
                },
                "the announcement pop-up did not open");
    };
    when(
            ready,
            [=] {
                if (state == "signedout"_L1) {
                    if (auth->isLoggedIn())
                        auth->logout();
                    return atRest();
                }
                if (state == "signout"_L1) {
                    // Signed in to the 20,000-server account until its list shows, then signed
                    // out: the memory before the sign-in, while signed in and after.
                    QTimer::singleShot(kSettleMs, window, [=] {
                        std::printf("rest_rss_before_kb=%lld\n", residentKb());
                        auth->login(u"large@dravelmont.test"_s, u"large-20000"_s);
                        when(
                                listed,
                                [=] {
                                    QTimer::singleShot(kSettleMs, window, [=] {
                                        std::printf("rest_rss_signed_in_kb=%lld\n", residentKb());
                                        auth->logout();
                                        measure(window);
                                    });
                                },
                                "the large account's list did not come");
                    });
                    return;
                }
                if (!auth->isLoggedIn())
                    auth->login(u"demo@dravelmont.test"_s, u"demo1234"_s);
                when(
                        listed,
                        [=] {
                            // Every state but the signed-out one is connected, on the card
                            // the page shows.
                            connection->selectSubscription(shownCard());
                            if (!connection->isConnected())
                                connection->ToggleConnection();
                            when([=] { return connection->isConnected(); }, connectedAtRest,
                                 "not connected");
                        },
                        "no subscriptions after sign-in");
            },
            "the gate did not open");
}
