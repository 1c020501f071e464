/*
 * Declares an object whose read-only properties let QML follow a version check and decide whether
 * the program may be used. A caller starts the check with the slot and then watches the change
 * signals; the outcome arrives later, from the network reply. The private setters are the path by
 * which the fields change, which keeps each property and its signal in step. canUseApp is computed
 * from three flags and not stored.
 */
#pragma once

#include "network/failure.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The minimum-version gate: fetches the version manifest once per start and fails closed. An
// update address that is not https keeps the gate working; only its link is refused.
class VersionChecker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged FINAL)
    Q_PROPERTY(bool checked READ checked NOTIFY checkedChanged FINAL)
    Q_PROPERTY(bool updateRequired READ updateRequired NOTIFY updateRequiredChanged FINAL)
    Q_PROPERTY(bool canUseApp READ canUseApp NOTIFY canUseAppChanged FINAL)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT FINAL)
    Q_PROPERTY(QString minimumVersion READ minimumVersion NOTIFY minimumVersionChanged FINAL)
    Q_PROPERTY(QString updateUrl READ updateUrl NOTIFY updateUrlChanged FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(Failure::Kind errorKind READ errorKind NOTIFY errorKindChanged FINAL)
    Q_PROPERTY(bool updateUrlRefused READ updateUrlRefused NOTIFY updateUrlRefusedChanged FINAL)

public:
    explicit VersionChecker(QObject *parent = nullptr);
    static VersionChecker *getInstance();

    bool isChecking() const { return m_isChecking; }
    bool checked() const { return m_checked; }
    // Also true after a failed check, when no minimum version is known.
    bool updateRequired() const { return m_updateRequired; }
    // False until a first check has finished, and false again while a later one runs.
    bool canUseApp() const { return m_checked && !m_isChecking && !m_updateRequired; }
    QString currentVersion() const;
    QString minimumVersion() const { return m_minimumVersion; }
    QString updateUrl() const { return m_updateUrl; }
    QString errorMessage() const { return m_errorMessage; }
    // What kind of failure ended the last check; Unknown after a successful one.
    Failure::Kind errorKind() const { return m_errorKind; }
    // The manifest named an update address that is not https: updateUrl stays empty.
    bool updateUrlRefused() const { return m_updateUrlRefused; }

    // Numeric parts only, any suffix ignored; parts is cleared first and is meaningful only when
    // this returns true.
    static bool parseVersion(const QString &text, QList<int> &parts);
    // A suffix does not count: "2.0-beta" equals "2.0".
    static int compareVersions(const QString &a, const QString &b);

public slots:
    void checkMinimumSupportedVersion();
    void exitApplication() const;

signals:
    void isCheckingChanged();
    void checkedChanged();
    void updateRequiredChanged();
    // Sent by setFlag after the signal of the flag that caused it.
    void canUseAppChanged();
    void minimumVersionChanged();
    void updateUrlChanged();
    void errorMessageChanged();
    void errorKindChanged();
    void updateUrlRefusedChanged();

protected:
    // Ends the application; tests replace it.
    virtual void quitApplication() const;

private:
    void setChecking(bool value);
    void setChecked(bool value);
    void setUpdateRequired(bool value);
    void setMinimumVersion(const QString &value);
    void setUpdateUrl(const QString &value);
    void setErrorMessage(const QString &value);
    void setErrorKind(Failure::Kind value);
    void setUpdateUrlRefused(bool value);
    // For the flags; signals canUseApp too when the change flips it.
    void setFlag(bool &field, bool value, void (VersionChecker::*notify)());
    template<typename T>
    void setValue(T &field, const T &value, void (VersionChecker::*notify)());
    // The default kind serves replies that arrived but could not be used; network failures pass
    // their own.
    void finishWithError(const QString &message, Failure::Kind kind = Failure::Unknown);
    void applyVersionResponse(const QJsonObject &object);

    bool m_isChecking = false;
    bool m_checked = false;
    bool m_updateRequired = false;
    // The manifest's text, trimmed but with any suffix kept; empty while checking and after a
    // failure.
    QString m_minimumVersion;
    // Empty too when the manifest's address was refused.
    QString m_updateUrl;
    QString m_errorMessage;
    Failure::Kind m_errorKind = Failure::Unknown;
    bool m_updateUrlRefused = false;
};
