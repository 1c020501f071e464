#pragma once

// What the connection page's tests control beyond the fake backend, as `testConnection` in QML:
// the account's subscriptions and their server lists, the elevation state, the core's failures,
// and what the core and the settings hold.

#include <QJSValue>
#include <QObject>
#include <QTcpServer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

class FakeBackend;
class SmallDisk;

class ConnectionTestSupport : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionTestSupport(FakeBackend &backend, QObject *parent = nullptr);
    ~ConnectionTestSupport() override;

    // The subscription list answers with one kept subscription per entry ({token, tags}, and
    // optionally its name, "Plan N" by default, and the HTTP status of its download); each
    // download carries one link per tag.
    Q_INVOKABLE void serveSubscriptions(const QVariantList &subscriptions);
    // Stores a subscription as an earlier process left it on disk, without a fetch.
    Q_INVOKABLE bool storeSubscription(const QString &token, const QStringList &tags);
    // The subscription-configuration URL of token, as the handlers key it.
    Q_INVOKABLE QString subscriptionUrl(const QString &token) const;
    // true/false: play elevated or not; undefined: ask the system.
    Q_INVOKABLE void setElevated(const QVariant &elevated);
    // The elevated restart is recorded and answers started.
    Q_INVOKABLE void setRestartResult(bool started);
    // A machine with nothing that grants root (no pkexec, no polkit, no sudo).
    Q_INVOKABLE void setNoWayToRoot();
    Q_INVOKABLE int restartCount() const { return m_restarts; }
    Q_INVOKABLE void setCoreStartFails(bool fails);
    Q_INVOKABLE void setCoreStopFails(bool fails);
    // The running core's control API takes requests but answers none until released (or until
    // it stops, which drops them).
    Q_INVOKABLE void setCoreAnswersHeld(bool held);
    // Calls step once, from the event loop, after the connection service's next change of the
    // selected server (it is set as the selection is sent to the core): what the user does while
    // the core is asked. A timer of its own: the page's timers wait while a choice's handler runs.
    Q_INVOKABLE void afterNextSelection(QObject *connection, const QJSValue &step);
    // The member the running core's selector uses; empty when the core does not answer.
    Q_INVOKABLE QString coreSelection() const;
    // Moves the running core's selector to tag behind the service's back; the HTTP status.
    Q_INVOKABLE int setCoreSelection(const QString &tag) const;
    Q_INVOKABLE bool configWritten() const;
    Q_INVOKABLE QString pendingConnection() const;
    Q_INVOKABLE QString rememberedSelection(const QString &subscriptionUrl) const;
    Q_INVOKABLE void remember(const QString &subscriptionUrl, const QString &value);
    // Makes config.json unwritable (a folder in its place) or restores it.
    Q_INVOKABLE void blockConfigFile(bool blocked);
    // Puts the data folder on a small read-only disk of its own until reset(): empty when done,
    // else why it cannot be done here.
    Q_INVOKABLE QString putDataFolderOnReadOnlyDisk();
    // Another program's listener on the core's control address (127.0.0.1:9090), or none.
    Q_INVOKABLE bool occupyControlPort(bool occupied);
    // The same listener made under another user's id (nobody), as that user's own copy of the
    // client would hold it; false where this process cannot act as another user.
    Q_INVOKABLE bool occupyControlPortAsAnotherUser();
    Q_INVOKABLE QString configFilePath() const;
    Q_INVOKABLE void reset();
    // QmlTest::saveScreenshot for the pictures.
    Q_INVOKABLE bool saveScreenshot(QObject *window, const QString &name) const;

private:
    FakeBackend &m_backend;
    int m_restarts = 0;
    QTcpServer *m_controlPortHolder = nullptr;
    std::unique_ptr<SmallDisk> m_dataDisk;
};
