/*
 * Builds the tray icon and its menu, remembers what closing the window should do, and turns clicks
 * into signals. The constructor loads the saved choice first and creates the icon, menu and
 * actions only where a tray is available; without one those pointers stay null and the label and
 * state updates skip them. A new choice, from the menu or from a caller, goes through
 * setCloseBehavior, which normalizes, saves, ticks the menu and then signals. Every exit path here
 * ends in markExitAndQuit, so exitRequested is true before the quit is asked for.
 */
#include "trayHandler.h"

#include "appinfo.h"
#include "appsettings.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {
const QString kAsk = u"ask"_s;
const QString kTray = u"tray"_s;
const QString kExit = u"exit"_s;
// Read once, when a handler is constructed; changing it later leaves existing handlers as they
// are.
std::optional<bool> availableForTesting;
} // namespace

TrayHandler::TrayHandler(const QIcon &icon, QObject *parent)
    : TrayHandler(icon, availableForTesting.value_or(QSystemTrayIcon::isSystemTrayAvailable()),
                  parent)
{ }

void TrayHandler::setAvailableForTesting(std::optional<bool> available)
{
    availableForTesting = available;
}

TrayHandler::TrayHandler(const QIcon &icon, bool trayAvailable, QObject *parent)
    : QObject(parent), m_closeBehavior(loadCloseBehavior())
{
    // The close behaviour is loaded by now, so it can still be read, changed and saved without a
    // tray.
    if (!trayAvailable)
        return;

    m_available = true;
    m_trayIcon = new QSystemTrayIcon(icon, this);
    // A QMenu is a widget and cannot have this plain QObject as its parent, so the destructor
    // deletes it.
    m_menu = new QMenu();

    m_openAction = m_menu->addAction(QString());
    connect(m_openAction, &QAction::triggered, this, &TrayHandler::showWindowRequested);

    m_closeMenu = m_menu->addMenu(QString());
    auto *group = new QActionGroup(m_closeMenu);
    group->setExclusive(true);
    const auto addChoice = [this, group](const QString &value) {
        QAction *action = m_closeMenu->addAction(QString());
        action->setCheckable(true);
        group->addAction(action);
        // triggered fires on the user's choice but not on setChecked, so updateMenuState does not
        // lead back here.
        connect(action, &QAction::triggered, this, [this, value] { setCloseBehavior(value); });
        return action;
    };
    m_askAction = addChoice(kAsk);
    m_trayChoiceAction = addChoice(kTray);
    m_exitChoiceAction = addChoice(kExit);

    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(QString());
    connect(m_exitAction, &QAction::triggered, this, &TrayHandler::exitApplication);

    updateMenuLabels();
    updateMenuState();
    m_trayIcon->setContextMenu(m_menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit showWindowRequested();
            });
    m_trayIcon->show();
}

TrayHandler::~TrayHandler()
{
    if (m_trayIcon) {
        m_trayIcon->hide();
        // The icon is a child object and outlives the menu deleted below, so it must let go of the
        // menu first.
        m_trayIcon->setContextMenu(nullptr);
    }
    delete m_menu;
}

// " Tray " gives "tray"; empty or unknown text gives "ask", so a damaged setting falls back to
// asking.
QString TrayHandler::normalizeCloseBehavior(const QString &behavior)
{
    const QString value = behavior.trimmed().toLower();
    return (value == kExit || value == kTray) ? value : kAsk;
}

QString TrayHandler::loadCloseBehavior() const
{
    return normalizeCloseBehavior(
            openAppSettings()->value(u"Tray/closeBehavior"_s, kAsk).toString());
}

void TrayHandler::saveCloseBehavior() const
{
    auto settings = openAppSettings();
    settings->setValue(u"Tray/closeBehavior"_s, m_closeBehavior);
    saveAppSettings(*settings);
}

void TrayHandler::setCloseBehavior(const QString &behavior)
{
    const QString value = normalizeCloseBehavior(behavior);
    // Compared after normalizing: "EXIT" over a stored "exit" neither writes the settings nor
    // signals.
    if (value == m_closeBehavior)
        return;
    m_closeBehavior = value;
    saveCloseBehavior();
    updateMenuState();
    emit closeBehaviorChanged();
}

void TrayHandler::setMenuTranslations(const QVariantMap &translations)
{
    // Replaces the whole map; a key absent from the new one returns to its English text.
    m_menuTexts = translations;
    updateMenuLabels();
}

void TrayHandler::minimizeToTray()
{
    // With a tray nothing is done here. Without one there is no icon to bring a hidden window
    // back, so the request becomes an exit.
    if (!m_available)
        markExitAndQuit();
}

void TrayHandler::requestShowWindow()
{
    emit showWindowRequested();
}

void TrayHandler::exitApplication()
{
    markExitAndQuit();
}

void TrayHandler::markExitAndQuit()
{
    // The flag is set and signalled before quitting, so whoever handles the closing window can
    // already see that an exit is meant. A second call signals nothing but asks to quit again.
    if (!m_exitRequested) {
        m_exitRequested = true;
        emit exitRequestedChanged();
    }
    quitApplication();
}

void TrayHandler::quitApplication()
{
    QCoreApplication::quit();
}

QString TrayHandler::translatedText(const QString &key, const QString &englishDefault) const
{
    const QString text = m_menuTexts.value(key).toString().trimmed();
    return text.isEmpty() ? englishDefault : text;
}

void TrayHandler::updateMenuLabels()
{
    if (m_trayIcon)
        m_trayIcon->setToolTip(QString::fromLatin1(AppInfo::DisplayName));
    if (!m_menu)
        return;
    QString open = translatedText(u"open_app"_s, u"Open app"_s);
    // Only a text with the marker gets the name; arg() on a text without one would log a warning.
    if (open.contains(QLatin1String("%1")))
        open = open.arg(QString::fromLatin1(AppInfo::DisplayName));
    m_openAction->setText(open);
    m_closeMenu->setTitle(translatedText(u"close_behavior"_s, u"Close behavior"_s));
    m_askAction->setText(translatedText(u"ask_every_time"_s, u"Ask every time"_s));
    m_trayChoiceAction->setText(translatedText(u"minimize_to_tray"_s, u"Minimize to tray"_s));
    const QString exitText = translatedText(u"exit_application"_s, u"Exit app"_s);
    m_exitChoiceAction->setText(exitText);
    m_exitAction->setText(exitText);
}

void TrayHandler::updateMenuState()
{
    if (!m_askAction)
        return;
    // m_closeBehavior is always one of the three normalized values, so exactly one action ends up
    // checked.
    m_askAction->setChecked(m_closeBehavior == kAsk);
    m_exitChoiceAction->setChecked(m_closeBehavior == kExit);
    m_trayChoiceAction->setChecked(m_closeBehavior == kTray);
}
