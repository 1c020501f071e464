/*
 * Registers C++ classes declared elsewhere as QML types through small wrapper structs. Each
 * wrapper holds registration macros: QML_FOREIGN names the real class, and QML sees that class,
 * not the wrapper, under the name given beside it. Handlers and the models they own are
 * uncreatable, so QML can only use objects it is handed. The two ticket models without that mark
 * are made by QML itself, and the two singletons are supplied once per engine.
 */
#pragma once

// The handlers of appcore as QML types of this module, so the tooling and the compiler know them.
// Start-up publishes the objects as context properties; QML never creates them.

#include "auth/authHandler.h"
#include "connection/service.h"
#include "core/linkOpener.h"
#include "core/trayHandler.h"
#include "core/versionChecker.h"
#include "models/keyedListModel.h"
#include "network/failure.h"
#include "store/storeHandler.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "support/announcementHandler.h"
#include "support/announcementModel.h"
#include "support/ticketHandler.h"
#include "support/ticketModels.h"

#include <QtQml/qqmlengine.h>
#include <QtQml/qqmlregistration.h>

// The kind of a handler's failure, as QML reads it: Failure.ExpiredLogin and so on.
namespace FailureType {
// The namespace needs a meta-object of its own for the registration macros to attach to; the enum
// values themselves come from Failure.
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Failure)
QML_NAMED_ELEMENT(Failure)
} // namespace FailureType

struct AuthHandlerType
{
    // QML_UNCREATABLE blocks only writing AuthHandler {} in QML, which fails with this text. The
    // type's name still works for enums and typed properties.
    Q_GADGET
    QML_FOREIGN(AuthHandler)
    QML_NAMED_ELEMENT(AuthHandler)
    QML_UNCREATABLE("Published by start-up as a context property")
};

// QML type names must begin with a capital, so the lower-case class service is registered as
// Service.
struct ServiceType
{
    Q_GADGET
    QML_FOREIGN(service)
    QML_NAMED_ELEMENT(Service)
    QML_UNCREATABLE("Published by start-up as a context property")
};

struct SubscriptionHandlerType
{
    Q_GADGET
    QML_FOREIGN(SubscriptionHandler)
    QML_NAMED_ELEMENT(SubscriptionHandler)
    QML_UNCREATABLE("Published by start-up as a context property")
};

struct SubscribeHandlerType
{
    Q_GADGET
    QML_FOREIGN(SubscribeHandler)
    QML_NAMED_ELEMENT(SubscribeHandler)
    QML_UNCREATABLE("Published by start-up as a context property")
};

// QML gets this model from SubscribeHandler, not from a context property, hence the different
// reason text.
struct SubscriptionListModelType
{
    Q_GADGET
    QML_FOREIGN(SubscriptionListModel)
    QML_NAMED_ELEMENT(SubscriptionListModel)
    QML_UNCREATABLE("Owned by SubscribeHandler")
};

struct ClusterListModelType
{
    Q_GADGET
    QML_FOREIGN(ClusterListModel)
    QML_NAMED_ELEMENT(ClusterListModel)
    QML_UNCREATABLE("Owned by SubscribeHandler")
};

struct StoreHandlerType
{
    Q_GADGET
    QML_FOREIGN(StoreHandler)
    QML_NAMED_ELEMENT(StoreHandler)
    QML_UNCREATABLE("Published by start-up as a context property")
};

struct StorePlanModelType
{
    Q_GADGET
    QML_FOREIGN(StorePlanModel)
    QML_NAMED_ELEMENT(StorePlanModel)
    QML_UNCREATABLE("Owned by the store handler")
};

struct PaymentMethodModelType
{
    Q_GADGET
    QML_FOREIGN(PaymentMethodModel)
    QML_NAMED_ELEMENT(PaymentMethodModel)
    QML_UNCREATABLE("Owned by the store handler")
};

// Value types are copied rather than referenced, and their QML names must begin with a lower-case
// letter.
struct StorePlanOptionType
{
    Q_GADGET
    QML_FOREIGN(StorePlanOption)
    QML_VALUE_TYPE(storePlanOption)
};

// This wrapper has no create(), so the engine must be able to make the singleton from StoreFormat
// itself.
struct StoreFormatType
{
    Q_GADGET
    QML_FOREIGN(StoreFormat)
    QML_NAMED_ELEMENT(StoreFormat)
    QML_SINGLETON
};

struct TicketHandlerType
{
    Q_GADGET
    QML_FOREIGN(TicketHandler)
    QML_NAMED_ELEMENT(TicketHandler)
    QML_UNCREATABLE("Published by start-up as a context property")
};

struct AnnouncementHandlerType
{
    Q_GADGET
    QML_FOREIGN(AnnouncementHandler)
    QML_NAMED_ELEMENT(AnnouncementHandler)
    QML_UNCREATABLE("Published by start-up as a context property")
};

struct VersionCheckerType
{
    Q_GADGET
    QML_FOREIGN(VersionChecker)
    QML_NAMED_ELEMENT(VersionChecker)
    QML_UNCREATABLE("Published by start-up as a context property")
};

struct TrayHandlerType
{
    Q_GADGET
    QML_FOREIGN(TrayHandler)
    QML_NAMED_ELEMENT(TrayHandler)
    QML_UNCREATABLE("Published by start-up as a context property")
};

// Opens links in the desktop's browser; one object for every engine.
struct LinkOpenerType
{
    // Q_GADGET leaves the access at private, so even in a struct create() needs the public label
    // below to be found.
    Q_GADGET
    QML_FOREIGN(LinkOpener)
    QML_NAMED_ELEMENT(LinkOpener)
    QML_SINGLETON

public:
    static LinkOpener *create(QQmlEngine *, QJSEngine *)
    {
        LinkOpener *opener = LinkOpener::getInstance();
        // An engine owns what create() returns unless told otherwise. Without this line the first
        // engine to go would delete the object the others still use.
        QJSEngine::setObjectOwnership(opener, QJSEngine::CppOwnership);
        return opener;
    }
};

// The support models: the handlers own the lists; the tab filter and a shown conversation are
// made in QML.
struct TicketListModelType
{
    Q_GADGET
    QML_FOREIGN(TicketListModel)
    QML_NAMED_ELEMENT(TicketListModel)
    QML_UNCREATABLE("Owned by the ticket handler")
};

// Each TicketFilterModel element in QML makes its own object, so the class must stay
// default-constructible.
struct TicketFilterModelType
{
    Q_GADGET
    QML_FOREIGN(TicketFilterModel)
    QML_NAMED_ELEMENT(TicketFilterModel)
};

struct TicketMessageModelType
{
    Q_GADGET
    QML_FOREIGN(TicketMessageModel)
    QML_NAMED_ELEMENT(TicketMessageModel)
};

struct AnnouncementListModelType
{
    Q_GADGET
    QML_FOREIGN(AnnouncementListModel)
    QML_NAMED_ELEMENT(AnnouncementListModel)
    QML_UNCREATABLE("Owned by the announcement handler")
};

// What every list model shares: its load state (KeyedListModel.Loading …).
struct KeyedListModelType
{
    Q_GADGET
    QML_FOREIGN(KeyedListModel)
    QML_NAMED_ELEMENT(KeyedListModel)
    QML_UNCREATABLE("The base of the handlers' list models")
};
