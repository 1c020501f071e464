/*
 * Requests from the QML engine go through managers built by the factory that install() sets, and
 * each is checked with isAllowed() as it is created. Permissions sit in one process-wide set, so a
 * change applies to the next request of any manager; a request already begun is not stopped.
 */
#include "qmlNetwork.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {
QMutex g_mutex; // the engine creates managers on its loader threads
QSet<QUrl> g_allowed;

class LocalFirstAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override
    {
        if (QmlNetwork::isAllowed(request.url()))
            return QNetworkAccessManager::createRequest(op, request, outgoingData);
        // A scheme no backend serves: the reply fails at once, without any connection.
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(u"refused:"_s));
        return QNetworkAccessManager::createRequest(op, refused, nullptr);
    }
};

class Factory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *manager = new LocalFirstAccessManager(parent);
        // An allowed address may not lead elsewhere.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        return manager;
    }
};
} // namespace

namespace QmlNetwork {

void install(QQmlEngine *engine)
{
    // Static because the engine does not take ownership of the factory and calls it whenever it
    // needs another manager.
    static Factory factory;
    engine->setNetworkAccessManagerFactory(&factory);
}

void allowRemoteImage(const QUrl &url)
{
    const QMutexLocker lock(&g_mutex);
    // A set keeps no count: an address allowed twice is gone after one forgetRemoteImage().
    g_allowed.insert(url);
}

void forgetRemoteImage(const QUrl &url)
{
    const QMutexLocker lock(&g_mutex);
    g_allowed.remove(url);
}

bool isAllowed(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data")
        || (url.isLocalFile() && url.host().isEmpty()))
        return true;
    const QMutexLocker lock(&g_mutex);
    return g_allowed.contains(url);
}

} // namespace QmlNetwork
