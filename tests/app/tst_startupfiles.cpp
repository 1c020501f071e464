// The client's files at a start of the real executable (a test build whose hosts are this test's
// loopback fake backend): what a damaged, held, unreadable or cut-short file becomes, what an
// account left behind, and what is told.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "core/secureStore.h"
#include "ownFiles.h"
#include "smallDisk.h"
#include "testsupport.h"
#include "writeLockHolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestStartupFiles : public StartupTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { drainBackend(); }

    // A database the client cannot read is moved aside at start; the restored session's fetch
    // fills the new one.
    void damagedDatabaseIsReplacedAndRefilled()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s);
        auto settings = openAppSettings();
        settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
        settings->setValue(u"Auth/tokenExpiresAt"_s, QDateTime::currentSecsSinceEpoch() + 86400);
        settings->sync();
        const QString folder = ensureAppDataDir() + u"/db"_s;
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QFile damaged(folder + u"/app.db"_s);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(100000, 'x'));
        damaged.close();

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        m_backend->on("GET", kAnnouncementsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));
        const QJsonObject item{ { u"token"_s, u"sub-token"_s },
                                { u"expire_time"_s,
                                  QDateTime::currentMSecsSinceEpoch() + 86400000 } };
        m_backend->on("GET", kSubscriptionsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray{ item } } }));
        m_backend->on(
                "GET", u"/api/subscribe"_s,
                FakeBackend::Reply::text(
                        QByteArray("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01\n").toBase64()));
        Client client;
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requests("GET", u"/api/subscribe"_s).size(), 1, 20000);
        // The fetched subscription lands in the new database.
        const auto storedNames = [&folder] {
            QStringList names;
            {
                QSqlDatabase check = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
                check.setDatabaseName(folder + u"/app.db"_s);
                if (check.open()) {
                    QSqlQuery query(check);
                    if (query.exec(u"SELECT name FROM subscriptions"_s)) {
                        while (query.next())
                            names << query.value(0).toString();
                    }
                }
                check.close();
            }
            QSqlDatabase::removeDatabase(u"check"_s);
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedNames().size(), 1, 20000);
        QVERIFY2(storedNames().constFirst().contains(u"token=sub-token"_s),
                 qPrintable(storedNames().constFirst()));

        const QStringList aside = QDir(folder).entryList({ u"app.db.damaged-*"_s }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile log(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(QFile::encodeName(folder + u'/' + aside.first())));
        openAppSettings()->clear();
    }

    // A sign-out cut short (the client killed after the sign-in went, before the servers did),
    // or a sign-in given up with its damaged key: the next start, which has no session, removes
    // what the account left and says so in log.txt.
    void startWithoutSessionRemovesWhatAnAccountLeft_data()
    {
        QTest::addColumn<bool>("damagedKey");
        QTest::addRow("killed during sign-out") << false;
        QTest::addRow("damaged key") << true;
    }

    void startWithoutSessionRemovesWhatAnAccountLeft()
    {
        QFETCH(bool, damagedKey);
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(leaveAccountData());
        if (damagedKey) {
            QVERIFY(SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s));
            QVERIFY(SecureStore::writeSecret(u"Auth/password"_s, u"saved-password"_s));
            auto settings = openAppSettings();
            settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
            settings->sync();
            QFile key(ensureAppDataDir() + u"/secretbox.key"_s);
            QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        QCOMPARE(accountTraces(),
                 (QStringList{ u"app.db"_s, u"config.json"_s, u"moved-aside copy"_s }));

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client client;
        QVERIFY2(client.waitForOutput("[Main] Entering event loop"), client.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(accountTraces().join(u", "_s), QString(), 20000);
        const QString log = logText();
        QVERIFY2(log.contains(u"a start without a saved session found what a signed-out "
                              "account left (1 stored subscriptions, 1 moved-aside database "
                              "copies, "_s
                              + configPath()),
                 qPrintable(log));
        QVERIFY2(log.contains(u"what the signed-out account left is removed"_s), qPrintable(log));
        for (const QByteArray &secret : { kLeftToken, kLeftPassword, kLeftSecret })
            QVERIFY2(!log.contains(QString::fromLatin1(secret)), qPrintable(log));
        // The unreadable sign-in went with the damaged key.
        const QByteArray settings = fileBytes(openAppSettings()->fileName());
        QVERIFY2(!settings.contains("token=") && !settings.contains("password="),
                 settings.constData());
        openAppSettings()->clear();
    }

    // A start whose database another program holds (an sqlite3 in a write transaction) says so
    // with the program, keeps trying, and the first start after it let go removes the account.
    void startWhileAnotherProgramHoldsTheDatabase()
    {
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(leaveAccountData());
        {
            const WriteLockHolder holder(databasePath());
            QVERIFY(holder.isHeld());

            m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop", 40000),
                     client.output().constData());
            const QString log = logText();
            const QString held = u"the stored subscriptions of the signed-out account could not "
                                 "be removed: another program (%1, process %2) is using %3"_s
                                         .arg(QFileInfo(QCoreApplication::applicationFilePath())
                                                      .fileName()
                                                      .left(15))
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(databasePath());
            QVERIFY2(log.contains(held), qPrintable(log));
            QVERIFY2(log.contains(u"they are removed at the next start"_s), qPrintable(log));
            QCOMPARE(accountTraces(), QStringList{ u"app.db"_s });
        }

        Client next;
        QVERIFY2(next.waitForOutput("[Main] Entering event loop"), next.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(accountTraces().join(u", "_s), QString(), 20000);
        openAppSettings()->clear();
    }

    // A settings file that cannot be read as it was written goes aside before anything reads
    // (and rewrites) it, and the window is told once that the sign-in and choices were reset; a
    // damaged file that is still text is not taken for a changed key.
    void unreadableSettingsAreSetAsideAndToldOnce_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addRow("random bytes") << u"noise"_s;
        QTest::addRow("a section line cut short") << u"section"_s;
        QTest::addRow("a line that lost its equals sign") << u"line"_s;
        QTest::addRow("a protected value changed") << u"value"_s;
    }

    void unreadableSettingsAreSetAsideAndToldOnce()
    {
        QFETCH(QString, damage);
        startWithFreshSettings();
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(saveSignIn());
        const QString path = settingsPath();
        if (damage == u"value"_s) {
            // Letters of the token changed for others of base64: text and base64 still.
            auto settings = openAppSettings();
            QString token = settings->value(u"Auth/token"_s).toString();
            for (qsizetype at : { 20, 30, 40 })
                token[at] = token.at(at) == u'A' ? u'B' : u'A';
            settings->setValue(u"Auth/token"_s, token);
            QVERIFY(saveAppSettings(*settings));
        }
        QByteArray bytes = fileBytes(path);
        if (damage == u"noise"_s)
            bytes = noise(4096, 1);
        else if (damage == u"section"_s)
            bytes.replace("[Auth]", "[Au");
        else if (damage == u"line"_s)
            bytes.replace("email=", "em@il ");
        QVERIFY(writeFile(path, bytes));
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            const QByteArray out = client.output();
            const QStringList aside = QFileInfo(path).absoluteDir().entryList(
                    { QFileInfo(path).fileName() + u".damaged-*"_s }, QDir::Files);
            QCOMPARE(aside.size(), 1);
            const QString moved = QFileInfo(path).absoluteDir().filePath(aside.constFirst());
            QVERIFY2(out.contains(toldLine(path) + "cannot be read; moved to "
                                  + QFile::encodeName(moved)),
                     out.constData());
            QVERIFY2(!out.contains("cannot be read with the key"), out.constData());
            QCOMPARE(fileBytes(moved), bytes);
            const QByteArray fresh = fileBytes(path);
            QVERIFY2(!fresh.contains("token=") && !fresh.contains("password="), fresh.constData());
            QVERIFY2(!logText().contains(u"could not be saved"_s), qPrintable(logText()));
            QFile::remove(moved);
        }
        Client next;
        QVERIFY2(next.waitForOutput("[Main] Entering event loop"), next.output().constData());
        QVERIFY2(!next.output().contains("[Main] Cannot use"), next.output().constData());
        openAppSettings()->clear();
    }

    // Every shape of a damaged key is told at one start, not at each until the next sign-in.
    void damagedKeyIsToldOnce_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("replaced");
        QTest::addRow("empty") << QByteArray() << true;
        QTest::addRow("cut short") << noise(16, 2) << true;
        QTest::addRow("too long") << noise(64, 3) << true;
        QTest::addRow("the right length, another key") << noise(32, 4) << false;
    }

    void damagedKeyIsToldOnce()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, replaced);
        startWithFreshSettings();
        QVERIFY(saveSignIn());
        QVERIFY(writeFile(keyPath(), key));
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            const QByteArray told = replaced
                    ? toldLine(keyPath()) + "damaged, replaced; sign in again)"
                    : toldLine(settingsPath())
                            + "the saved sign-in cannot be read with the key; sign in again)";
            QVERIFY2(client.output().contains(told), client.output().constData());
        }
        Client next;
        QVERIFY2(next.waitForOutput("[Main] Entering event loop"), next.output().constData());
        QVERIFY2(!next.output().contains("[Main] Cannot use"), next.output().constData());
        openAppSettings()->clear();
    }

    // A stored sign-in that this start cannot read is not "no session": what the account left
    // stays, and once the key is fixed as the notice says, the sign-in comes back with it.
    void unreadableSignInKeepsWhatTheAccountLeft_data()
    {
        QTest::addColumn<bool>("foreignOwner");
        QTest::addRow("the key belongs to another user") << true;
        QTest::addRow("a folder in place of the key") << false;
    }

    void unreadableSignInKeepsWhatTheAccountLeft()
    {
        QFETCH(bool, foreignOwner);
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        QVERIFY(leaveChoices());
        const QByteArray key = QFile::encodeName(keyPath());
        const QString keptKey = keyPath() + u".kept"_s;
        if (foreignOwner) {
            if (::chown(key.constData(), ::geteuid() + 1, gid_t(-1)) != 0)
                QSKIP("cannot give the key file to another user without root");
        } else {
            QVERIFY(QFile::rename(keyPath(), keptKey));
            QVERIFY(QDir().mkpath(keyPath()));
        }
        const QStringList left{ u"app.db"_s, u"config.json"_s, u"moved-aside copy"_s };

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[AuthHandler] No token found"),
                     client.output().constData());
            QVERIFY2(client.output().contains(toldLine(keyPath())), client.output().constData());
            QCOMPARE(accountTraces(), left);
            const auto settings = openAppSettings();
            QVERIFY(settings->contains(kChoiceKey));
            QVERIFY(settings->contains(kPendingKey));
        }

        if (foreignOwner) {
            QVERIFY(::chown(key.constData(), ::geteuid(), gid_t(-1)) == 0);
        } else {
            QVERIFY(QDir(keyPath()).removeRecursively());
            QVERIFY(QFile::rename(keptKey, keyPath()));
        }
        // The gate held: nothing of the session runs, only the start's own work.
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")).held());
        Client fixed;
        QVERIFY2(fixed.waitForOutput("[Main] Entering event loop"), fixed.output().constData());
        QVERIFY2(!fixed.output().contains("[Main] Cannot use"), fixed.output().constData());
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"saved-token"_s);
        QCOMPARE(accountTraces(), left);
        QCOMPARE(openAppSettings()->value(kChoiceKey).toString(), u"cluster:HK"_s);
        QCOMPARE(SecureStore::readSecret(kPendingKey),
                 u"https://127.0.0.1/api/subscribe?token=t"_s);
        openAppSettings()->clear();
        QFile::remove(configPath());
        QFile::remove(asidePath());
    }

    // A settings file mounted in its place (bound over it) can be read but never replaced by a
    // save: told in the window once as the other unusable files are, and left as it is.
    void boundSettingsFileIsTold()
    {
        startWithFreshSettings();
        QVERIFY(saveSignIn());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString source = elsewhere.filePath(u"dravelmont.ini"_s);
        const QByteArray bytes = fileBytes(settingsPath()) + "\n[Dotfiles]\nkept=yes\n";
        QVERIFY(writeFile(source, bytes));
        const QByteArray from = QFile::encodeName(source);
        const QByteArray onto = QFile::encodeName(settingsPath());
        if (!SmallDiskSetUp::mounting([&] {
                return ::mount(from.constData(), onto.constData(), nullptr, MS_BIND, nullptr) == 0;
            }))
            QSKIP(qPrintable(u"cannot bind a file here: "_s
                             + QString::fromLocal8Bit(std::strerror(errno))));
        QByteArray output;
        {
            m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            output = client.output();
        }
        SmallDiskSetUp::mounting([&] { return ::umount2(onto.constData(), MNT_DETACH) == 0; });
        QCOMPARE(output.count(toldLine(settingsPath())), qsizetype(1));
        QVERIFY2(output.contains(toldLine(settingsPath()) + "a file mounted in its place"),
                 output.constData());
        QCOMPARE(fileBytes(source), bytes);
        openAppSettings()->clear();
    }

    // A saved sign-in cut between two saves, as an older client stopped between them left it:
    // the token is there, the "email=" line is not. The start restores the session: nothing of
    // the account is removed and no sign-out is told, the account's information names the e-mail,
    // and the sign-in is saved whole again.
    void signInCutBeforeItsEmailIsRestored()
    {
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        {
            auto settings = openAppSettings();
            settings->remove(u"Auth/email"_s);
            QVERIFY(saveAppSettings(*settings));
        }
        QVERIFY(!fileBytes(settingsPath()).contains("email="));
        serveLeftAccount();
        m_backend->on(
                "GET", u"/v1/public/user/info"_s,
                FakeBackend::success(QJsonObject{
                        { u"auth_methods"_s,
                          QJsonArray{ QJsonObject{ { u"auth_type"_s, u"email"_s },
                                                   { u"auth_identifier"_s, u"a@b.c"_s } } } } }));
        Client client;
        QTRY_VERIFY2_WITH_TIMEOUT(fileBytes(settingsPath()).contains("email=a@b.c"),
                                  client.output().constData(), 20000);
        const QByteArray out = client.output();
        QVERIFY2(out.contains("[AuthHandler] Restoring cached session"), out.constData());
        QVERIFY2(!out.contains("[Main] Cannot use"), out.constData());
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"saved-token"_s);
        QCOMPARE(accountTraces(),
                 (QStringList{ u"app.db"_s, u"config.json"_s, u"moved-aside copy"_s }));
        openAppSettings()->clear();
    }

    // A run killed while it looked at what owner a new file shows leaves its probe: the next
    // start removes it from the settings and the data folder once that run is gone, only by its
    // exact form (".dravelmont-owner-<process>-<number>", decimal without a sign or a leading
    // zero). What only looks like one stays: a name that differs in case, sign, zeros, spaces,
    // digits or dashes, another program's name, one of a run that is there, one that holds bytes
    // or has a second name.
    void probeOfAKilledRunIsRemovedAtTheNextStart()
    {
        startWithFreshSettings();
        QProcess ended;
        ended.start(u"true"_s);
        QVERIFY(ended.waitForStarted(20000));
        const QString gone = QString::number(ended.processId());
        QVERIFY(ended.waitForFinished(20000));
        QVERIFY(gone.toLongLong() > 0);
        const QString living = QString::number(QCoreApplication::applicationPid());
        const QString settingsFolder = QFileInfo(settingsPath()).absolutePath();
        const QString dataFolder = ensureAppDataDir();
        QVERIFY(QDir().mkpath(settingsFolder));
        struct Probe
        {
            QString path;
            QByteArray bytes;
            bool removed;
        };
        // Each name, with %1 the ended run's process: whether a start removes it.
        const std::pair<QString, bool> names[] = {
            { u".dravelmont-owner-%1-3141592"_s, true },
            { u".dravelmont-owner-%1-0"_s, true },
            { u".dravelmont-owner-%1-4294967295"_s, true },
            { u".DRAVELMONT-OWNER-%1-3141592"_s, false },
            { u".Dravelmont-owner-%1-3141592"_s, false },
            { u".dravelmont-owner-+%1-3141592"_s, false },
            { u".dravelmont-owner-%1-+3141592"_s, false },
            { u".dravelmont-owner-0%1-3141592"_s, false },
            { u".dravelmont-owner-%1-03141592"_s, false },
            { u".dravelmont-owner-%1-00"_s, false },
            { u".dravelmont-owner-%1-1x"_s, false },
            { u".dravelmont-owner-%1-3141592.bak"_s, false },
            { u".dravelmont-owner-%1-3141592 "_s, false },
            { u".dravelmont-owner- %1-3141592"_s, false },
            { u".dravelmont-owner-%1-3141592\t"_s, false },
            { u".dravelmont-owner-%1-314159\u0662"_s, false }, // an Arabic-Indic two
            { u".dravelmont-owner-%1-314159\uFF12"_s, false }, // a full-width two
            { u".dravelmont-owner--%1-3141592"_s, false },
            { u".dravelmont-owner-%1--3141592"_s, false },
            { u".dravelmont-owner-%1-3141592-"_s, false },
            { u".dravelmont-owner-%1-4294967296"_s, false },
            { u"dravelmont-owner-%1-3141592"_s, false },
            { u".owner-%1-5"_s, false },
        };
        QList<Probe> probes;
        for (const QString &folder : { settingsFolder, dataFolder }) {
            for (const auto &[name, removed] : names)
                probes.append({ folder + u'/' + name.arg(gone), {}, removed });
            const QString base = folder + u"/.dravelmont-owner-"_s;
            probes.append({ base + living + u"-2718"_s, {}, false });
            probes.append({ base + gone + u"-161"_s, "notes", false });
        }
        for (const Probe &probe : std::as_const(probes))
            QVERIFY(writeFile(probe.path, probe.bytes));
        // A probe's name with a second name elsewhere.
        const QString linked = settingsFolder + u"/.dravelmont-owner-"_s + gone + u"-77"_s;
        const QString secondName = settingsFolder + u"/kept-copy"_s;
        QVERIFY(writeFile(linked, {}));
        QVERIFY(::link(QFile::encodeName(linked).constData(),
                       QFile::encodeName(secondName).constData())
                == 0);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
        }
        QStringList wrong;
        for (const Probe &probe : std::as_const(probes)) {
            if (QFileInfo::exists(probe.path) == probe.removed)
                wrong.append((probe.removed ? u"kept: "_s : u"removed: "_s) + probe.path);
            QFile::remove(probe.path);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY(QFileInfo::exists(linked));
        QFile::remove(linked);
        QFile::remove(secondName);
        openAppSettings()->clear();
    }

    // A saved sign-in without its e-mail whose token has expired (by its end time, or refused by
    // the backend) can be renewed by nobody: the first start ends the session, removes the saved
    // sign-in and asks the user to sign in again, saying why; no sign-out is told as failed.
    void expiredSignInWithoutItsEmailAsksToSignInAgain_data()
    {
        QTest::addColumn<bool>("expiredByTime");
        QTest::addRow("its end time passed") << true;
        QTest::addRow("the backend refuses it") << false;
    }

    void expiredSignInWithoutItsEmailAsksToSignInAgain()
    {
        QFETCH(bool, expiredByTime);
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        {
            auto settings = openAppSettings();
            settings->remove(u"Auth/email"_s);
            if (expiredByTime)
                settings->setValue(u"Auth/tokenExpiresAt"_s, 1000000000);
            QVERIFY(saveAppSettings(*settings));
        }
        QVERIFY(!fileBytes(settingsPath()).contains("email="));
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        for (const QString &path :
             { kAnnouncementsPath, kSubscriptionsPath, u"/v1/public/user/info"_s })
            m_backend->on("GET", path, FakeBackend::Reply::text("{}", 401));
        QByteArray output;
        {
            Client client(
                    {}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                    { { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_SIGN_OUT_DRIVER) },
                      { u"APPCLIENT_TEST_ELEVATED"_s, u"0"_s } });
            const bool told = client.waitForOutput(
                    "[Sign-out driver] notice: Authentication expired, please log in again", 60000);
            output = client.output();
            QVERIFY2(told, output.constData());
            QTRY_VERIFY_WITH_TIMEOUT(SecureStore::readSecret(u"Auth/token"_s).isEmpty(), 20000);
            output = client.output();
        }
        QVERIFY2(!output.contains("Signing out could not remove"), output.constData());
        QCOMPARE(SecureStore::readSecret(u"Auth/password"_s), QString());
        QVERIFY2(!fileBytes(settingsPath()).contains("token="),
                 fileBytes(settingsPath()).constData());
        QCOMPARE(m_backend->requests("POST", u"/v1/auth/login"_s).size(), qsizetype(0));
        openAppSettings()->clear();
    }

    // A start that changes nothing changes no byte of the settings file: a sign-in saved again
    // with the same token and password keeps the protected form it is stored in (a new form
    // differs by its random nonce), so a settings file kept in a dotfiles repository shows no
    // change. The backend answers every sign-in with the same token, one the client takes for
    // expired, so that each start signs in again with the saved password and saves the sign-in.
    void startThatChangesNothingChangesNoByte()
    {
        startWithFreshSettings();
        // An earlier sign-in's e-mail and password, without a token.
        {
            auto settings = openAppSettings();
            settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
            QVERIFY(saveAppSettings(*settings));
        }
        QVERIFY(SecureStore::writeSecret(u"Auth/password"_s, u"saved-password"_s));
        const QByteArray claims
                = QByteArray("{\"exp\":1000000000}")
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString token = QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + claims + ".sig");
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        m_backend->on("POST", u"/v1/auth/login"_s,
                      FakeBackend::success(QJsonObject{ { u"token"_s, token } }));

        QByteArray before;
        for (int start = 0; start < 2; ++start) {
            Client client;
            QVERIFY2(client.waitForOutput("[AuthHandler] Credentials saved"),
                     client.output().constData());
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            if (start == 0) {
                before = fileBytes(settingsPath());
                QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), token);
            }
        }
        QVERIFY(m_backend->requests("POST", u"/v1/auth/login"_s).size() >= 2);
        const QByteArray after = fileBytes(settingsPath());
        QVERIFY2(after == before, after.constData());
        openAppSettings()->clear();
    }

    // A client killed while saving its settings leaves the new copy and the lock beside the file;
    // the next start removes them (the lock only as its holder has gone) and keeps the rest: the
    // user's own copies of the settings, whose names have six letters after the dot as the
    // save's copy has, made before that save. The elevated restart checks the files while the
    // copy it replaces may still be saving: a lock whose holder lives (here this test, whose
    // program name is not the one the lock names, so that only the holder's own lock on the file
    // keeps it) leaves the lock and the save's copy as they are.
    // A copy made ten seconds after the save was cut short (the user's "cp dravelmont.ini
    // dravelmont.ini.latest") is not that save's: it stays. A save cut inside a line is judged by
    // its complete lines, as a whole one is: it goes.
    void unfinishedSettingsSaveIsCleared_data()
    {
        QTest::addColumn<bool>("holderLives");
        QTest::addColumn<bool>("copiedLater");
        QTest::addColumn<bool>("cutInALine");
        QTest::addRow("the save was cut short") << false << false << false;
        QTest::addRow("the save was cut short inside a line") << false << false << true;
        QTest::addRow("a save under way, at the elevated restart") << true << false << false;
        QTest::addRow("the user's copy ten seconds after the save was cut short")
                << false << true << false;
    }

    void unfinishedSettingsSaveIsCleared()
    {
        QFETCH(bool, holderLives);
        QFETCH(bool, copiedLater);
        QFETCH(bool, cutInALine);
        startWithFreshSettings();
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(saveSignIn());
        const QString path = settingsPath();
        const QString lockPath = path + u".lock"_s;
        const QString aside = path + u".damaged-20240101-000000"_s;
        QVERIFY(writeFile(aside, "kept"));
        QMap<QString, QByteArray> copies;
        for (const QString &name : { u"backup"_s, u"before"_s, u"origin"_s }) {
            copies.insert(path + u'.' + name,
                          "the user's copy " + name.toUtf8() + '\n' + fileBytes(path));
            QVERIFY(writeFile(path + u'.' + name, copies.value(path + u'.' + name)));
        }
        QLockFile lock(lockPath);
        if (holderLives) {
            QVERIFY(lock.tryLock(0));
        } else {
            QProcess gone;
            gone.start(u"true"_s, QStringList());
            QVERIFY(gone.waitForStarted());
            const qint64 pid = gone.processId();
            QVERIFY(gone.waitForFinished());
            // As QLockFile writes it: process, program, host, machine and boot; written (again)
            // until the file system's clock shows it after the user's copies.
            const auto writeLock = [&] {
                return writeFile(lockPath,
                                 QByteArray::number(pid) + "\ndravelmont\n"
                                         + QSysInfo::machineHostName().toUtf8() + '\n'
                                         + QSysInfo::machineUniqueId() + '\n'
                                         + QSysInfo::bootUniqueId() + '\n');
            };
            const auto madeAt = [](const QString &file) {
                const QFileInfo info(file);
                const QDateTime birth = info.birthTime();
                return birth.isValid() ? birth : info.metadataChangeTime();
            };
            QDateTime copiesMade;
            for (auto it = copies.cbegin(); it != copies.cend(); ++it)
                copiesMade = qMax(copiesMade, madeAt(it.key()));
            QTRY_VERIFY(writeLock() && QFileInfo(lockPath).lastModified() > copiesMade);
        }
        if (copiedLater) {
            // The lock as it was written ten seconds before the user's copy.
            const timespec times[2] = { { 0, UTIME_OMIT }, { ::time(nullptr) - 10, 0 } };
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(lockPath).constData(), times, 0) == 0);
            const QString later = path + u".latest"_s;
            copies.insert(later, fileBytes(path));
            QVERIFY(writeFile(later, copies.value(later)));
            QVERIFY(QFile::setPermissions(later, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // The save's own copy, named as Qt's temporary file names it beside the settings.
        QTemporaryFile unfinishedFile(path + u".XXXXXX"_s);
        unfinishedFile.setAutoRemove(false);
        QVERIFY(unfinishedFile.open());
        // Cut inside a line, as far as the save came: the e-mail and the protected password, and
        // the start of the next line's name.
        QByteArray written = fileBytes(path);
        if (cutInALine) {
            const qsizetype password = written.indexOf("password=");
            const qsizetype next = written.indexOf('\n', password);
            QVERIFY(password > 0 && written.indexOf("email=") >= 0 && next > password);
            written.truncate(next + 3);
        }
        QVERIFY(unfinishedFile.write(written) > 0);
        const QString unfinished = unfinishedFile.fileName();
        unfinishedFile.close();
        QVERIFY(QFileInfo(unfinished).fileName().size() == QFileInfo(path).fileName().size() + 7);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")).held());
        QList<std::pair<QString, QString>> elevated;
        if (holderLives)
            elevated.append({ u"APPCLIENT_TEST_ELEVATED"_s, u"1"_s });
        Client client(holderLives ? QStringList{ u"--tun-enabled"_s } : QStringList(),
                      QStringLiteral(APPCLIENT_TEST_EXECUTABLE), elevated);
        QVERIFY2(client.waitForOutput("[Main] Entering event loop"), client.output().constData());
        QCOMPARE(QFile::exists(unfinished), holderLives || copiedLater);
        if (holderLives)
            QVERIFY(QFile::exists(lockPath));
        else
            QTRY_VERIFY(!QFile::exists(lockPath));
        QCOMPARE(fileBytes(aside), QByteArray("kept"));
        for (auto it = copies.cbegin(); it != copies.cend(); ++it)
            QCOMPARE(fileBytes(it.key()), it.value());
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"saved-token"_s);
        QCOMPARE(logText().contains(u"the unfinished save "_s + unfinished + u" was removed"_s),
                 !holderLives && !copiedLater);
        QVERIFY2(!logText().contains(u".backup was removed"_s), qPrintable(logText()));
        lock.unlock();
        QFile::remove(unfinished);
        QFile::remove(aside);
        for (auto it = copies.cbegin(); it != copies.cend(); ++it)
            QFile::remove(it.key());
        openAppSettings()->clear();
    }
};

QTEST_GUILESS_MAIN(TestStartupFiles)
#include "tst_startupfiles.moc"
