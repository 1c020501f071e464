#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// The single-instance channel: a local socket named after the package identifier. On Linux it
// lives in the user's own runtime folder (private to the user and checked to be theirs), so
// another user can neither receive the wake-up nor block the start. Where something not the
// client's stands at its name (a file, a link, a pipe, a folder, another user's socket), that stays
// as it is and the channel is served at a name beside it ("-2" added), which a second start asks
// too; where neither name can be served, the program runs without the channel and says so.
namespace SingleInstance {
// The channel's name; empty when the user has no private runtime folder (no channel then). A
// runtime folder too long for a socket's path is stood in for by a private folder in /tmp.
QString channelName();
// Writes "show\n" to a running instance at the channel's name or the one beside it, where a
// socket of the user's own stands; false when none answers within 250 ms.
bool notifyRunningInstance(const QString &name);
} // namespace SingleInstance

// Serves the channel: every connection, whatever it sends, asks to show the window.
class SingleInstanceServer : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceServer(const QString &name, QObject *parent = nullptr);

    // Listens now at the first of the channel's names the client may use (nothing there, or a
    // socket of the user's own); a socket left behind is removed and listened on once more. False,
    // with why said (refusal()), when no name can be served.
    bool listen();
    // For the elevated restart, whose predecessor may still hold the channel: listens as soon as
    // the channel is free, taking over one that nobody answers.
    void listenWhenReleased();
    bool isListening() const { return m_server.isListening(); }
    // Why the channel is not served (what stands at its names, or the system's reason); empty
    // while it is served or still waited for.
    QString refusal() const { return m_refusal; }
    // What it says goes to the debug output at once and to log.txt from this call on (log.txt is
    // written once start-up has checked the files).
    void logFromNowOn();

signals:
    void showRequested();

private:
    void retry();
    // The first of the channel's names the client may use, saying what stands at those before it;
    // empty, with the refusal said, when none.
    QString usableName();
    void served();
    void refused(const QString &why);
    void tell(const QString &line);

    QString m_name;
    QLocalServer m_server;
    QTimer m_retry;
    int m_attempts = 0;
    QStringList m_passedOver;
    QString m_refusal;
    bool m_toLog = false;
    QStringList m_held;
};
