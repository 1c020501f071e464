#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;
class QSocketNotifier;

// Hands web addresses to the desktop's browser and mail addresses to its mail program. On Linux
// the desktop portal (OpenURI on the session bus) comes first, then the opener of the host that
// runs the build root (a pipe named by APPCLIENT_HOST_OPENER, served by scripts/in-env), then
// xdg-open, then Qt's own way (a URL handler registered with QDesktopServices). Only http and
// https addresses with a host and mailto addresses are handed on. An opener that gives up after
// it took the link (xdg-open's exit status, the portal's answer) is reported by failed().
class LinkOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Route { Portal, HostOpener, XdgOpen, Platform };
    Q_ENUM(Route)

    static LinkOpener *getInstance();
    ~LinkOpener() override;
    // The QML singleton: the same object for every engine.
    static LinkOpener *create(QQmlEngine *, QJSEngine *);

    // What is there to open a link with, in the order of preference.
    struct Desktop
    {
        bool portal = false;
        QString hostOpener; // the pipe's path, or empty
        bool platform = true; // Qt's own way
        QString xdgOpen; // the xdg-open program found on PATH, or empty
    };
    static QList<Route> routes(const Desktop &desktop);
    static Desktop currentDesktop();
    static bool isWebUrl(const QUrl &url);
    // A web address or a mail address ("mailto:" with an address and no host).
    static bool isOpenableUrl(const QUrl &url);

    // False when the address is refused or nothing here could take it; a portal that refuses
    // later is reported by failed() with the text given here.
    Q_INVOKABLE bool open(const QString &url);

signals:
    void failed(const QString &url);

private:
    explicit LinkOpener(QObject *parent = nullptr);
    bool openThrough(Route route, const QUrl &url, const QString &text);
    bool openThroughPortal(const QUrl &url, const QString &text);
    bool openThroughXdgOpen(const QString &program, const QUrl &url, const QString &text);
    // The host's side of the opener pipe answers each link with xdg-open's exit status on a
    // second pipe beside it ("status"); a failed open is reported by failed().
    void watchHostStatus(const QString &linksPipe);
    void readHostStatus();

    int m_statusFd = -1;
    QString m_statusPath;
    QSocketNotifier *m_statusNotifier = nullptr;
    QByteArray m_statusBuffer;
    QHash<QByteArray, QString> m_hostPending; // encoded link -> the text it was asked with
};

namespace LinkOpener_Testing {
// Replaces the desktop's answer to "what is there" (an empty function asks the desktop again).
void setDesktop(std::function<LinkOpener::Desktop()> desktop);
} // namespace LinkOpener_Testing
