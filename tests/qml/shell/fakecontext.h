#pragma once

// Stand-ins for the context objects that main.cpp publishes, with the same property, signal and
// method names as the real classes, plus a few test controls.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class FakeVersionChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool checked READ checked NOTIFY checkedChanged)
    Q_PROPERTY(bool updateRequired READ updateRequired NOTIFY updateRequiredChanged)
    Q_PROPERTY(bool canUseApp READ canUseApp NOTIFY canUseAppChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString minimumVersion READ minimumVersion NOTIFY minimumVersionChanged)
    Q_PROPERTY(QString updateUrl READ updateUrl NOTIFY updateUrlChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int checkCalls READ checkCalls NOTIFY callsChanged)
    Q_PROPERTY(int exitCalls READ exitCalls NOTIFY callsChanged)

public:
    using QObject::QObject;

    bool isChecking() const { return m_isChecking; }
    bool checked() const { return m_checked; }
    bool updateRequired() const { return m_updateRequired; }
    bool canUseApp() const { return m_checked && !m_isChecking && !m_updateRequired; }
    QString currentVersion() const { return QStringLiteral("1.0.0"); }
    QString minimumVersion() const { return m_minimumVersion; }
    QString updateUrl() const { return m_updateUrl; }
    QString errorMessage() const { return m_errorMessage; }
    int checkCalls() const { return m_checkCalls; }
    int exitCalls() const { return m_exitCalls; }

    // Test controls: end the running check as the real checker would.
    Q_INVOKABLE void finish(const QString &minimumVersion, const QString &updateUrl, bool tooOld)
    {
        setMinimumVersion(minimumVersion);
        setUpdateUrl(updateUrl);
        setFlag(m_updateRequired, tooOld, &FakeVersionChecker::updateRequiredChanged);
        setFlag(m_checked, true, &FakeVersionChecker::checkedChanged);
        setFlag(m_isChecking, false, &FakeVersionChecker::isCheckingChanged);
    }
    Q_INVOKABLE void fail(const QString &message)
    {
        setErrorMessage(message);
        setMinimumVersion({});
        setUpdateUrl({});
        setFlag(m_updateRequired, true, &FakeVersionChecker::updateRequiredChanged);
        setFlag(m_checked, true, &FakeVersionChecker::checkedChanged);
        setFlag(m_isChecking, false, &FakeVersionChecker::isCheckingChanged);
    }
    Q_INVOKABLE void resetState()
    {
        setFlag(m_isChecking, false, &FakeVersionChecker::isCheckingChanged);
        setFlag(m_checked, false, &FakeVersionChecker::checkedChanged);
        setFlag(m_updateRequired, false, &FakeVersionChecker::updateRequiredChanged);
        setMinimumVersion({});
        setUpdateUrl({});
        setErrorMessage({});
        m_checkCalls = 0;
        m_exitCalls = 0;
        emit callsChanged();
    }

public slots:
    void checkMinimumSupportedVersion()
    {
        ++m_checkCalls;
        emit callsChanged();
        if (m_isChecking)
            return;
        setFlag(m_checked, false, &FakeVersionChecker::checkedChanged);
        setFlag(m_updateRequired, false, &FakeVersionChecker::updateRequiredChanged);
        setMinimumVersion({});
        setUpdateUrl({});
        setErrorMessage({});
        setFlag(m_isChecking, true, &FakeVersionChecker::isCheckingChanged);
    }
    void exitApplication() const
    {
        auto *self = const_cast<FakeVersionChecker *>(this);
        ++self->m_exitCalls;
        emit self->callsChanged();
    }

signals:
    void isCheckingChanged();
    void checkedChanged();
    void updateRequiredChanged();
    void canUseAppChanged();
    void minimumVersionChanged();
    void updateUrlChanged();
    void errorMessageChanged();
    void callsChanged();

private:
    void setFlag(bool &field, bool value, void (FakeVersionChecker::*notify)())
    {
        if (field == value)
            return;
        const bool couldUse = canUseApp();
        field = value;
        emit(this->*notify)();
        if (canUseApp() != couldUse)
            emit canUseAppChanged();
    }
    void setMinimumVersion(const QString &value)
    {
        if (m_minimumVersion != value) {
            m_minimumVersion = value;
            emit minimumVersionChanged();
        }
    }
    void setUpdateUrl(const QString &value)
    {
        if (m_updateUrl != value) {
            m_updateUrl = value;
            emit updateUrlChanged();
        }
    }
    void setErrorMessage(const QString &value)
    {
        if (m_errorMessage != value) {
            m_errorMessage = value;
            emit errorMessageChanged();
        }
    }

    bool m_isChecking = false;
    bool m_checked = false;
    bool m_updateRequired = false;
    QString m_minimumVersion;
    QString m_updateUrl;
    QString m_errorMessage;
    int m_checkCalls = 0;
    int m_exitCalls = 0;
};

