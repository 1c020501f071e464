// Makes the client's database and stores one subscription of N servers in it (default 20,000;
// 0 leaves it empty), the way the client stores a download, for the start-up benchmark. The data
// folder follows HOME and the XDG variables, as the client's does.
#include "appinfo.h"
#include "core/databaseHandler.h"
#include "shareLinks.h"
#include "subscriptions/subscriptionHandler.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    if (count < 0 || !DatabaseHandler::getInstance()->initializeDatabase())
        return 1;
    if (count == 0)
        return 0;

    const QStringList countries
            = { u"Hong Kong"_s, u"Japan"_s, u"Singapore"_s, u"United States"_s, u"Germany"_s };
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags << u"%1 %2"_s.arg(countries.at(i % countries.size())).arg(i + 1);
    const QUrl url(u"https://bench.invalid/api/subscribe?token=bench"_s);
    if (!SubscriptionHandler::getInstance()->addSubContent(url, vlessBodyForTags(tags)))
        return 1;
    std::printf("stored_nodes=%lld\n",
                static_cast<long long>(SubscriptionHandler::getInstance()
                                               ->getSubscription(url.toString())
                                               .tags.size()));
    return 0;
}
