#pragma once

#include "fileAccess.h"

#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The connection: the selected stored subscription, its config.json, the proxy core's start and
// stop, the server selection through the core's control API, TUN mode, the elevation requests and
// the connection kept pending across an elevated restart.
class service : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Service)
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged FINAL)
    Q_PROPERTY(QStringList proxyTags READ proxyTags NOTIFY proxyTagsChanged FINAL)
    Q_PROPERTY(QString selectedSubscription READ selectedSubscription NOTIFY
                       selectedSubscriptionChanged FINAL)
    Q_PROPERTY(QString selectedProxy READ selectedProxy NOTIFY selectedProxyChanged FINAL)
    Q_PROPERTY(bool autoRoute READ autoRoute NOTIFY autoRouteChanged FINAL)
    Q_PROPERTY(bool tunEnabled READ tunEnabled WRITE setTunEnabled NOTIFY tunEnabledChanged FINAL)
    Q_PROPERTY(bool hasPrivileges READ getHasPrivileges NOTIFY hasPrivilegesChanged FINAL)
    Q_PROPERTY(bool canRequestPrivileges READ getCanRequestPrivileges CONSTANT FINAL)
    Q_PROPERTY(QString elevationExplanation READ getElevationExplanation CONSTANT FINAL)
    Q_PROPERTY(bool usesNativeVpnApi READ getUsesNativeVpnApi CONSTANT FINAL)
    Q_PROPERTY(bool requiresPasswordInput READ getRequiresPasswordInput CONSTANT FINAL)
    // Why the last write of config.json or start of the core failed: a text key of the interface
    // and the values it names (the file and the system's reason, the control address, the core's
    // answer); both empty after a write or start that succeeded.
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged FINAL)
    Q_PROPERTY(QStringList failureArguments READ failureArguments NOTIFY failureChanged FINAL)
    // Why the connection stopped without being asked to (a text key of the interface); empty
    // after a start, a stop by hand or a change of account.
    Q_PROPERTY(QString stopReason READ stopReason NOTIFY stopReasonChanged FINAL)
    // The subscription whose connection the elevated restart could not resume or start (failure
    // says why), or, where no pending connection could be kept, the settings file that could not
    // keep it; empty after a start, a stop by hand, a change of account, or once the window told it
    // (it writes it empty).
    Q_PROPERTY(QString resumeFailed READ resumeFailed WRITE setResumeFailed NOTIFY
                       resumeFailedChanged FINAL)

public:
    explicit service(QObject *parent = nullptr);

    bool isConnected() const { return m_isConnected; }
    QStringList proxyTags() const { return m_proxyTags; }
    QString selectedSubscription() const { return m_selectedSubscription; }
    QString selectedProxy() const { return m_selectedProxy; }
    bool autoRoute() const { return m_autoRoute; }
    bool tunEnabled() const { return m_tunEnabled; }
    QString failure() const { return m_failure; }
    QStringList failureArguments() const { return m_failureArguments; }
    QString stopReason() const { return m_stopReason; }
    QString resumeFailed() const { return m_resumeFailed; }
    void setResumeFailed(const QString &subscriptionUrl);

    void setTunEnabled(bool enabled);
    bool getHasPrivileges() const;
    bool getCanRequestPrivileges() const;
    QString getElevationExplanation() const;
    bool getUsesNativeVpnApi() const;
    bool getRequiresPasswordInput() const;

    // Assign and always emit.
    void setIsConnected(bool connected);
    void setProxyTags(const QStringList &tags);
    void setSelectedSubscription(const QString &subscription);
    // Emits only on a change.
    void setAutoRoute(bool autoRoute);

    // The elevated restart came up without the rights: the connection asked for is dropped and
    // told (resumeFailed).
    void refusePendingConnection();
    // ToggleConnection() under the name the pending-connection resume uses.
    void toggleConnectionDesktop();
    void applyConnectedState();
    void applyDisconnectedState();
    // Picks the default server after a start and pushes it at once and again 600 ms later.
    void chooseDefaultOutboundAfterConnect();
    // Sends the selection of tag to the running core's control API.
    bool pushProxySelection(const QString &tag);
    // For a start without a saved session: removes whatever an account left (its stored
    // subscriptions, config.json, moved-aside database copies, remembered choices), and logs it.
    // What could not be removed, in accountDataNotRemoved's form; it is tried again at the next
    // sign-in and the next start.
    QVariantList removeAccountLeftovers();
    // Connected, and the store holds other servers for the subscription than the core was
    // started with (a refresh changed them): a choice among them needs a new start.
    Q_INVOKABLE bool serversChangedSinceStart() const;
    // A route chosen while connected: the running core switches to tag when it runs the servers
    // stored for its subscription. Otherwise (a refresh changed them, or the core did not answer)
    // the choice is only remembered for that subscription, for its next start to apply; a change
    // of account while the core is asked drops it. True when the core switched.
    Q_INVOKABLE bool switchProxy(const QString &tag, bool automatic);

public slots:
    void ToggleConnection();
    void LoadSubscription(const QString &subUrl);
    bool selectProxy(const QString &tag);
    bool selectProxyAuto(const QString &tag);
    bool selectSubscription(const QString &name);
    bool requestPrivileges();
    bool requestPrivilegesWithPassword(const QString &password);
    void preparePendingConnection(const QString &subUrl);
    void clearPendingConnection();
    bool resumePendingConnection();

signals:
    void isConnectedChanged();
    void proxyTagsChanged();
    void selectedSubscriptionChanged();
    void selectedProxyChanged();
    void autoRouteChanged();
    void tunEnabledChanged();
    void hasPrivilegesChanged();
    void pendingConnectionResumeStarted(const QString &subscriptionUrl);
    void resumeFailedChanged();
    void failureChanged();
    void stopReasonChanged();
    // A sign-out that could not remove all of the account (another program holds the database,
    // a read-only folder): FileAccess::forWindow's maps, for the window to tell.
    void accountDataNotRemoved(const QVariantList &problems);

private:
    void followSession();
    QList<FileAccess::Problem> forgetAccount();
    // A successfully fetched list that no longer holds the connected subscription stops the
    // connection.
    void followSubscriptionList();
    void setStopReason(const QString &reason);
    bool selectProxyAs(const QString &tag, bool automatic);
    void setSelectedProxy(const QString &tag);
    QByteArray currentConfig() const;
    bool writeCurrentConfig();
    void startCore();
    void setFailure(const QString &failure, const QStringList &arguments = {});

    bool m_isConnected = false;
    bool m_toggling = false;
    bool m_tunEnabled = false;
    bool m_autoRoute = false;
    QString m_configFile;
    QString m_selectedSubscription;
    QByteArrayList m_outbounds; // compact JSON text of each outbound
    QStringList m_proxyTags;
    QString m_clashApiAddress;
    QString m_clashSecret;
    QString m_selectorTag;
    QString m_selectedProxy;
    QString m_failure;
    QStringList m_failureArguments;
    QString m_stopReason;
    QString m_resumeFailed;
    // The account whose subscriptions the store holds; empty until a session is seen.
    QString m_sessionAccount;
    // A sign-out left something behind: the next change of session tries again.
    bool m_leftoversKept = false;
    // The repeated push after a connect; a selection by hand or a stop cancels it.
    QTimer m_secondPush;
    QString m_secondPushTag;
};
