// The client's link pipeline on a subscription body: decode, parse, build and serialise the core
// configuration. Prints one line per repeat in the baseline program's format, so that
// scripts/bench can run both on the same file. Not a test.
//   bench_links generate COUNT FILE   writes a body of COUNT mixed links
//   bench_links FILE [REPEATS]        times the pipeline on FILE
//   bench_links profile COUNT [REPEATS]  medians per stage and per link kind on COUNT links
#include "linkBodies.h"

#include "coreconfig/configBuilder.h"
#include "coreconfig/linkParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QByteArray buildConfig(const Subscription &links)
{
    return buildConfigJson(links.outbounds, links.tags, u"127.0.0.1:9090"_s, u"secret"_s,
                           u"proxy"_s, true);
}

// The median time of repeats calls of step, in milliseconds.
template<typename Step>
double medianMs(int repeats, Step step)
{
    std::vector<qint64> times;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2] / 1e6;
}

// Where the pipeline's time goes: each stage on a mixed body, then the parsing of each link kind.
int profile(int count, int repeats)
{
    const QByteArray body = LinkBodies::body(count);
    Subscription links;
    parseShareLinkList(body, links);
    Subscription one;
    one.outbounds = links.outbounds.first(1);
    one.tags = links.tags.first(1);
    QByteArray sink;
    const auto report = [count](const char *stage, double ms) {
        std::printf("%-28s %9.3f ms %9.3f us/link\n", stage, ms, ms * 1e3 / count);
    };
    report("base64 decode", medianMs(repeats, [&] { sink = base64_decode(body); }));
    report("decode and parse", medianMs(repeats, [&] {
               Subscription parsed;
               parseShareLinkList(body, parsed);
           }));
    report("config without outbounds", medianMs(repeats, [&] { sink = buildConfig(one); }));
    report("config", medianMs(repeats, [&] { sink = buildConfig(links); }));
    for (int kind = 0; kind < LinkBodies::Kinds; ++kind) {
        const QByteArray kindBody = LinkBodies::body(count, kind, LinkBodies::Kinds);
        report(LinkBodies::KindNames[kind], medianMs(repeats, [&] {
                   Subscription parsed;
                   parseShareLinkList(kindBody, parsed);
               }));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home; // keeps the rule-set copies out of the real data folder
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();

    if (args.size() == 4 && args.at(1) == QLatin1String("generate")) {
        QFile file(args.at(3));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(LinkBodies::body(args.at(2).toInt())) < 0) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    // The client extracts the built-in rule sets once per data folder, not once per download:
    // done before the timing, so that only the pipeline is timed.
    createRoute(u"proxy"_s);
    if (args.size() >= 3 && args.at(1) == QLatin1String("profile"))
        return profile(args.at(2).toInt(), args.size() > 3 ? args.at(3).toInt() : 9);
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: bench_links FILE [REPEATS] | generate COUNT FILE | profile COUNT "
                     "[REPEATS]\n");
        return 2;
    }
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray body = file.readAll();
    const int repeats = args.size() > 2 ? args.at(2).toInt() : 5;

    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        Subscription links;
        qsizetype lines = 0;
        parseShareLinkList(body, links, [&lines](bool) { ++lines; });
        const qint64 parsed = timer.nsecsElapsed();
        const QByteArray text = buildConfig(links);
        const qint64 total = timer.nsecsElapsed();
        std::printf("links=%lld parsed=%lld total_ms=%.1f parse_ms=%.1f serialise_ms=%.1f "
                    "bytes_out=%lld\n",
                    static_cast<long long>(lines), static_cast<long long>(links.tags.size()),
                    total / 1e6, parsed / 1e6, (total - parsed) / 1e6,
                    static_cast<long long>(text.size()));
        std::fflush(stdout);
    }
    return 0;
}
