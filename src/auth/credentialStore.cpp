#include "credentialStore.h"

#include "appinfo.h"
#include "appsettings.h"
#include "core/secureStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
const QString TokenKey = u"Auth/token"_s;
const QString PasswordKey = u"Auth/password"_s;
const QString EmailKey = u"Auth/email"_s;
const QString ExpiresAtKey = u"Auth/tokenExpiresAt"_s;

void removeAuthGroup(QSettings &settings)
{
    settings.beginGroup(u"Auth"_s);
    settings.remove(QString());
    settings.endGroup();
    settings.sync();
}
} // namespace

namespace CredentialStore {

QString fileName()
{
    return openAppSettings()->fileName();
}

int save(const SavedCredentials &credentials)
{
    clearLegacyCopies();
    auto settings = openAppSettings();
    SecureStore::writeSecret(TokenKey, credentials.token);
    settings->setValue(EmailKey, credentials.email);
    if (credentials.password.isEmpty())
        settings->remove(PasswordKey);
    else
        SecureStore::writeSecret(PasswordKey, credentials.password);
    settings->setValue(ExpiresAtKey, credentials.tokenExpiresAt);
    settings->sync();
    return int(settings->status());
}

SavedCredentials load()
{
    SavedCredentials credentials;
    credentials.token = SecureStore::readSecret(TokenKey);
    credentials.password = SecureStore::readSecret(PasswordKey);
    auto settings = openAppSettings();
    credentials.email = settings->value(EmailKey).toString();
    credentials.tokenExpiresAt = settings->value(ExpiresAtKey, 0).toLongLong();
    return credentials;
}

void clear()
{
    auto settings = openAppSettings();
    removeAuthGroup(*settings);
    clearLegacyCopies();
}

void clearLegacyCopies()
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        return;
    QStringList candidates;
    for (const QString &candidate :
         { QCoreApplication::organizationDomain(), QString::fromLatin1(AppInfo::PackageId) }) {
        if (candidate.isEmpty() || candidate == organization || candidates.contains(candidate))
            continue;
        candidates.append(candidate);
    }
    for (const QString &candidate : std::as_const(candidates)) {
        QSettings legacy(QSettings::IniFormat, QSettings::UserScope, candidate, application);
        if (QFile::exists(legacy.fileName()))
            removeAuthGroup(legacy);
    }
}

} // namespace CredentialStore
