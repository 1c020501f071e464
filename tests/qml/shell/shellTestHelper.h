#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <memory>

class FakeBackend;
class QQmlEngine;
class SmallDisk;

// Helpers for the QML tests: fresh context objects per test, the version manifest and the popup
// announcements served by the fake backend, the INI file, the URLs handed to the system,
// screenshots.
class ShellTestHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    ShellTestHelper(const QString &iniPath, QQmlEngine *engine, FakeBackend *backend);
    ~ShellTestHelper() override;

    // New versionChecker, auth, announcement and trayHandler objects; the next version check
    // waits for finishVersionCheck() or failVersionCheck().
    Q_INVOKABLE void resetHandlers();
    // A new trayHandler with or without a tray host and with the given close behaviour.
    Q_INVOKABLE void resetTray(bool available, const QString &closeBehavior);
    // Answers the running version check with a manifest, or with a body that is not JSON.
    Q_INVOKABLE bool finishVersionCheck(const QString &minimumVersion, const QString &updateUrl);
    Q_INVOKABLE bool failVersionCheck();
    Q_INVOKABLE int versionCheckRequests() const;
    // The backend serves a certificate valid only from 2099 on ("notYetValid"), only in 2020
    // ("expired"), a self-signed one this process trusts, valid only from 2000 to 2010
    // ("selfSignedFarAhead": what a clock twenty years ahead sees of a build's own) or its usual
    // one (""), from the next connection on; resetHandlers() restores the usual one.
    Q_INVOKABLE void serveCertificate(const QString &which);
    // Makes a real condition ("dataFolderIsAFile": a file where the data folder belongs, which
    // is put back afterwards; "emptyKey": an emptied key file; "logIsAFolder": a folder as
    // log.txt; "logLinksToNothing": log.txt a link into a folder that is not there;
    // "configLoops": config.json a link to itself; "immutableLog": log.txt marked immutable
    // (chattr +i, which needs root of the machine: nothing found where the mark cannot be set);
    // the last four are taken away afterwards; "asFound": none of its own), runs start-up's file
    // check and hands what it found to AppInfo as start-up does.
    // resetHandlers() clears it.
    Q_INVOKABLE QVariantList publishFileProblems(const QString &condition);
    // The name of every reason a place cannot be used, as the window's records carry it.
    Q_INVOKABLE QStringList placeReasonNames() const;
    // Puts the data folder on a small disk of its own, "readOnly" or "full", until
    // resetHandlers(): empty when done, else why it cannot be done here.
    Q_INVOKABLE QString putDataFolderOnSmallDisk(const QString &state);
    Q_INVOKABLE QString dataFolder() const;
    // A folder where the key that protects saved secrets belongs (blocked), or none: while it
    // stands, no sign-in can be saved. resetHandlers() removes it.
    Q_INVOKABLE bool blockSecretKey(bool blocked);
    // The popup announcements the backend lists, fetched by the real handler; the session's
    // handler signs in first where it is signed out.
    Q_INVOKABLE bool showPopupAnnouncements(const QVariantList &items);
    // The session's own handler, through which the request layer renews a refused sign-in (the
    // window's auth is a stand-in that holds the session start): a window made with it ends
    // its session as the client's does.
    Q_INVOKABLE QObject *sessionAuth() const;

    QStringList openedUrls() const { return m_openedUrls; }

    Q_INVOKABLE void clearOpenedUrls();
    Q_INVOKABLE QVariant iniValue(const QString &key) const;
    Q_INVOKABLE void setIniValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void clearIni();
    Q_INVOKABLE bool saveScreenshot(QObject *window, const QString &name) const;
    // Registers the large bundled faces that start-up leaves for after the first frame (see
    // APPCLIENT_TEST_START_FONTS); how many.
    Q_INVOKABLE int registerDeferredFonts();

public slots:
    void openUrl(const QUrl &url);

signals:
    void openedUrlsChanged();

private:
    bool answerVersionCheck(const QByteArray &body);

    QString m_iniPath;
    QQmlEngine *m_engine;
    FakeBackend *m_backend;
    bool m_signedIn = false;
    bool m_otherCertificate = false;
    bool m_fileProblemsPublished = false;
    std::unique_ptr<SmallDisk> m_dataDisk;
    QStringList m_openedUrls;
};
