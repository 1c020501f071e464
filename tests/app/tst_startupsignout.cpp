// A sign-out by a click in the window of the real executable (a test build whose hosts are this
// test's loopback fake backend, with the demo's driver hook), with the account's files in every
// kind of place.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "log.h"
#include "ownFiles.h"
#include "smallDisk.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestStartupSignOut : public StartupTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { drainBackend(); }

    // A sign-out by a click in the window (the menu's sign-out button, clicked by a driver beside
    // the window as the host checks drive it) with a file of the account in a link's place (to the
    // user's own file, to one on a read-only disk) or with a second name: the link stays and what
    // it names keeps its mode and owner; where the client may save there the account goes from
    // it, the user's own lines stay; where it may not, or under the other name, the bytes stay
    // and the window says so.
    void signOutByAClickLeavesEveryPlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("how");
        for (const char *place :
             { "settings", "theme", "secretbox.key", "db/app.db", "config.json", "log.txt" }) {
            for (const char *how : { "own link", "read-only link", "second name" })
                QTest::addRow("%s, %s", place, how)
                        << QString::fromLatin1(place) << QString::fromLatin1(how);
        }
        // Qt's settings would save over what they can write, whoever owns it.
        for (const char *place : { "settings", "theme" })
            QTest::addRow("%s, another owner's link", place)
                    << QString::fromLatin1(place) << u"another owner's link"_s;
    }

    void signOutByAClickLeavesEveryPlace()
    {
        QFETCH(QString, place);
        QFETCH(QString, how);
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        QFile::remove(logPath);
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        QVERIFY(leaveChoices());
        const auto [path, userBytes] = userPlace(place);
        QVERIFY(!userBytes.isEmpty());

        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const bool foreign = how == u"another owner's link"_s;
        if (foreign && !ElevatedCopy::rootOfTheMachine())
            QSKIP("giving a file to another user needs root of the machine");
        // Neither may the client save there: the window tells it.
        const bool readOnly = how == u"read-only link"_s || foreign;
        const bool secondName = how == u"second name"_s;
        const QString folder = elsewhere.filePath(u"disk"_s);
        std::unique_ptr<SmallDisk> disk;
        if (how == u"read-only link"_s) {
            disk = std::make_unique<SmallDisk>(folder, 4 * Logger::RotationSize);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        const QString target = folder + u'/' + QFileInfo(path).fileName();
        const QByteArray nativeTarget = QFile::encodeName(target);
        const QByteArray nativePath = QFile::encodeName(path);
        QVERIFY(writeFile(target, userBytes));
        QVERIFY(::chmod(nativeTarget.constData(), 0640) == 0);
        QFile::remove(path);
        // Whatever the row ends with: the next row's account is left through the client's own
        // files.
        const auto removePlace = qScopeGuard([&path] { QFile::remove(path); });
        if (secondName)
            QVERIFY(::link(nativeTarget.constData(), nativePath.constData()) == 0);
        else
            QVERIFY(::symlink(nativeTarget.constData(), nativePath.constData()) == 0);
        if (disk)
            QVERIFY(disk->makeReadOnly());
        // Even the user could write into it: the owner is what counts.
        if (foreign) {
            QVERIFY(::chown(nativeTarget.constData(), ElevatedCopy::User, ElevatedCopy::User) == 0);
            QVERIFY(::chmod(nativeTarget.constData(), 0666) == 0);
        }
        struct stat before;
        QVERIFY(::stat(nativeTarget.constData(), &before) == 0);

        serveLeftAccount();
        QByteArray output;
        {
            Client client(
                    {}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                    { { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_SIGN_OUT_DRIVER) },
                      { u"APPCLIENT_TEST_ELEVATED"_s, u"0"_s } });
            QVERIFY2(client.waitForOutput("[Sign-out driver] signed out", 60000),
                     client.output().constData());
            QVERIFY(client.output().contains("[Sign-out driver] theme switched"));
            // The sign-out's removal ends with config.json (unless something else stands there).
            QTRY_VERIFY_WITH_TIMEOUT(place == u"config.json"_s || !QFileInfo::exists(configPath()),
                                     20000);
            output = client.output();
        }

        // The link, or the client's name, is there; what it names keeps its mode and owner, and
        // its bytes where the client may not save there or it is the other name.
        QCOMPARE(QFileInfo(path).isSymLink(), !secondName);
        if (!secondName)
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        struct stat after;
        QVERIFY(::stat(nativeTarget.constData(), &after) == 0);
        QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
        QCOMPARE(after.st_uid, before.st_uid);
        if (readOnly)
            QCOMPARE(after.st_ino, before.st_ino);
        if (readOnly || secondName || place == u"secretbox.key"_s)
            QCOMPARE(fileBytes(target), userBytes);
        // The theme switched from dark is saved where the client may save it.
        if (place == u"theme"_s && how == u"own link"_s)
            QCOMPARE(fileBytes(target), QByteArray("[Theme]\ndarkMode=false\n"));
        if (place == u"theme"_s && readOnly)
            QVERIFY2(output.count(toldLine(path)) == 1, output.constData());

        // Where the client saves, the account has gone from what it saves; where it cannot, the
        // window says so.
        const QString saved = secondName ? path : target;
        const auto holdsAccount = [](const QString &file) {
            const QByteArray bytes = fileBytes(file) + fileBytes(file + u"-wal"_s);
            return bytes.contains(kLeftToken) || bytes.contains(kLeftPassword);
        };
        if (place == u"settings"_s) {
            if (readOnly) {
                QVERIFY2(output.contains(toldLine(path) + "the sign-in stays: "),
                         output.constData());
            } else {
                QVERIFY2(!fileBytes(saved).contains("token=")
                                 && !fileBytes(saved).contains("left-choice"),
                         fileBytes(saved).constData());
            }
            if (!secondName)
                QVERIFY(fileBytes(target).contains("kept=yes"));
        } else if (place == u"db/app.db"_s) {
            if (!readOnly)
                QVERIFY(!holdsAccount(saved));
            QVERIFY2(!readOnly || output.count(toldLine(path)) >= 1, output.constData());
        } else if (place == u"config.json"_s) {
            if (how == u"own link"_s)
                QCOMPARE(fileBytes(target), QByteArray());
            if (secondName)
                QVERIFY(!QFileInfo::exists(path));
            QVERIFY2(!readOnly || output.count(toldLine(path)) >= 1, output.constData());
        } else if (place == u"log.txt"_s) {
            if (!readOnly)
                QVERIFY(fileBytes(saved).startsWith(userBytes));
            QVERIFY2(!readOnly || output.count(toldLine(path)) == 1, output.constData());
        }
        QFile::remove(path);
        QFile::remove(configPath());
        startWithFreshSettings();
        openAppSettings()->clear();
    }

    // A child the client starts (the link opener's xdg-open) that calls exit() before its exec,
    // forced by a preloaded library whose exec family does so: the child shares the client's
    // memory until its exec, and its exit is not the client's end. The database stays open, and
    // a sign-out after it removes the account's stored servers.
    void childThatExitsBeforeItsExecLeavesTheProgram()
    {
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        // What the opener finds on PATH; never run, the preloaded exec leaves first.
        const QString opener = bin.filePath(u"xdg-open"_s);
        QVERIFY(writeFile(opener, "#!/bin/sh\nexit 0\n"));
        QVERIFY(QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        serveLeftAccount();
        QByteArray output;
        {
            Client client(
                    {}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                    { { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_SIGN_OUT_DRIVER) },
                      { u"APPCLIENT_SIGN_OUT_LINK_FIRST"_s, u"1"_s },
                      { u"APPCLIENT_DEMO_DESKTOP_LINKS"_s, u"1"_s },
                      { u"APPCLIENT_HOST_OPENER"_s, QString() },
                      { u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + bin.filePath(u"none"_s) },
                      { u"PATH"_s, bin.path() + u':' + qEnvironmentVariable("PATH") },
                      { u"LD_PRELOAD"_s, QStringLiteral(APPCLIENT_EXEC_EXITS_LIBRARY) },
                      { u"APPCLIENT_TEST_ELEVATED"_s, u"0"_s } });
            const bool signedOut = client.waitForOutput("[Sign-out driver] signed out", 60000);
            output = client.output();
            QVERIFY2(signedOut, output.constData());
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(configPath()), 20000);
            output = client.output();
        }
        QVERIFY2(output.contains("[Sign-out driver] link failed"), output.constData());
        QVERIFY2(output.contains("xdg-open did not open the link, exit status 7"),
                 output.constData());
        QVERIFY2(!output.contains("[Main] Leaving"), output.constData());
        QVERIFY2(!output.contains("database not open"), output.constData());
        QVERIFY2(!output.contains("Signing out could not remove"), output.constData());
        const QByteArray database
                = fileBytes(databasePath()) + fileBytes(databasePath() + u"-wal"_s);
        QVERIFY(!database.contains(kLeftToken) && !database.contains(kLeftPassword));
        startWithFreshSettings();
        openAppSettings()->clear();
    }
};

QTEST_GUILESS_MAIN(TestStartupSignOut)
#include "tst_startupsignout.moc"
