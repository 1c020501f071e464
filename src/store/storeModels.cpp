#include "store/storeModels.h"

#include "store/storeRules.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// The two lists hold the same keys in the same order.
template<typename Row, typename KeyOf>
bool sameKeys(const std::vector<Row> &rows, const std::vector<Row> &next, KeyOf keyOf)
{
    return std::equal(rows.begin(), rows.end(), next.begin(), next.end(),
                      [&keyOf](const Row &a, const Row &b) { return keyOf(a) == keyOf(b); });
}

} // namespace

// ---- Plans ----

StorePlanModel::StorePlanModel(PreviewLookup previewLookup, QObject *parent)
    : KeyedListModel(parent), lookup(std::move(previewLookup))
{ }

int StorePlanModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QHash<int, QByteArray> StorePlanModel::roleNames() const
{
    return {
        { PlanIdRole, "planId" },
        { PlanIndexRole, "planIndex" },
        { QuantityRole, "quantity" },
        { UnitTimeRole, "unitTime" },
        { TitleKeyRole, "titleKey" },
        { UnitPriceRole, "unitPrice" },
        { ListPriceRole, "listPrice" },
        { PriceRole, "price" },
        { OriginalPriceRole, "originalPrice" },
        { DiscountedRole, "discounted" },
    };
}

QVariant StorePlanModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StorePlanOption &row = rows[std::size_t(index.row())];
    switch (role) {
    case PlanIdRole:
        return row.planId;
    case PlanIndexRole:
        return row.planIndex;
    case QuantityRole:
        return row.quantity;
    case UnitTimeRole:
        return row.unitTime;
    case TitleKeyRole:
        return row.titleKey;
    case UnitPriceRole:
        return row.unitPrice;
    case ListPriceRole:
        return row.listPrice;
    case PriceRole:
        return withPreview(row).price;
    case OriginalPriceRole:
        return withPreview(row).originalPrice;
    case DiscountedRole:
        return withPreview(row).discounted;
    }
    return {};
}

StorePlanOption StorePlanModel::withPreview(StorePlanOption option) const
{
    const auto preview = paymentId > 0 && lookup ? lookup(option.planId, option.quantity, paymentId)
                                                 : std::nullopt;
    if (preview) {
        option.price = preview->amount / 100.0;
        option.originalPrice = preview->price / 100.0;
        option.discounted = preview->price > preview->amount;
    }
    return option;
}

void StorePlanModel::setPreviewPaymentId(int id)
{
    if (paymentId == id)
        return;
    paymentId = id;
    emit previewPaymentIdChanged();
    previewsChanged();
}

StorePlanOption StorePlanModel::option(int planId, int quantity) const
{
    for (const auto &row : rows) {
        if (planId > 0 && row.planId == planId && row.quantity == quantity)
            return withPreview(row);
    }
    return {};
}

StorePlanOption StorePlanModel::optionAt(int row) const
{
    if (row < 0 || std::size_t(row) >= rows.size())
        return {};
    return withPreview(rows[std::size_t(row)]);
}

void StorePlanModel::setPlans(const std::vector<API::Subscribe> &plans)
{
    std::vector<StorePlanOption> next;
    for (std::size_t planIndex = 0; planIndex < plans.size(); ++planIndex) {
        const API::Subscribe &plan = plans[planIndex];
        const double unitPrice = plan.unit_price / 100.0;
        for (const int quantity : StoreRules::offeredQuantities(plan)) {
            StorePlanOption row;
            row.planId = plan.id;
            row.planIndex = int(planIndex);
            row.quantity = quantity;
            row.unitTime = plan.unit_time;
            row.titleKey = StoreRules::optionTitleKey(quantity, plan.unit_time);
            row.unitPrice = unitPrice;
            row.listPrice = unitPrice * quantity;
            row.price = row.listPrice;
            row.originalPrice = row.listPrice;
            next.push_back(std::move(row));
        }
    }
    const auto keyOf = [](const StorePlanOption &row) {
        return (qint64(row.planId) << 32) | quint32(row.quantity);
    };
    bool changed = !sameKeys(rows, next, keyOf);
    refill(rows, std::move(next), keyOf,
           [&changed](const StorePlanOption &was, const StorePlanOption &now) {
               QList<int> roles;
               if (was.planIndex != now.planIndex)
                   roles << PlanIndexRole;
               if (was.unitTime != now.unitTime)
                   roles << UnitTimeRole;
               if (was.titleKey != now.titleKey)
                   roles << TitleKeyRole;
               if (was.unitPrice != now.unitPrice)
                   roles << UnitPriceRole;
               if (was.listPrice != now.listPrice)
                   roles << ListPriceRole << PriceRole << OriginalPriceRole << DiscountedRole;
               changed = changed || !roles.isEmpty();
               return roles;
           });
    if (changed)
        emit optionsChanged();
}

