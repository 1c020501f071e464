// What an announcement list of some megabytes costs the window's thread: the page list fetched
// through the real request layer from the fake backend, which serves on a thread of its own, and
// shown as the page's rows. Per size, the medians of REPEATS runs of the window thread's longest
// stretch of processor time between two turns of its event loop, and of its processor time in
// all; the control is a list of a few bytes. Not a test; scripts/bench-announcements runs it.
//   bench_announcements [REPEATS [MEGABYTES...]]     (default 3, and 1 9 60)
#include "fakeBackend.h"
#include "signInSupport.h"
#include "testsupport.h"

#include "support/announcementHandler.h"
#include "support/announcementModel.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

const QString kListPath = u"/v1/public/announcement/list"_s;
constexpr int kRows = 30;

double threadCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A list of kRows announcements of about megabytes in all, its text partly written with escapes
// as some backends write any text that is not ASCII.
QByteArray listOf(double megabytes)
{
    const QByteArray words
            = R"(\u003cp\u003eNews of the week, \u4e2d\u6587 \u201cwords\u201d.\u003c/p\u003e)";
    const qsizetype each = qsizetype(megabytes * 1024 * 1024 / kRows);
    QByteArray list = R"({"msg":"success","data":{"total":30,"announcements":[)";
    for (int id = 1; id <= kRows; ++id) {
        list += (id > 1 ? "," : "")
                + QByteArray(R"({"id":%1,"title":"Title %1","show":true,"pinned":false,)"
                             R"("popup":false,"created_at":1,"updated_at":1,"content":")")
                          .replace("%1", QByteArray::number(id))
                + words.repeated(std::max<qsizetype>(1, each / words.size())) + "\"}";
    }
    return list + "]}}";
}

struct Figures
{
    double longest = 0;
    double total = 0;
};

// The page list fetched and its rows read, as the page shows them.
Figures fetchOnce()
{
    AnnouncementHandler *handler = AnnouncementHandler::getInstance();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    const double start = threadCpuMs();
    double last = start;
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = threadCpuMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    if (!handler->fetchPageAnnouncements())
        qFatal("the list was not fetched");
    AnnouncementListModel *rows = handler->pageModel();
    for (int row = 0; row < rows->rowCount(); ++row)
        (void)rows->data(rows->index(row), Qt::DisplayRole);
    QCoreApplication::processEvents();
    const double end = threadCpuMs();
    return { std::max(longest, end - last), end - start };
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Only the figures: the client's log lines are left out.
    QLoggingCategory::setFilterRules(u"dravelmont.*=false"_s);
    const QStringList arguments = app.arguments().mid(1);
    const int repeats = arguments.isEmpty() ? 3 : std::max(1, arguments.first().toInt());
    QList<double> sizes;
    for (const QString &argument : arguments.mid(1))
        sizes.append(argument.toDouble());
    if (sizes.isEmpty())
        sizes = { 1, 9, 60 };

    TestSupport::trustTestCertificate();
    FakeBackend backend;
    backend.serveBeside();
    (void)AnnouncementHandler::getInstance();
    backend.on("GET", kListPath, FakeBackend::Reply::text(listOf(0)));
    if (!TestSupport::signIn(backend, u"bench@example.com"_s, u"secret"_s, u"tok-bench"_s))
        qFatal("no sign-in");
    // The pop-up fetch the sign-in queues is over before anything is measured.
    while (AnnouncementHandler::getInstance()->isFetchingPopups())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    std::printf("%-10s %8s %18s %14s\n", "list", "bytes", "longest stretch ms", "total ms");
    for (double megabytes : QList<double>{ 0 } + sizes) {
        const QByteArray list = listOf(megabytes);
        backend.on("GET", kListPath, FakeBackend::Reply::text(list));
        QList<double> longest, total;
        for (int run = 0; run < repeats; ++run) {
            const Figures figures = fetchOnce();
            longest.append(figures.longest);
            total.append(figures.total);
        }
        const QString name = megabytes == 0 ? u"control"_s : u"%1 MB"_s.arg(megabytes);
        std::printf("%-10s %8lld %18.1f %14.1f\n", qPrintable(name), qint64(list.size()),
                    median(longest), median(total));
        std::fflush(stdout);
    }
    return 0;
}
