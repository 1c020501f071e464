#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QAction;
class QMenu;

// The tray icon with its menu, the remembered close behaviour and the show/exit requests.
class TrayHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool available READ available CONSTANT FINAL)
    Q_PROPERTY(QString closeBehavior READ closeBehavior WRITE setCloseBehavior NOTIFY
                       closeBehaviorChanged FINAL)
    Q_PROPERTY(bool exitRequested READ exitRequested NOTIFY exitRequestedChanged FINAL)

public:
    TrayHandler(const QIcon &icon, QObject *parent);
    // trayAvailable replaces the platform's answer (tests have no tray host).
    TrayHandler(const QIcon &icon, bool trayAvailable, QObject *parent);
    ~TrayHandler() override;

    bool available() const { return m_available; }
    QString closeBehavior() const { return m_closeBehavior; }
    bool exitRequested() const { return m_exitRequested; }

    QMenu *contextMenu() const { return m_menu; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

    static QString normalizeCloseBehavior(const QString &behavior);
    // Tests and the demo: whether a tray counts as there, whatever the platform says (nullopt:
    // ask the platform). Read by the constructor without that argument.
    static void setAvailableForTesting(std::optional<bool> available);

    Q_INVOKABLE void setCloseBehavior(const QString &behavior);
    Q_INVOKABLE void setMenuTranslations(const QVariantMap &translations);
    Q_INVOKABLE void minimizeToTray();
    Q_INVOKABLE void requestShowWindow();
    Q_INVOKABLE void exitApplication();

signals:
    void closeBehaviorChanged();
    void exitRequestedChanged();
    void showWindowRequested();

protected:
    // Ends the application; tests replace it.
    virtual void quitApplication();

private:
    QString loadCloseBehavior() const;
    void saveCloseBehavior() const;
    QString translatedText(const QString &key, const QString &englishDefault) const;
    void updateMenuLabels();
    void updateMenuState();
    void markExitAndQuit();

    bool m_available = false;
    bool m_exitRequested = false;
    QString m_closeBehavior;
    QVariantMap m_menuTexts;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_closeMenu = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_askAction = nullptr;
    QAction *m_exitChoiceAction = nullptr;
    QAction *m_trayChoiceAction = nullptr;
    QAction *m_exitAction = nullptr;
};
