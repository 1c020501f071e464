/*
 * Links the C++ handlers to QML. The result of the data-file check goes to ApplicationInfo, while
 * the handlers are set by name on a QQmlContext and later read back from it as a map. That reading
 * works only after publish has run on the same context, because contextProperty returns an invalid
 * QVariant for a name that is not set.
 */
#include "contextObjects.h"

#include "auth/authHandler.h"
#include "connection/service.h"
#include "core/applicationInfo.h"
#include "fileAccess.h"
#include "core/trayHandler.h"
#include "core/versionChecker.h"
#include "store/storeHandler.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "support/announcementHandler.h"
#include "support/ticketHandler.h"

#include <QQmlContext>

using namespace Qt::StringLiterals;

void ContextObjects::checkFiles()
{
    const QVariantList problems = FileAccess::forWindow(FileAccess::check());
    ApplicationInfo::instance()->setFileProblems(problems);
}

// The context does not take ownership of these objects, so connectionService and tray must outlive
// the QML that uses them.
void ContextObjects::publish(QQmlContext *context, service *connectionService, TrayHandler *tray)
{
    context->setContextProperty(u"auth"_s, AuthHandler::getInstance());
    context->setContextProperty(u"service"_s, connectionService);
    context->setContextProperty(u"subscription"_s, SubscriptionHandler::getInstance());
    context->setContextProperty(u"subscribeHandler"_s, SubscribeHandler::getInstance());
    context->setContextProperty(u"store"_s, StoreHandler::getInstance());
    context->setContextProperty(u"ticket"_s, TicketHandler::getInstance());
    context->setContextProperty(u"announcement"_s, AnnouncementHandler::getInstance());
    context->setContextProperty(u"versionChecker"_s, VersionChecker::getInstance());
    context->setContextProperty(u"trayHandler"_s, tray);
}

QVariantMap ContextObjects::windowProperties(const QQmlContext *context)
{
    // These names must match those set in publish: a handler missing here never reaches the
    // window's properties, and a misspelt one arrives as an invalid value.
    static constexpr const char16_t *names[]
            = { u"auth",   u"service",      u"subscription",   u"subscribeHandler", u"store",
                u"ticket", u"announcement", u"versionChecker", u"trayHandler" };
    QVariantMap properties;
    for (const char16_t *name : names) {
        const QString contextName = QString::fromUtf16(name);
        properties.insert(contextName + u"Object"_s, context->contextProperty(contextName));
    }
    return properties;
}