class FakeTrayHandler : public QObject
{
    Q_OBJECT
    // Constant in the real handler; writable here so tests can play "no tray".
    Q_PROPERTY(bool available MEMBER m_available NOTIFY availableChanged)
    Q_PROPERTY(QString closeBehavior READ closeBehavior WRITE setCloseBehavior NOTIFY closeBehaviorChanged)
    Q_PROPERTY(bool exitRequested READ exitRequested NOTIFY exitRequestedChanged)
    Q_PROPERTY(int exitCalls READ exitCalls NOTIFY callsChanged)
    Q_PROPERTY(int minimizeCalls READ minimizeCalls NOTIFY callsChanged)
    Q_PROPERTY(int menuTranslationCalls READ menuTranslationCalls NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap menuTranslations READ menuTranslations NOTIFY callsChanged)

public:
    using QObject::QObject;

    QString closeBehavior() const { return m_closeBehavior; }
    bool exitRequested() const { return m_exitRequested; }
    int exitCalls() const { return m_exitCalls; }
    int minimizeCalls() const { return m_minimizeCalls; }
    int menuTranslationCalls() const { return m_menuTranslationCalls; }
    QVariantMap menuTranslations() const { return m_menuTranslations; }

    Q_INVOKABLE void setCloseBehavior(const QString &behavior)
    {
        QString value = behavior.trimmed().toLower();
        if (value != QLatin1String("exit") && value != QLatin1String("tray"))
            value = QStringLiteral("ask");
        if (value == m_closeBehavior)
            return;
        m_closeBehavior = value;
        emit closeBehaviorChanged();
    }
    Q_INVOKABLE void setMenuTranslations(const QVariantMap &translations)
    {
        m_menuTranslations = translations;
        ++m_menuTranslationCalls;
        emit callsChanged();
    }
    Q_INVOKABLE void minimizeToTray()
    {
        ++m_minimizeCalls;
        emit callsChanged();
        if (!m_available)
            exitApplication();
    }
    Q_INVOKABLE void requestShowWindow() { emit showWindowRequested(); }
    Q_INVOKABLE void exitApplication()
    {
        if (!m_exitRequested) {
            m_exitRequested = true;
            emit exitRequestedChanged();
        }
        ++m_exitCalls;
        emit callsChanged();
    }

    Q_INVOKABLE void resetState(bool available, const QString &closeBehavior)
    {
        m_available = available;
        emit availableChanged();
        setCloseBehavior(closeBehavior);
        m_exitRequested = false;
        emit exitRequestedChanged();
        m_exitCalls = m_minimizeCalls = m_menuTranslationCalls = 0;
        m_menuTranslations.clear();
        emit callsChanged();
    }

signals:
    void availableChanged();
    void closeBehaviorChanged();
    void exitRequestedChanged();
    void showWindowRequested();
    void callsChanged();

private:
    bool m_available = true;
    bool m_exitRequested = false;
    QString m_closeBehavior = QStringLiteral("ask");
    int m_exitCalls = 0;
    int m_minimizeCalls = 0;
    int m_menuTranslationCalls = 0;
    QVariantMap m_menuTranslations;
};

class FakeAuthHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isInitializing READ isInitializing NOTIFY isInitializingChanged)
    Q_PROPERTY(int initializeCalls READ initializeCalls NOTIFY initializeCallsChanged)

public:
    using QObject::QObject;

    bool isInitializing() const { return m_isInitializing; }
    int initializeCalls() const { return m_initializeCalls; }

    // Test control: the session start stays "running" until the test ends it.
    Q_INVOKABLE void setInitializing(bool value)
    {
        if (m_isInitializing == value)
            return;
        m_isInitializing = value;
        emit isInitializingChanged();
    }
    Q_INVOKABLE void resetState()
    {
        setInitializing(false);
        m_initializeCalls = 0;
        emit initializeCallsChanged();
    }

public slots:
    void initializeSession()
    {
        ++m_initializeCalls;
        emit initializeCallsChanged();
        setInitializing(true);
    }

signals:
    void isInitializingChanged();
    void initializeCallsChanged();

private:
    bool m_isInitializing = false;
    int m_initializeCalls = 0;
};

class FakeAnnouncementHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int popupAnnouncementCount READ popupAnnouncementCount NOTIFY popupAnnouncementsChanged)

public:
    using QObject::QObject;

    int popupAnnouncementCount() const { return int(m_popups.size()); }

    Q_INVOKABLE QVariantMap getPopupAnnouncement(int index) const
    {
        if (index < 0 || index >= m_popups.size())
            return {};
        return m_popups.at(index).toMap();
    }

    // Test control: replace the popup list as a finished fetch would.
    Q_INVOKABLE void setPopupAnnouncements(const QVariantList &items)
    {
        m_popups = items;
        emit popupAnnouncementsChanged();
    }

signals:
    void popupAnnouncementsChanged();

private:
    QVariantList m_popups;
};
