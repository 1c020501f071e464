#pragma once

// Stand-ins for the shell tests, each derived from the real class: they count what the window
// asks for and keep the application running where the real one would quit.

#include "auth/authHandler.h"
#include "core/trayHandler.h"
#include "core/versionChecker.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVariantMap>

// The real checker against the fake backend; exitApplication() is counted instead of quitting.
class ShellVersionChecker : public VersionChecker
{
    Q_OBJECT
    Q_PROPERTY(int exitCalls READ exitCalls NOTIFY callsChanged)

public:
    using VersionChecker::VersionChecker;
    int exitCalls() const { return m_exitCalls; }

signals:
    void callsChanged();

protected:
    void quitApplication() const override
    {
        auto *self = const_cast<ShellVersionChecker *>(this);
        ++self->m_exitCalls;
        emit self->callsChanged();
    }

private:
    int m_exitCalls = 0;
};

// The real tray logic without a tray host: counts minimise requests, menu texts and exits.
class ShellTrayHandler : public TrayHandler
{
    Q_OBJECT
    Q_PROPERTY(int exitCalls READ exitCalls NOTIFY callsChanged)
    Q_PROPERTY(int minimizeCalls READ minimizeCalls NOTIFY callsChanged)
    Q_PROPERTY(int menuTranslationCalls READ menuTranslationCalls NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap menuTranslations READ menuTranslations NOTIFY callsChanged)

public:
    ShellTrayHandler(bool available, QObject *parent) : TrayHandler(testIcon(), available, parent)
    { }

    int exitCalls() const { return m_exitCalls; }
    int minimizeCalls() const { return m_minimizeCalls; }
    int menuTranslationCalls() const { return m_menuTranslationCalls; }
    QVariantMap menuTranslations() const { return m_menuTranslations; }

    Q_INVOKABLE void setMenuTranslations(const QVariantMap &translations)
    {
        TrayHandler::setMenuTranslations(translations);
        m_menuTranslations = translations;
        ++m_menuTranslationCalls;
        emit callsChanged();
    }
    Q_INVOKABLE void minimizeToTray()
    {
        ++m_minimizeCalls;
        emit callsChanged();
        TrayHandler::minimizeToTray();
    }

signals:
    void callsChanged();

protected:
    static QIcon testIcon()
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkCyan);
        return QIcon(pixmap);
    }

    void quitApplication() override
    {
        ++m_exitCalls;
        emit callsChanged();
    }

private:
    int m_exitCalls = 0;
    int m_minimizeCalls = 0;
    int m_menuTranslationCalls = 0;
    QVariantMap m_menuTranslations;
};

// The session start stays running until the test ends it.
class ShellAuthHandler : public AuthHandler
{
    Q_OBJECT
    Q_PROPERTY(int initializeCalls READ initializeCalls NOTIFY initializeCallsChanged)

public:
    explicit ShellAuthHandler(QObject *parent) { setParent(parent); }

    int initializeCalls() const { return m_initializeCalls; }

    Q_INVOKABLE void setInitializing(bool value) { AuthHandler::setInitializing(value); }

public slots:
    void initializeSession()
    {
        ++m_initializeCalls;
        emit initializeCallsChanged();
        AuthHandler::setInitializing(true);
    }

signals:
    void initializeCallsChanged();

private:
    int m_initializeCalls = 0;
};
