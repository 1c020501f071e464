// How long the GUI thread is blocked by one downloaded subscription of NODES servers: the
// download handed to the store (decoded, parsed, built, stored), the servers listed (node count
// and clusters), the subscription selected (config.json written), and the start-up load of the
// stored subscriptions. Prints the medians of REPEATS runs, and their ratio to BASELINE_MS (the
// baseline pipeline's time for 10,000 links) when given. The runs download the same body again,
// which leaves the stored row alone; a second line gives the road of REPEATS downloads that
// each change every server. Not a test; scripts/bench runs it.
//   bench_gui NODES [REPEATS] [BASELINE_MS]
#include "linkBodies.h"

#include "appinfo.h"
#include "connection/service.h"
#include "core/databaseHandler.h"
#include "subscriptions/clusters.h"
#include "subscriptions/subscriptionHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

template<typename Step>
double millisecondsOf(Step step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home; // a data folder of its own: database, config.json, rule sets
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_gui NODES [REPEATS] [BASELINE_MS]\n");
        return 2;
    }
    const int nodes = args.at(1).toInt();
    const int repeats = args.size() > 2 ? args.at(2).toInt() : 3;
    const double baseline = args.size() > 3 ? args.at(3).toDouble() : 0;
    if (nodes <= 0 || repeats <= 0 || !DatabaseHandler::getInstance()->initializeDatabase()) {
        std::fprintf(stderr, "bench_gui: bad arguments or no database\n");
        return 1;
    }

    const QByteArray body = LinkBodies::body(nodes);
    // Every server of the one differs from the other's (address, port, name).
    const QByteArray changedBodies[] = { LinkBodies::body(nodes, 1), body };
    const QUrl url(u"https://backend.invalid/api/subscribe?token=bench"_s);
    const QString key = url.toString();
    SubscriptionHandler *store = SubscriptionHandler::getInstance();
    service connection;
    QList<double> stores, lists, selects, totals, longest, loads;
    for (int r = 0; r < repeats; ++r) {
        bool ok = true;
        const double stored = millisecondsOf([&] { ok = store->addSubContent(url, body); });
        qsizetype clusters = 0;
        const double listed = millisecondsOf([&] {
            const QList<QString> tags = store->getSubscription(key).tags;
            clusters = Clusters::clusterCount(tags); // the node count
            clusters += Clusters::displayRows(tags).size(); // the picker's rows
        });
        const double selected
                = millisecondsOf([&] { ok = connection.selectSubscription(key) && ok; });
        const double loaded = millisecondsOf([&] { store->loadFromDatabase(); });
        if (!ok || clusters == 0 || connection.proxyTags().size() != nodes
            || store->getSubscription(key).tags.size() != nodes) {
            std::fprintf(stderr, "bench_gui: the subscription did not come through whole\n");
            return 1;
        }
        stores << stored;
        lists << listed;
        selects << selected;
        totals << stored + listed + selected;
        longest << std::max({ stored, listed, selected });
        loads << loaded;
    }

    QList<double> changedStores, changedTotals;
    for (int r = 0; r < repeats; ++r) {
        bool ok = true;
        const double stored
                = millisecondsOf([&] { ok = store->addSubContent(url, changedBodies[r % 2]); });
        const double listed = millisecondsOf([&] {
            const QList<QString> tags = store->getSubscription(key).tags;
            ok = Clusters::clusterCount(tags) + Clusters::displayRows(tags).size() > 0 && ok;
        });
        const double selected
                = millisecondsOf([&] { ok = connection.selectSubscription(key) && ok; });
        if (!ok || connection.proxyTags().size() != nodes) {
            std::fprintf(stderr, "bench_gui: the changed subscription did not come through\n");
            return 1;
        }
        changedStores << stored;
        changedTotals << stored + listed + selected;
    }

    std::printf("nodes=%d store_ms=%.1f list_ms=%.1f select_ms=%.1f road_total_ms=%.1f "
                "road_longest_ms=%.1f startup_load_ms=%.1f\n",
                nodes, median(stores), median(lists), median(selects), median(totals),
                median(longest), median(loads));
    std::printf("nodes=%d every_server_changed: store_ms=%.1f road_total_ms=%.1f\n", nodes,
                median(changedStores), median(changedTotals));
    if (baseline > 0) {
        std::printf("nodes=%d ratio_to_baseline_10k: road_total=%.2f road_longest=%.2f "
                    "startup_load=%.2f\n",
                    nodes, median(totals) / baseline, median(longest) / baseline,
                    median(loads) / baseline);
    }
    return 0;
}
