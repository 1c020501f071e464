#pragma once

// What the start-up tests share: the real executable started and read from the outside, the
// client's places and what an account leaves in them, and the folders lent to the user that the
// elevated copy plays.

#include "elevatedCopy.h"
#include "fakeBackend.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <utility>

extern const QString kManifestPath;
extern const QString kAnnouncementsPath;
extern const QString kSubscriptionsPath;

// One started client whose output is collected as it arrives.
class Client
{
public:
    explicit Client(const QStringList &arguments = {},
                    const QString &program = QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                    const QList<std::pair<QString, QString>> &variables = {});
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool waitForOutput(const QByteArray &text, int timeoutMs = 20000);
    bool waitForExit(int timeoutMs = 20000);
    int exitCode() const { return m_process.exitCode(); }
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

QByteArray fileBytes(const QString &path);
QString logText();

// What a signed-out account can leave behind: a stored subscription (its address holds the
// subscription token, its outbound the server password) in the database, config.json with the
// control secret and the servers, and a moved-aside copy of an older database.
extern const QByteArray kLeftToken;
extern const QByteArray kLeftPassword;
extern const QByteArray kLeftSecret;

QString databasePath();
QString configPath();
QString asidePath();
bool leaveAccountData();
// The files that still hold something of the account left behind.
QStringList accountTraces();

QString settingsPath();
QString keyPath();
// The theme's file, which the window's settings of Qt save (the native format's place).
QString themePath();

// One of the client's places ("settings", "theme", "journal" for the database's write-ahead log,
// "moved-aside copy", or a name in the data folder) and what the user keeps there in place of it:
// the file's own bytes where an account left them (leaveAccountData, saveSignIn), else notes.
std::pair<QString, QByteArray> userPlace(const QString &place);

extern const QString kPendingKey;
extern const QString kChoiceKey;

// A saved sign-in (token and password protected by the key) beside the control secret the
// client keeps, as a signed-in client leaves the settings file.
bool saveSignIn();
// The remembered route choice and the pending connection of the signed-in account.
bool leaveChoices();
bool writeFile(const QString &path, const QByteArray &bytes);
// db/app.db whose one stored subscription is only in its write-ahead log, as a client that
// committed it and was killed leaves the database.
bool leaveRowInTheLog();
// Bytes of a fixed pseudo-random sequence.
QByteArray noise(qsizetype size, int seed);
// No settings file, nothing moved aside beside it and a usable key, whatever an earlier case
// left.
void startWithFreshSettings();
// The line the window's start-up notice is made from, as the client prints it.
QByteArray toldLine(const QString &path);
QByteArray manifest(const QByteArray &minVersion);
// Gives path and everything under it (links themselves, never what they name) to user and the
// group of the same number.
bool giveTree(const QString &path, uid_t user);

// The client's settings and data folders lent to ElevatedCopy::User for a start of the elevated
// copy (root whose file work has that user's rights, as sudo starts it), with a runtime,
// temporary and cache folder of that user's own in scratch; given back to root afterwards.
class LentFolders
{
public:
    explicit LentFolders(const QString &scratch);
    ~LentFolders();
    LentFolders(const LentFolders &) = delete;
    LentFolders &operator=(const LentFolders &) = delete;

    bool isLent() const { return m_lent; }
    // The variables the elevated copy is started with.
    QList<std::pair<QString, QString>> variables() const { return m_variables; }
    // A copy of file in scratch, the user's, for the elevated copy to read with the user's
    // rights wherever the checkout lies (below a home of mode 0700); empty where it cannot be made.
    QString lend(const QString &file) const;

private:
    QString m_scratch;
    QStringList m_trees;
    ElevatedCopy::OpenWay m_scratchWay;
    ElevatedCopy::OpenWay m_dataWay;
    ElevatedCopy::OpenWay m_settingsWay;
    bool m_lent = false;
    QList<std::pair<QString, QString>> m_variables;
};

// A folder shown through a FUSE mount that shows one owner for every file, as a vfat or exFAT
// partition mounted uid=0, an sshfs mount or NFS showing "nobody" does: everything at mountPoint
// is owner's and anyone may read and write it, while the files are kept at source; a change of
// mode is refused. Unmounted when it goes.
class OwnerlessMount
{
public:
    OwnerlessMount(const QString &source, const QString &mountPoint, const QString &owner,
                   const QString &group);
    ~OwnerlessMount();
    OwnerlessMount(const OwnerlessMount &) = delete;
    OwnerlessMount &operator=(const OwnerlessMount &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_mountPoint;
    bool m_mounted = false;
};

// The fake backend every start-up test serves the client from (the port the test build of the
// client is made with), with what the tests ask of it.
class StartupTest : public QObject
{
protected:
    FakeBackend *m_backend = nullptr;

    // Secrets written here must be readable by the client: same data folder, same key.
    void startBackend();
    // Let requests of clients killed by the previous case drain before counting: their
    // connections close once the backend has read what they sent.
    void drainBackend();
    // The restored session's account: its subscription is the one stored (leaveAccountData), with
    // the same servers.
    void serveLeftAccount();
    // A client killed by an earlier case may still have its manifest request in flight.
    qsizetype backendCallsBeyondTheManifest() const;
};
