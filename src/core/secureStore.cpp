#include "secureStore.h"

#include "appsettings.h"
#include "logCategories.h"
#include "secureStore_backend.h"

#include <QDebug>

namespace {
// Prefix of a protected value in the settings file; anything else is a legacy plain value.
const QLatin1StringView Marker("protected:v1:");

std::optional<QString> protectedForm(const QString &value)
{
    const QByteArray data = SecureStore::protect(value.toUtf8());
    if (data.isEmpty())
        return std::nullopt;
    return Marker + QString::fromLatin1(data.toBase64());
}

// What a value in protected form holds: nothing when it does not decode or open.
std::optional<QByteArray> opened(const QString &stored, bool *malformed = nullptr)
{
    const auto data = QByteArray::fromBase64Encoding(stored.mid(Marker.size()).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (malformed)
        *malformed = !data || data.decoded.isEmpty();
    return data ? SecureStore::unprotect(*data) : std::nullopt;
}
} // namespace

namespace SecureStore {

QByteArray protect(const QByteArray &plain)
{
    std::string out;
    if (!SecureStoreBackend::protect(plain.toStdString(), out))
        return {};
    return QByteArray::fromStdString(out);
}

std::optional<QByteArray> unprotect(const QByteArray &data)
{
    std::string out;
    if (data.isEmpty() || !SecureStoreBackend::unprotect(data.toStdString(), out))
        return std::nullopt;
    return QByteArray::fromStdString(out);
}

QString readSecret(const QString &key)
{
    const QString stored = settingsText(openAppSettings()->value(key));
    if (stored.isEmpty())
        return {};
    if (!stored.startsWith(Marker)) {
        if (const auto form = protectedForm(stored)) {
            auto settings = openAppSettings();
            settings->setValue(key, *form);
            saveAppSettings(*settings);
        }
        return stored;
    }
    const auto plain = opened(stored);
    return plain ? QString::fromUtf8(*plain) : QString();
}

SecretForm secretForm(const QString &stored)
{
    if (!stored.startsWith(Marker))
        return SecretForm::Plain;
    bool malformed = false;
    const bool opens = opened(stored, &malformed).has_value();
    return opens ? SecretForm::Opens : malformed ? SecretForm::Malformed : SecretForm::Closed;
}

QString storedForm(const AppSettings &settings, const QString &key, const QString &value)
{
    // A secret that did not change keeps the form it is stored in: a new one would differ by its
    // random nonce, and a settings file kept under version control would change at every save.
    if (const QString stored = settingsText(settings.value(key)); stored.startsWith(Marker)) {
        if (const auto plain = opened(stored); plain && *plain == value.toUtf8())
            return stored;
    }
    const auto form = protectedForm(value);
    if (!form)
        qCWarning(lcSecureStore).noquote()
                << "[SecureStore] Cannot protect" << key << "- not stored";
    return form.value_or(QString());
}

bool writeSecret(const QString &key, const QString &value)
{
    auto settings = openAppSettings();
    const QString form = storedForm(*settings, key, value);
    if (form.isEmpty())
        settings->remove(key);
    else if (form != settingsText(settings->value(key)))
        settings->setValue(key, form);
    return saveAppSettings(*settings) && !form.isEmpty();
}

bool forgetKey()
{
    return SecureStoreBackend::forgetKey();
}

} // namespace SecureStore
