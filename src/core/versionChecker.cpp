/*
 * Fetches the version manifest, compares its minimum with the program's own version and publishes
 * the result as properties. checkMinimumSupportedVersion resets the state and sends the request;
 * the reply ends in applyVersionResponse or finishWithError, and both clear isChecking last. The
 * setters signal real changes only, and setFlag also watches canUseApp, which is derived from
 * three of the flags. The order of the setter calls therefore decides when the gate is seen to
 * open or close.
 */
#include "versionChecker.h"

#include "core/programObjects.h"
#include "appinfo.h"
#include "log.h"
#include "network/networkError.h"
#include "network/networkHandler.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

VersionChecker::VersionChecker(QObject *parent) : QObject(parent) { }

VersionChecker *VersionChecker::getInstance()
{
    return ProgramObjects::one<VersionChecker>([] { return new VersionChecker; });
}

QString VersionChecker::currentVersion() const
{
    return QString::fromLatin1(AppInfo::Version);
}

void VersionChecker::setFlag(bool &field, bool value, void (VersionChecker::*notify)())
{
    if (field == value)
        return;
    // canUseApp has no field of its own, so it is compared before and after the change and
    // signalled only if it flipped.
    const bool couldUse = canUseApp();
    field = value;
    emit(this->*notify)();
    if (canUseApp() != couldUse)
        emit canUseAppChanged();
}

// For values canUseApp does not depend on; a field it reads must be changed through setFlag
// instead.
template<typename T>
void VersionChecker::setValue(T &field, const T &value, void (VersionChecker::*notify)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*notify)();
}

void VersionChecker::setChecking(bool value)
{
    setFlag(m_isChecking, value, &VersionChecker::isCheckingChanged);
}
void VersionChecker::setChecked(bool value)
{
    setFlag(m_checked, value, &VersionChecker::checkedChanged);
}
void VersionChecker::setUpdateRequired(bool value)
{
    setFlag(m_updateRequired, value, &VersionChecker::updateRequiredChanged);
}
void VersionChecker::setMinimumVersion(const QString &value)
{
    setValue(m_minimumVersion, value, &VersionChecker::minimumVersionChanged);
}
void VersionChecker::setUpdateUrl(const QString &value)
{
    setValue(m_updateUrl, value, &VersionChecker::updateUrlChanged);
}
void VersionChecker::setErrorMessage(const QString &value)
{
    setValue(m_errorMessage, value, &VersionChecker::errorMessageChanged);
}

void VersionChecker::setErrorKind(Failure::Kind value)
{
    setValue(m_errorKind, value, &VersionChecker::errorKindChanged);
}
void VersionChecker::setUpdateUrlRefused(bool value)
{
    setFlag(m_updateUrlRefused, value, &VersionChecker::updateUrlRefusedChanged);
}

void VersionChecker::checkMinimumSupportedVersion()
{
    // A call during a running check is dropped, so two replies cannot mix their results.
    if (m_isChecking)
        return;
    // Must come before setUpdateRequired(false): after a failed check, clearing that flag while
    // checked is still true would make canUseApp true for a moment.
    setChecked(false);
    setUpdateRequired(false);
    setMinimumVersion(QString());
    setUpdateUrl(QString());
    setErrorMessage(QString());
    setErrorKind(Failure::Unknown);
    setUpdateUrlRefused(false);
    setChecking(true);

    NetworkHandler::getDirectInstance()
            ->request()
            .url(QUrl(AppInfo::versionManifestUrl()))
            .header("Accept", "application/json")
            .timeout(15000)
            .getRawAsync(
                    this,
                    [this](const QByteArray &body) {
                        // A body that is not JSON gives a null document, so this one test rejects
                        // broken text as well as arrays.
                        const QJsonDocument document = QJsonDocument::fromJson(body);
                        if (!document.isObject())
                            finishWithError(u"Invalid version response"_s);
                        else
                            applyVersionResponse(document.object());
                    },
                    [this](const NetworkError &error) {
                        finishWithError(error.userMessage(), error.kind());
                    });
}

