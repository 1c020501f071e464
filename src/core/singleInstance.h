#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QTimer>

// The single-instance channel: a local socket named after the package identifier. On Linux it
// lives in the user's own runtime folder (private to the user and checked to be theirs), so
// another user can neither receive the wake-up nor block the start.
namespace SingleInstance {
// The channel's name; empty when the user has no private runtime folder (no channel then). A
// runtime folder too long for a socket's path is stood in for by a private folder in /tmp.
QString channelName();
// Writes "show\n" to a running instance; false when none answers within 250 ms.
bool notifyRunningInstance(const QString &name);
} // namespace SingleInstance

// Serves the channel: every connection, whatever it sends, asks to show the window.
class SingleInstanceServer : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceServer(const QString &name, QObject *parent = nullptr);

    // Listens now; a name left behind is removed and listened on once more. False, with a
    // warning logged, when both fail.
    bool listen();
    // For the elevated restart, whose predecessor may still hold the channel: listens as soon as
    // the channel is free, taking over one that nobody answers.
    void listenWhenReleased();
    bool isListening() const { return m_server.isListening(); }

signals:
    void showRequested();

private:
    void retry();
    void warn();

    QString m_name;
    QLocalServer m_server;
    QTimer m_retry;
    int m_attempts = 0;
};
