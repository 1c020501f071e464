// The elevated copy of the real executable (a test build whose hosts are this test's loopback fake
// backend): root whose file work has the user's rights, started as sudo starts it, and the
// connection it resumes.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "core/databaseHandler.h"
#include "core/secureStore.h"
#include "ownFiles.h"
#include "subscriptions/subscriptionHandler.h"
#include "smallDisk.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestStartupElevated : public StartupTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { drainBackend(); }

    void elevatedStartResumesThePendingConnectionOnce_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("resumes");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("drops");
        const QStringList elevated{ u"--tun-enabled"_s };
        QTest::addRow("elevated start") << elevated << u"1"_s << true << 1 << 0 << 0;
        // Never a start on an empty configuration: the key is dropped instead.
        QTest::addRow("elevated start, subscription not stored")
                << elevated << u"1"_s << false << 0 << 1 << 0;
        // Restarted with the switch but without root (nothing granted it): never a connection
        // without the TUN mode it asked for.
        QTest::addRow("switch without root") << elevated << u"0"_s << true << 0 << 0 << 1;
        QTest::addRow("ordinary start") << QStringList{} << u"1"_s << true << 0 << 0 << 0;
    }

    void elevatedStartResumesThePendingConnectionOnce()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, root);
        QFETCH(bool, stored);
        QFETCH(int, resumes);
        QFETCH(int, refusals);
        QFETCH(int, drops);
        const QString pendingKey = u"Service/pendingConnectSubscription"_s;
        const QString subscription = u"https://127.0.0.1/api/subscribe?token=t"_s;
        SecureStore::writeSecret(pendingKey, subscription);
        // The subscription as an earlier run stored it; the client loads it at start.
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler::getInstance()->removeAll();
        if (stored) {
            QVERIFY(SubscriptionHandler::getInstance()->addSubContent(
                    QUrl(subscription),
                    QByteArray("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01\n").toBase64()));
        }
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));

        Client client(arguments, QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                      { { u"APPCLIENT_TEST_ELEVATED"_s, root } });
        QVERIFY(client.waitForOutput("[Main] Entering event loop"));
        QVERIFY(m_backend->waitForRequests(1));
        const auto outcomes = [&client] {
            const QByteArray out = client.output();
            return out.count("Resuming pending connection for:")
                    + out.count("Pending subscription is not stored")
                    + out.count("[Main] Started for TUN mode without root");
        };
        if (resumes + refusals + drops == 0) {
            // The gate has opened (the session starts): an ordinary start resumes nothing.
            QVERIFY2(client.waitForOutput("[AuthHandler] initializeSession() called"),
                     client.output().constData());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(outcomes(), resumes + refusals + drops, 20000);
            if (resumes > 0) {
                QVERIFY2(client.waitForOutput("[Service][Connected]"), client.output().constData());
            }
        }
        const QByteArray out = client.output();
        QCOMPARE(int(out.count("Resuming pending connection for:")), resumes);
        QCOMPARE(int(out.count("Pending subscription is not stored")), refusals);
        QCOMPARE(int(out.count("[Main] Started for TUN mode without root; the pending connection "
                               "is dropped")),
                 drops);
        // An ordinary start has no session here: it removes the pending connection with the
        // rest of what an account left.
        // The client removes it right after the line the outcome is read from.
        QTRY_COMPARE_WITH_TIMEOUT(SecureStore::readSecret(pendingKey).isEmpty(),
                                  resumes + refusals + drops == 1 || arguments.isEmpty(), 10000);
        if (resumes == 0)
            QVERIFY2(!out.contains("[Service][Connected]"), out.constData());
        openAppSettings()->clear();
        SubscriptionHandler::getInstance()->removeAll();
    }

    // A settings file and a theme's file this run may not save, as users keep them: root's 0644
    // files left in the place by a run under sudo, or links to the user's 0444 dotfiles. The
    // elevated copy (whose file work has the user's rights) starts from what they hold: the window
    // shows the stored language, theme and size, and another reader sees this run's changes,
    // while the files stay as they are and nothing but the start's notice is said.
    void keptSettingsAreShownAndReadBack_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addRow("root's 0644 files in the place") << false;
        QTest::addRow("links to the user's 0444 dotfiles") << true;
    }

    void keptSettingsAreShownAndReadBack()
    {
        QFETCH(bool, linked);
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user needs root of the machine");
        startWithFreshSettings();
        QFile::remove(themePath());
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        const QByteArray settingsBytes = "[Language]\nlanguage=zh\nlanguagePreferenceSaved=true\n\n"
                                         "[Window]\nheight=640\nwidth=430\n";
        const QByteArray themeBytes = "[Theme]\ndarkMode=true\n";
        const QString settings = settingsPath();
        const QString theme = themePath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const LentFolders lent(elsewhere.path());
        QVERIFY(lent.isLent());
        const QString dotfiles = elsewhere.filePath(u"dotfiles"_s);
        QVERIFY(QDir().mkpath(dotfiles));
        QVERIFY(giveTree(dotfiles, ElevatedCopy::User));
        QList<std::pair<QString, QByteArray>> files;
        for (const auto &[path, bytes] :
             { std::pair{ settings, settingsBytes }, std::pair{ theme, themeBytes } }) {
            const QString file = linked ? dotfiles + u'/' + QFileInfo(path).fileName() : path;
            const QByteArray native = QFile::encodeName(file);
            QFile::remove(path);
            const uid_t owner = linked ? ElevatedCopy::User : 0;
            QVERIFY(writeFile(file, bytes));
            QVERIFY(::chown(native.constData(), owner, gid_t(owner)) == 0);
            QVERIFY(::chmod(native.constData(), linked ? 0444 : 0644) == 0);
            if (linked) {
                QVERIFY(::symlink(native.constData(), QFile::encodeName(path).constData()) == 0);
                QVERIFY(::lchown(QFile::encodeName(path).constData(), ElevatedCopy::User,
                                 gid_t(ElevatedCopy::User))
                        == 0);
            }
            files.append({ file, bytes });
        }
        const auto removeFiles = qScopeGuard([&] {
            QFile::remove(settings);
            QFile::remove(theme);
        });

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QList<std::pair<QString, QString>> variables = lent.variables();
        const QString driver = lent.lend(QStringLiteral(APPCLIENT_SETTINGS_DRIVER));
        QVERIFY(!driver.isEmpty());
        variables.append({ u"APPCLIENT_DEMO_DRIVER"_s, driver });
        Client client({}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE), variables);
        QVERIFY2(client.waitForOutput("[Settings driver] read back: "),
                 client.output().constData());
        const QByteArray out = client.output();
        QVERIFY2(out.contains("[Settings driver] shown: language=zh dark=true size=430x640"),
                 out.constData());
        QVERIFY2(out.contains("[Settings driver] read back: language=zh-Hant dark=false"),
                 out.constData());
        // Told once, at start (the theme's file with the settings file's folder, or on its own);
        // no reader failed and no save was tried.
        QCOMPARE(int(out.count(toldLine(settings))), 1);
        QCOMPARE(int(out.count(toldLine(theme))), linked ? 1 : 0);
        QVERIFY2(!out.contains("Failed to initialize QSettings"), out.constData());
        for (const auto &[file, bytes] : std::as_const(files))
            QCOMPARE(fileBytes(file), bytes);
        QVERIFY2(!logText().contains(u"could not be saved"_s), qPrintable(logText()));
    }

    // A driver the elevated copy cannot read with its user's rights (below a folder of root's
    // only, as a checkout in root's home) is told at once with the reason, and the copy ends.
    void unreadableDriverIsToldAtOnce()
    {
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user needs root of the machine");
        startWithFreshSettings();
        QTemporaryDir elsewhere;
        QTemporaryDir rootsOnly;
        QVERIFY(elsewhere.isValid() && rootsOnly.isValid());
        QVERIFY(::chmod(QFile::encodeName(rootsOnly.path()).constData(), 0700) == 0);
        const QString driver = rootsOnly.filePath(u"driver.qml"_s);
        QVERIFY(QFile::copy(QStringLiteral(APPCLIENT_SETTINGS_DRIVER), driver));
        const LentFolders lent(elsewhere.path());
        QVERIFY(lent.isLent());
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QList<std::pair<QString, QString>> variables = lent.variables();
        variables.append({ u"APPCLIENT_DEMO_DRIVER"_s, driver });
        Client client({}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE), variables);
        QVERIFY2(client.waitForExit(), client.output().constData());
        QCOMPARE(client.exitCode(), 3);
        QVERIFY2(client.output().contains("[Demo] Cannot read the driver "
                                          + QFile::encodeName(driver) + " (Permission denied)"),
                 client.output().constData());
    }

    // The client's folders on a file system that shows one owner for every file (root, or
    // "nobody" as NFS shows a name it cannot map), where the user may read and write everything,
    // started as the elevated copy (root whose file work has the user's rights). What the client
    // makes there shows that owner too, so owners mean nothing: a start without a session removes
    // what an account left and says so in log.txt, a sign-in is saved and restored by the next
    // start, and nothing is told as another owner's or with a fix that cannot work.
    void folderWithoutRealOwnersIsUsed_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addRow("every file root's") << u"root"_s << u"root"_s;
        QTest::addRow("every file nobody's") << u"nobody"_s << u"nogroup"_s;
    }

    void folderWithoutRealOwnersIsUsed()
    {
        QFETCH(QString, owner);
        QFETCH(QString, group);
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user and mounting need root of the machine");
        if (QStandardPaths::findExecutable(u"bindfs"_s).isEmpty())
            QSKIP("bindfs is not installed (scripts/env-packages.txt lists it)");
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const ElevatedCopy::OpenWay way(elsewhere.path());
        for (const char *name : { "kept/config", "kept/data", "runtime", "tmp", "cache" }) {
            const QString folder = elsewhere.filePath(QString::fromLatin1(name));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(giveTree(elsewhere.filePath(u"kept"_s), ElevatedCopy::User)
                    && giveTree(folder, ElevatedCopy::User));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(elsewhere.filePath(u"kept"_s)).constData(), 0755) == 0);
        const QString config = elsewhere.filePath(u"config"_s);
        const QString data = elsewhere.filePath(u"data"_s);
        const OwnerlessMount configMount(elsewhere.filePath(u"kept/config"_s), config, owner,
                                         group);
        const OwnerlessMount dataMount(elsewhere.filePath(u"kept/data"_s), data, owner, group);
        if (!configMount.isMounted() || !dataMount.isMounted())
            QSKIP("no FUSE mount here (bindfs failed)");
        const QString app = u"/dravelmont/dravelmont"_s;
        const QString settings = config + app + u".ini"_s;
        const QString leftConfig = data + app + u"/config.json"_s;
        const QString log = data + app + u"/log.txt"_s;
        QVERIFY(QDir().mkpath(data + app) && QDir().mkpath(QFileInfo(settings).absolutePath()));
        QVERIFY(writeFile(leftConfig, "{\"outbounds\":[]}"));
        const QList<std::pair<QString, QString>> variables{
            { u"SUDO_UID"_s, QString::number(ElevatedCopy::User) },
            { u"SUDO_GID"_s, QString::number(ElevatedCopy::User) },
            { u"XDG_CONFIG_HOME"_s, config },
            { u"XDG_DATA_HOME"_s, data },
            { u"XDG_RUNTIME_DIR"_s, elsewhere.filePath(u"runtime"_s) },
            { u"TMPDIR"_s, elsewhere.filePath(u"tmp"_s) },
            { u"XDG_CACHE_HOME"_s, elsewhere.filePath(u"cache"_s) },
        };
        const auto start = [&](const QByteArray &awaited) {
            Client client({}, QStringLiteral(APPCLIENT_TEST_EXECUTABLE), variables);
            const bool seen = client.waitForOutput(awaited, 30000);
            const QByteArray out = client.output();
            [&] {
                QVERIFY2(seen, out.constData());
                QVERIFY2(!out.contains("[Main] Cannot use"), out.constData());
            }();
            return out;
        };
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        m_backend->on("GET", kAnnouncementsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));

        // What a signed-out account left goes, and log.txt says so.
        start("[Main] Entering event loop");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(leftConfig), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(
                fileBytes(log).contains("what the signed-out account left is removed"),
                fileBytes(log).constData(), 20000);

        // An earlier sign-in's e-mail and password (a plain password, as older versions kept it)
        // sign in, and the sign-in is saved.
        QVERIFY(writeFile(settings, "[Auth]\nemail=a@b.c\npassword=plain-pass\n"));
        const QByteArray claims
                = ("{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 86400)
                   + '}')
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString token = QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + claims + ".sig");
        m_backend->on("POST", u"/v1/auth/login"_s,
                      FakeBackend::success(QJsonObject{ { u"token"_s, token } }));
        start("[AuthHandler] Credentials saved");
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(fileBytes(settings).contains("token=\"protected:"),
                 fileBytes(settings).constData());
        QCOMPARE(m_backend->requests("POST", u"/v1/auth/login"_s).size(), 1);

        // The next start restores it without signing in again.
        const QByteArray out = start("[AuthHandler] Restoring cached session");
        QCOMPARE(m_backend->requests("POST", u"/v1/auth/login"_s).size(), 1);
        QVERIFY2(!out.contains("chown"), out.constData());
    }

    // What a connection writes (config.json, and the rule sets it puts into the data folder where
    // none is) with each kind of place in the way, connecting as the user (a copy with its own
    // file rights; this test's user is root) and through the elevated copy (root whose file work
    // has the user's rights, as sudo starts it for a user): each is the elevated restart that
    // resumes the pending connection. Nothing there is removed, emptied or replaced, and no mode or
    // owner changes; where config.json can be saved the connection starts with it saved where the
    // place leads, the mode of what a link names kept; elsewhere the start tells the place once
    // and the connection says why it cannot start. A rule set that is there, whatever it is, is
    // the user's and stays.
    void connectionPlacesOfEveryKindStay_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("elevated");
        for (const char *place : { "config.json", "rules/geoip-cn.srs" }) {
            for (const char *kind :
                 { "own link", "read-only link", "another owner's", "another owner's file",
                   "dangling link", "link in a circle", "link to a pipe", "folder",
                   "link to /dev/null", "second name" }) {
                QTest::addRow("%s, %s, connecting as the user", place, kind)
                        << QString::fromLatin1(place) << QString::fromLatin1(kind) << false;
                QTest::addRow("%s, %s, connecting through the elevated copy", place, kind)
                        << QString::fromLatin1(place) << QString::fromLatin1(kind) << true;
            }
        }
    }

    void connectionPlacesOfEveryKindStay()
    {
        QFETCH(QString, place);
        QFETCH(QString, kind);
        QFETCH(bool, elevated);
        // Another owner's file stands in the place itself; "another owner's" is a link to one.
        const bool foreignFile = kind == u"another owner's file"_s;
        const bool foreign = kind == u"another owner's"_s || foreignFile;
        if ((elevated || foreign) && !ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user or giving a file to one needs root of the machine");
        // Why config.json cannot be saved there, as the connection's failure names it.
        static const QMap<QString, QString> reasons{
            { u"read-only link"_s, u"(readOnly)"_s },
            { u"another owner's"_s, u"(noAccess)"_s },
            { u"another owner's file"_s, u"another owner's file"_s },
            { u"dangling link"_s, u"(notThere)"_s },
            { u"link in a circle"_s, u"(loop)"_s },
            { u"link to a pipe"_s, u"(notAFile)"_s },
            { u"folder"_s, u"not a file"_s },
            { u"link to /dev/null"_s, u"(notAFile)"_s },
        };
        startWithFreshSettings();
        QFile::remove(configPath());
        const QString subscription = u"https://127.0.0.1/api/subscribe?token=t"_s;
        QVERIFY(SecureStore::writeSecret(kPendingKey, subscription));
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler::getInstance()->removeAll();
        QVERIFY(SubscriptionHandler::getInstance()->addSubContent(
                QUrl(subscription),
                QByteArray("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01\n").toBase64()));
        // Nothing of this process's database work comes later: a log or checkpoint it made after
        // the folders are lent would be root's file in the user's place.
        QVERIFY(DatabaseHandler::getInstance()->truncateLog());
        QSqlDatabase::database().close();

        const QString path = ensureAppDataDir() + u'/' + place;
        QFile::remove(path);
        QDir(path).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        std::optional<LentFolders> lent;
        if (elevated) {
            lent.emplace(elsewhere.path());
            QVERIFY(lent->isLent());
        }
        const uid_t user = elevated ? ElevatedCopy::User : ::geteuid();
        const uid_t other = elevated ? 0 : ElevatedCopy::User;
        const auto give = [](const QString &file, uid_t owner) {
            return ::lchown(QFile::encodeName(file).constData(), owner, gid_t(owner)) == 0;
        };

        // The user's folder elsewhere, and what the place names there.
        const QString folder = elsewhere.filePath(u"user"_s);
        std::unique_ptr<SmallDisk> disk;
        if (kind == u"read-only link"_s) {
            disk = std::make_unique<SmallDisk>(folder);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        QVERIFY(give(folder, user) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const QString name = QFileInfo(path).fileName();
        QString target = folder + u'/' + name;
        const QByteArray userBytes = "the user's own " + name.toUtf8() + '\n';
        const bool regular = kind == u"own link"_s || kind == u"read-only link"_s || foreign
                || kind == u"second name"_s;
        if (foreignFile)
            target = path;
        if (regular) {
            QVERIFY(writeFile(target, userBytes));
            QVERIFY(give(target, foreign ? other : user));
            // Another owner's file even the user could write into: the owner is what counts.
            QVERIFY(::chmod(QFile::encodeName(target).constData(), foreign ? 0666 : 0640) == 0);
        } else if (kind == u"link to a pipe"_s) {
            target = folder + u"/pipe"_s;
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
            QVERIFY(give(target, user));
        } else if (kind == u"dangling link"_s) {
            target = elsewhere.filePath(u"not-mounted/"_s + name);
        } else if (kind == u"link in a circle"_s) {
            target = elsewhere.filePath(u"loop"_s);
            QVERIFY(::symlink(QFile::encodeName(path).constData(),
                              QFile::encodeName(target).constData())
                    == 0);
        } else if (kind == u"link to /dev/null"_s) {
            target = u"/dev/null"_s;
        } else {
            target = path;
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeFile(path + u"/notes.txt"_s, userBytes));
            QVERIFY(give(path, user) && give(path + u"/notes.txt"_s, user));
        }
        const QByteArray nativePath = QFile::encodeName(path);
        const QByteArray nativeTarget = QFile::encodeName(target);
        if (kind == u"second name"_s) {
            QVERIFY(::link(nativeTarget.constData(), nativePath.constData()) == 0);
        } else if (kind != u"folder"_s && !foreignFile) {
            QVERIFY(::symlink(nativeTarget.constData(), nativePath.constData()) == 0);
            QVERIFY(give(path, user));
        }
        if (disk)
            QVERIFY(disk->makeReadOnly());
        struct stat placeBefore;
        QVERIFY(::lstat(nativePath.constData(), &placeBefore) == 0);
        struct stat targetBefore = {};
        const bool named = ::stat(nativeTarget.constData(), &targetBefore) == 0;

        // config.json is saved only where a link leads to a file the user may save, or under the
        // client's name of a file with another; a rule set there is never saved over.
        const bool config = place == u"config.json"_s;
        const bool saved = !config || kind == u"own link"_s || kind == u"second name"_s;
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QList<std::pair<QString, QString>> variables{ { u"APPCLIENT_TEST_ELEVATED"_s, u"1"_s } };
        if (lent)
            variables += lent->variables();
        QByteArray output;
        {
            Client client({ u"--tun-enabled"_s }, QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                          variables);
            const auto ended = [&client] {
                return client.output().contains("[Service][Connected]")
                        || client.output().contains("Failed to restore subscription");
            };
            QTRY_VERIFY2_WITH_TIMEOUT(ended(), client.output().constData(), 20000);
            output = client.output();
        }

        // The place: a link still names what it named, a folder keeps what it holds, the
        // client's name of a file with another is a new file of the client's (checked below).
        struct stat placeAfter;
        QVERIFY(::lstat(nativePath.constData(), &placeAfter) == 0);
        if (kind == u"second name"_s && config) {
            QVERIFY(placeAfter.st_ino != placeBefore.st_ino);
        } else {
            QCOMPARE(placeAfter.st_ino, placeBefore.st_ino);
            QCOMPARE(placeAfter.st_mode, placeBefore.st_mode);
            QCOMPARE(placeAfter.st_uid, placeBefore.st_uid);
        }
        if (kind != u"second name"_s && kind != u"folder"_s && !foreignFile)
            QCOMPARE(QFile::symLinkTarget(path), QFileInfo(target).absoluteFilePath());
        if (kind == u"folder"_s)
            QCOMPARE(fileBytes(path + u"/notes.txt"_s), userBytes);

        // What the place names keeps its mode and owner, and its bytes unless config.json was
        // saved there; behind a dangling link nothing is made.
        if (named) {
            struct stat targetAfter;
            QVERIFY(::stat(nativeTarget.constData(), &targetAfter) == 0);
            QCOMPARE(QString::number(targetAfter.st_mode, 8),
                     QString::number(targetBefore.st_mode, 8));
            QCOMPARE(targetAfter.st_uid, targetBefore.st_uid);
            if (config && kind == u"own link"_s)
                QVERIFY(fileBytes(target).contains("\"clash_api\""));
            else if (regular)
                QCOMPARE(fileBytes(target), userBytes);
        } else {
            QVERIFY(!QFileInfo::exists(elsewhere.filePath(u"not-mounted"_s)));
        }

        // config.json made or saved under the client's name is the user's, owner-only.
        if (saved && (!config || kind == u"second name"_s)) {
            struct stat made;
            QVERIFY(::lstat(QFile::encodeName(configPath()).constData(), &made) == 0);
            QVERIFY(S_ISREG(made.st_mode));
            QCOMPARE(QString::number(made.st_mode & 07777, 8), u"600"_s);
            QCOMPARE(made.st_uid, user);
            QVERIFY(fileBytes(configPath()).contains("\"clash_api\""));
        }

        // Told once at the start where config.json cannot be saved, and the connection says why;
        // the rule set is the user's and not told.
        QVERIFY2(output.contains("[Service][Connected]") == saved, output.constData());
        QCOMPARE(output.count(toldLine(path)), qsizetype(config && !saved ? 1 : 0));
        if (!saved) {
            QVERIFY2(output.contains("Failed to write config.json: "), output.constData());
            const QByteArray why = output.mid(output.indexOf("Failed to write config.json: "));
            QVERIFY2(why.left(why.indexOf('\n')).contains(reasons.value(kind).toUtf8()),
                     output.constData());
            QVERIFY2(logText().contains(u"the connection settings could not be written to "_s
                                        + configPath()),
                     qPrintable(logText()));
        }

        lent.reset();
        QFile::remove(path);
        QDir(path).removeRecursively();
        QFile::remove(configPath());
        openAppSettings()->clear();
        SubscriptionHandler::getInstance()->removeAll();
    }

    // The elevated restart resumes the connection the click before it asked for; where it cannot
    // start (config.json cannot be saved, the core does not start), the window says why, as it
    // does after a click, and nothing connects.
    void resumedConnectionThatCannotStartIsTold_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QByteArray>("told");
        QTest::addRow("a folder in config.json's place")
                << u"config blocked"_s
                << QByteArray("The connection settings could not be saved to ");
        QTest::addRow("the core does not start")
                << u"core fails"_s << QByteArray("The proxy core did not start: ");
        // The click before the restart could not keep the pending connection: the settings file
        // is another owner's, and both runs keep it in memory.
        QTest::addRow("the settings kept in memory")
                << u"settings kept"_s
                << QByteArray("The connection asked for before the restart with administrator "
                              "rights could not be resumed: it could not be kept in ");
        // The database is another owner's: the run keeps its servers in memory, and the
        // subscription the click chose is not among them.
        QTest::addRow("the database kept in memory")
                << u"database kept"_s
                << QByteArray("The connection asked for before the restart with administrator "
                              "rights could not be resumed: its servers were not kept.");
        QTest::addRow("started again without the rights")
                << u"no rights"_s
                << QByteArray("The app started again without the administrator rights TUN mode "
                              "needs");
    }

    void resumedConnectionThatCannotStartIsTold()
    {
        QFETCH(QString, road);
        QFETCH(QByteArray, told);
        const bool foreign = road == u"settings kept"_s || road == u"database kept"_s;
        if (foreign && !ElevatedCopy::rootOfTheMachine())
            QSKIP("giving a file to another user needs root of the machine");
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        const QString subscription
                = u"https://127.0.0.1/api/subscribe?token="_s + QString::fromLatin1(kLeftToken);
        if (road != u"settings kept"_s)
            QVERIFY(SecureStore::writeSecret(kPendingKey, subscription));
        QFile::remove(configPath());
        const auto removeConfig = qScopeGuard([] { QDir(configPath()).removeRecursively(); });
        if (road == u"config blocked"_s)
            QVERIFY(QDir().mkpath(configPath()));
        const QString foreignFile = road == u"settings kept"_s ? settingsPath() : databasePath();
        if (foreign) {
            QVERIFY(::chown(QFile::encodeName(foreignFile).constData(), ElevatedCopy::User,
                            gid_t(ElevatedCopy::User))
                    == 0);
        }
        const auto giveBack = qScopeGuard([&] {
            if (foreign)
                ::chown(QFile::encodeName(foreignFile).constData(), 0, 0);
        });

        serveLeftAccount();
        // The account's subscriptions are not fetched this run: the database in memory holds
        // what the start found in it, nothing.
        if (road == u"database kept"_s)
            m_backend->on("GET", kSubscriptionsPath, FakeBackend::Reply::text("", 503));
        QList<std::pair<QString, QString>> variables{
            { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_FLASH_DRIVER) },
            { u"APPCLIENT_TEST_ELEVATED"_s, road == u"no rights"_s ? u"0"_s : u"1"_s }
        };
        if (road == u"core fails"_s)
            variables.append({ u"SINGBOX_FAIL_START"_s, u"1"_s });
        Client client({ u"--tun-enabled"_s }, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                      variables);
        QVERIFY2(client.waitForOutput("[Flash driver] Connection failed: " + told, 30000),
                 client.output().constData());
        QVERIFY2(!client.output().contains("[Service][Connected]"), client.output().constData());
    }
};

QTEST_GUILESS_MAIN(TestStartupElevated)
#include "tst_startupelevated.moc"