void VersionChecker::exitApplication() const
{
    quitApplication();
}

void VersionChecker::quitApplication() const
{
    QCoreApplication::quit();
}

void VersionChecker::applyVersionResponse(const QJsonObject &object)
{
    // A missing min_version, or one that is not a string (a bare number, say), reads as empty text
    // and fails the check.
    const QString min = object.value(QLatin1String("min_version")).toString().trimmed();
    if (min.isEmpty()) {
        finishWithError(u"Version response is missing min_version"_s);
        return;
    }
    QList<int> parts;
    if (!parseVersion(min, parts)) {
        finishWithError(u"Version response has an invalid min_version"_s);
        return;
    }
    const QString url = object.value(QLatin1String("update_url")).toString().trimmed();
    const QUrl parsed(url, QUrl::TolerantMode);
    // The address is required even when no update is needed. Without a scheme or host it fails the
    // whole check, while another scheme with a host loses just the link.
    if (url.isEmpty() || !parsed.isValid() || parsed.scheme().isEmpty()
        || parsed.host().isEmpty()) {
        finishWithError(u"Version response has an invalid update_url"_s);
        return;
    }
    // The update page opens in the system browser and is the site's public address: only https
    // is taken. Another scheme loses the link, not the check.
    const bool secure = parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!secure)
        Logger() << "version check: the update address is not https; its link is refused";
    setMinimumVersion(min);
    setUpdateUrl(secure ? url : QString());
    setUpdateUrlRefused(!secure);
    // Own version 1.9.0 against a minimum of 1.10 compares 9 with 10 and requires the update. An
    // own version that cannot be parsed also gives -1.
    setUpdateRequired(compareVersions(currentVersion(), min) == -1);
    setChecked(true);
    // Last on purpose: canUseApp stays false while checking, so it can turn true only here, with
    // the other values already in place.
    setChecking(false);
}

void VersionChecker::finishWithError(const QString &message, Failure::Kind kind)
{
    Logger() << "version check failed: " << message.toStdString();
    setErrorMessage(message);
    setErrorKind(kind);
    setMinimumVersion(QString());
    setUpdateUrl(QString());
    // Fails closed: no usable answer blocks the program like an outdated version. The empty
    // minimum version tells the two apart.
    setUpdateRequired(true);
    setChecked(true);
    setChecking(false);
}

// Drops everything from the first '+' or '-', so "1.4.2-beta+7" gives 1, 4, 2. Empty text, "1..2"
// and "1.x" are refused; on false, parts may already hold the leading numbers.
bool VersionChecker::parseVersion(const QString &text, QList<int> &parts)
{
    QString rest = text.trimmed();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i) == QLatin1Char('+') || rest.at(i) == QLatin1Char('-')) {
            rest.truncate(i);
            break;
        }
    }
    parts.clear();
    const QStringList pieces = rest.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (const QString &piece : pieces) {
        // toInt alone would accept blanks around a number, hence the digit test; ok catches a
        // number too large for int, such as 3000000000.
        const bool digitsOnly
                = !piece.isEmpty() && std::all_of(piece.cbegin(), piece.cend(), [](QChar c) {
                      return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                  });
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        if (!digitsOnly || !ok)
            return false;
        parts.append(value);
    }
    return !parts.isEmpty();
}

// Gives -1, 0 or 1 for a below, equal to or above b. The fallbacks are not symmetric: an
// unreadable b gives 0 whatever a is, an unreadable a gives -1.
int VersionChecker::compareVersions(const QString &a, const QString &b)
{
    QList<int> left;
    QList<int> right;
    if (!parseVersion(b, right))
        return 0;
    if (!parseVersion(a, left))
        return -1;
    const qsizetype length = std::max(left.size(), right.size());
    // Missing parts count as zero, so "1.2" equals "1.2.0".
    left.resize(length, 0);
    right.resize(length, 0);
    for (qsizetype i = 0; i < length; ++i) {
        if (left.at(i) != right.at(i))
            return left.at(i) < right.at(i) ? -1 : 1;
    }
    return 0;
}
