#include "restReport.h"

#include "auth/authHandler.h"
#include "connection/service.h"
#include "core/versionChecker.h"
#include "subscriptions/subscriptionHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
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

void measure(QQuickWindow *window)
{
    bool ok = false;
    const int drift = qEnvironmentVariableIntValue("APPCLIENT_REST_DRIFT_MS", &ok);
    if (ok) {
        if (auto *clock = qmlEngine(window->contentItem())
                                  ->singletonInstance<QObject *>("appclient", "DriftClock"))
            clock->setProperty("stepInterval", drift);
    }
    const int seconds = qMax(1, qEnvironmentVariableIntValue("APPCLIENT_REST_SECONDS", &ok));
    const int duration = ok ? seconds : 30;
    QTimer::singleShot(kSettleMs, window, [window, duration] {
        auto frames = std::make_shared<long long>(0);
        QObject::connect(
                window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; },
                Qt::DirectConnection);
        const Sample before = sample();
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QTimer::singleShot(duration * 1000, window, [=] {
            const Sample after = sample();
            const double elapsed = double(clock->elapsed()) / 1000;
            std::printf("rest_seconds=%.1f\n", elapsed);
            std::printf("rest_cpu_percent=%.2f\n",
                        100 * (after.cpuSeconds - before.cpuSeconds) / elapsed);
            std::printf("rest_wakeups_per_s=%.1f\n",
                        double(after.switches - before.switches) / elapsed);
            std::printf("rest_frames_per_s=%.2f\n", double(*frames) / elapsed);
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
    auto *mainView = window->findChild<QQuickItem *>(u"mainContent"_s);
    if (!connection || !mainView)
        return fail("no service or main view");

    const auto ready = [=] { return gate->canUseApp() && !auth->isInitializing(); };
    const auto atRest = [=] {
        if (state == "otherpage"_L1)
            mainView->setProperty("currentSection", 4); // the language page
        else if (state == "minimised"_L1)
            window->showMinimized();
        measure(window);
    };
    when(
            ready,
            [=] {
                if (state == "signedout"_L1) {
                    if (auth->isLoggedIn())
                        auth->logout();
                    return atRest();
                }
                if (!auth->isLoggedIn())
                    auth->login(u"demo@dravelmont.test"_s, u"demo1234"_s);
                when(
                        [=] {
                            return auth->isLoggedIn()
                                    && !SubscriptionHandler::getInstance()
                                                ->subscriptionNames()
                                                .isEmpty();
                        },
                        [=] {
                            // Every state but the signed-out one is connected.
                            connection->selectSubscription(SubscriptionHandler::getInstance()
                                                                   ->subscriptionNames()
                                                                   .constFirst());
                            if (!connection->isConnected())
                                connection->ToggleConnection();
                            when([=] { return connection->isConnected(); }, atRest,
                                 "not connected");
                        },
                        "no subscriptions after sign-in");
            },
            "the gate did not open");
}
