#include "credentialStore.h"

#include "appinfo.h"
#include "appsettings.h"
#include "fileAccess.h"
#include "core/secureStore.h"
#include "log.h"
#include "ownFiles.h"
#include "logCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
const QString TokenKey = u"Auth/token"_s;
const QString PasswordKey = u"Auth/password"_s;
const QString EmailKey = u"Auth/email"_s;
const QString ExpiresAtKey = u"Auth/tokenExpiresAt"_s;

bool removeAuthGroup(AppSettings &settings)
{
    settings.beginGroup(u"Auth"_s);
    settings.remove(QString());
    settings.endGroup();
    return saveAppSettings(settings);
}

bool isAuthSection(QByteArrayView line)
{
    return line.trimmed() == "[Auth]";
}

// The file's text with its "Auth" section's lines turned into comment lines of the same length.
QByteArray withAuthSectionBlanked(const QByteArray &text)
{
    QByteArray blanked;
    bool inAuth = false;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().startsWith('['))
            inAuth = isAuthSection(line);
        blanked += (inAuth ? QByteArray(line.size(), ';') : line) + '\n';
    }
    blanked.chop(1);
    return blanked;
}

// Less room than this left for the user: a save that failed met a full disk.
constexpr qint64 FullBelowBytes = 64 * 1024;

// The folder itself, or where it is missing (it could not be made) the nearest one above it.
QString existingFolder(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo(path).isDir()) {
        const QString above = QFileInfo(path).path();
        if (above == path)
            break;
        path = above;
    }
    return path;
}

// A settings file QSettings cannot save (it writes a new copy first, which needs space): the
// section's lines are blanked in place, which needs no space as the file keeps its size, and
// nothing is emptied on the way. Only a file of the client's own: never through a link, never
// into another name of the file.
void blankSignInInPlace(const QString &fileName)
{
    QFile file;
    if (!openToRead(file, fileName))
        return;
    const QByteArray blanked = withAuthSectionBlanked(file.readAll());
    file.close();
    const bool overwritten = overwriteOwnFile(fileName, blanked);
    const QString reason
            = overwritten ? u"it still holds it"_s : QString::fromLocal8Bit(std::strerror(errno));
    if (overwritten && !CredentialStore::fileHoldsSignIn(fileName))
        return;
    qCWarning(lcAuth).noquote() << "[AuthHandler] Cannot remove the sign-in from" << fileName
                                << u'(' + reason + u')';
    Logger() << "the sign-in could not be removed from " << fileName.toStdString() << " ("
             << reason.toStdString() << ")";
}
} // namespace

namespace CredentialStore {

QString fileName()
{
    return appSettingsFilePath();
}

bool save(const SavedCredentials &credentials)
{
    clearLegacyCopies();
    auto settings = openAppSettings();
    const QString token = SecureStore::storedForm(*settings, TokenKey, credentials.token);
    const QString password = credentials.password.isEmpty()
            ? QString()
            : SecureStore::storedForm(*settings, PasswordKey, credentials.password);
    const bool whole = !token.isEmpty() && password.isEmpty() == credentials.password.isEmpty();
    // One save of the whole group: a kill leaves the earlier sign-in or this one, never a part of
    // each. Where a secret cannot be protected, no sign-in is left at all.
    settings->beginGroup(u"Auth"_s);
    settings->remove(QString());
    settings->endGroup();
    if (whole) {
        settings->setValue(TokenKey, token);
        settings->setValue(EmailKey, credentials.email);
        if (!password.isEmpty())
            settings->setValue(PasswordKey, password);
        settings->setValue(ExpiresAtKey, credentials.tokenExpiresAt);
    }
    return saveAppSettings(*settings) && whole && fileHoldsSignIn(fileName());
}

SaveFailure saveFailure()
{
    const QStringList folders{
        existingFolder(QFileInfo(fileName()).absolutePath()),
        existingFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
    };
    for (const QString &folder : folders) {
        if (folderRefusal(folder) != PlaceReason::None)
            return { SaveFailure::ReadOnly, folder };
    }
    for (const QString &folder : folders) {
        const QStorageInfo disk(folder);
        if (disk.isValid() && disk.bytesAvailable() < FullBelowBytes)
            return { SaveFailure::Full, folder };
    }
    return {};
}

SavedCredentials load()
{
    SavedCredentials credentials;
    credentials.token = SecureStore::readSecret(TokenKey);
    credentials.password = SecureStore::readSecret(PasswordKey);
    auto settings = openAppSettings();
    credentials.email = settingsText(settings->value(EmailKey));
    credentials.tokenExpiresAt = settings->value(ExpiresAtKey, 0).toLongLong();
    return credentials;
}

bool holdsNoSignIn()
{
    if (!isReadableFile(fileName()))
        return false;
    const auto settings = openAppSettings();
    return settingsText(settings->value(TokenKey)).isEmpty()
            && settingsText(settings->value(PasswordKey)).isEmpty();
}

bool clear()
{
    auto settings = openAppSettings();
    const QString file = fileName();
    if (!removeAuthGroup(*settings) || fileHoldsSignIn(file))
        blankSignInInPlace(file);
    clearLegacyCopies();
    return !fileHoldsSignIn(file);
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
    // Beside the settings file's folder, also where this run keeps the settings in memory.
    const QString base = QFileInfo(QFileInfo(fileName()).absolutePath()).absolutePath();
    for (const QString &candidate : std::as_const(candidates)) {
        const QString path = base + u'/' + candidate + u'/' + application + u".ini"_s;
        const FilePlace::Kind place = examinePlace(path).kind;
        if (place != FilePlace::Own && place != FilePlace::SecondName && place != FilePlace::Linked)
            continue;
        AppSettings legacy(path);
        if (!removeAuthGroup(legacy))
            blankSignInInPlace(path);
    }
}

bool fileHoldsSignIn(const QString &fileName)
{
    QFile file;
    if (!openToRead(file, fileName))
        return false;
    bool inAuth = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inAuth = isAuthSection(line);
        else if (inAuth && !line.isEmpty() && !line.startsWith(';') && !line.startsWith('#'))
            return true;
    }
    return false;
}

} // namespace CredentialStore