void StorePlanModel::previewsChanged()
{
    if (rows.empty())
        return;
    emit dataChanged(index(0), index(int(rows.size()) - 1),
                     { PriceRole, OriginalPriceRole, DiscountedRole });
    emit optionsChanged();
}

// ---- Payment methods ----

PaymentMethodModel::PaymentMethodModel(QObject *parent) : KeyedListModel(parent) { }

int PaymentMethodModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(methods.size());
}

QHash<int, QByteArray> PaymentMethodModel::roleNames() const
{
    return {
        { MethodIdRole, "methodId" },   { NameRole, "name" },
        { PlatformRole, "platform" },   { KindRole, "kind" },
        { IconUrlRole, "iconUrl" },     { FeePercentRole, "feePercent" },
        { FeeAmountRole, "feeAmount" },
    };
}

QVariant PaymentMethodModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Method &method = methods[std::size_t(index.row())];
    switch (role) {
    case MethodIdRole:
        return method.record.id;
    case NameRole:
        return displayName(method.record.name, displayLanguage);
    case PlatformRole:
        return method.record.platform;
    case KindRole:
        return int(StoreRules::paymentKind(method.record.platform, method.record.name));
    case IconUrlRole:
        return method.iconUrl;
    case FeePercentRole:
        return method.record.fee_percent;
    case FeeAmountRole:
        return method.record.fee_amount;
    }
    return {};
}

int PaymentMethodModel::rowOf(int methodId) const
{
    for (std::size_t row = 0; row < methods.size(); ++row) {
        if (methodId != 0 && methods[row].record.id == methodId)
            return int(row);
    }
    return -1;
}

int PaymentMethodModel::idAt(int row) const
{
    return row >= 0 && std::size_t(row) < methods.size() ? methods[std::size_t(row)].record.id : 0;
}

void PaymentMethodModel::setMethods(std::vector<Method> list)
{
    const auto keyOf = [](const Method &method) { return method.record.id; };
    bool changed = !sameKeys(methods, list, keyOf);
    refill(methods, std::move(list), keyOf, [&changed](const Method &was, const Method &now) {
        QList<int> roles;
        if (was.record.name != now.record.name)
            roles << NameRole << KindRole;
        if (was.record.platform != now.record.platform)
            roles << PlatformRole << KindRole;
        if (was.iconUrl != now.iconUrl)
            roles << IconUrlRole;
        if (was.record.fee_percent != now.record.fee_percent)
            roles << FeePercentRole;
        if (was.record.fee_amount != now.record.fee_amount)
            roles << FeeAmountRole;
        changed = changed || !roles.isEmpty();
        return roles;
    });
    if (changed)
        emit methodsChanged();
}

void PaymentMethodModel::setLanguage(const QString &language)
{
    if (displayLanguage == language)
        return;
    displayLanguage = language;
    emit languageChanged();
    if (!methods.empty())
        emit dataChanged(index(0), index(int(methods.size()) - 1), { NameRole });
}

QString PaymentMethodModel::displayName(const QString &name, const QString &language)
{
    const QString languageKey = language.startsWith(QLatin1String("zh")) ? u"zh-CN"_s : u"en-US"_s;
    const QJsonDocument doc = QJsonDocument::fromJson(name.toUtf8());
    if (!doc.isObject())
        return name;
    const QJsonObject names = doc.object();
    if (names.contains(languageKey))
        return names.value(languageKey).toString();
    if (names.contains(QLatin1String("en-US")))
        return names.value(QLatin1String("en-US")).toString();
    if (names.isEmpty())
        return name;
    return names.begin().value().toString();
}
