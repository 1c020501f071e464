#include "startupReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {
QElapsedTimer &sinceStart()
{
    static QElapsedTimer timer;
    return timer;
}

// Fields of /proc/self/status in kB: VmRSS, RssAnon (heap and other private memory), RssFile
// (pages of files and the executable).
void printMemory()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return;
    const std::pair<QByteArray, const char *> fields[] = { { "VmRSS:", "idle_rss_kb" },
                                                           { "RssAnon:", "idle_rss_anon_kb" },
                                                           { "RssFile:", "idle_rss_file_kb" } };
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const auto &[key, name] : fields) {
        for (const QByteArray &line : lines) {
            if (line.startsWith(key))
                std::printf("%s=%ld\n", name,
                            line.mid(key.size()).trimmed().split(' ').value(0).toLong());
        }
    }
}
} // namespace

void StartupReport::markProcessStart()
{
    sinceStart().start();
}

void StartupReport::watch(QObject *rootObject)
{
    auto *window = qobject_cast<QQuickWindow *>(rootObject);
    if (!window) {
        std::printf("first_frame_ms=-1\n");
        std::fflush(stdout);
        return;
    }
    auto reported = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [reported] {
        if (*reported)
            return;
        *reported = true;
        std::printf("first_frame_ms=%lld\n", static_cast<long long>(sinceStart().elapsed()));
        // The GUI thread's own CPU time up to the first frame: what the window waited for,
        // without the time other processes took the core.
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        std::printf("first_frame_gui_cpu_ms=%lld\n",
                    static_cast<long long>(cpu.tv_sec) * 1000 + cpu.tv_nsec / 1000000);
        std::fflush(stdout);
        QTimer::singleShot(5000, qApp, [] {
            printMemory();
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
}
