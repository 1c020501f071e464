// Every backend reply record read from an arbitrary JSON document, and the announcement body
// filter over the input and over every announcement's content.
#include "auth/authRecords.h"
#include "support/announcementContent.h"
#include "support/announcementRecords.h"
#include "store/storeRecords.h"
#include "support/ticketRecords.h"
#include "subscriptions/subscribeRecords.h"

#include <QJsonDocument>

#include <cstdint>

namespace {
template<typename... Records>
void readAll(const QJsonObject &object, const QJsonArray &array)
{
    (API::fromJson<Records>(object), ...);
    (API::arrayFromJson<Records>(array), ...);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    readAll<API::LoginResponse, API::User, API::SendCodeResponse, API::CheckCodeResponse,
            API::TicketListResponse, API::TicketResponse, API::CreateFollowResponse,
            API::SiteConfigResponse, API::PortalSubscribeListResponse,
            API::PaymentMethodListResponse, API::PreOrderResponse, API::OrderDetailResponse,
            API::CheckoutResponse, API::AnnouncementListResponse, API::UserSubscribeItem>(
            document.object(), document.array());
    API::strArrayFromJson(document.array());
    AnnouncementContent::withoutFetchedResources(
            QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const auto &announcement :
         API::fromJson<API::AnnouncementListResponse>(document.object()).data.announcements)
        AnnouncementContent::withoutFetchedResources(announcement.content);
    return 0;
}
