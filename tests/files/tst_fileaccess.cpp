#include "appinfo.h"
#include "appsettings.h"
#include "auth/credentialStore.h"
#include "fileAccess.h"
#include "core/secureStore.h"
#include "elevatedCopy.h"
#include "log.h"
#include "ownFiles.h"
#include "smallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString organisationDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/dravelmont"_s;
}

QString settingsFolder()
{
    return QFileInfo(openAppSettings()->fileName()).absolutePath();
}

QString keyPath()
{
    return dataFolder() + u"/secretbox.key"_s;
}

bool makeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Replaces a folder with a plain file of the same name.
bool fileInPlaceOf(const QString &folder)
{
    return QDir(folder).removeRecursively() && makeFile(folder);
}

QString quoted(const QString &path)
{
    return u'\'' + path + u'\'';
}

QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QJsonArray asJson(const QList<FileAccess::Problem> &problems)
{
    return QJsonArray::fromVariantList(FileAccess::forWindow(problems));
}

// stops: what the problem keeps from being saved, where the window says it; reason: why a place
// cannot be used.
QJsonObject problem(const QString &kind, const QString &path, const QString &owner,
                    const QString &command, const QString &stops = QString(),
                    const QString &reason = QString())
{
    QJsonObject object{
        { u"kind"_s, kind }, { u"path"_s, path }, { u"owner"_s, owner }, { u"command"_s, command }
    };
    if (!stops.isEmpty())
        object.insert(u"stops"_s, stops);
    if (!reason.isEmpty())
        object.insert(u"reason"_s, reason);
    return object;
}
} // namespace

class TestFileAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    }

    void init() { restore(); }
    void cleanup() { restore(); }

    // Conditions the checks meet here as they are: a file where a folder belongs, a folder or
    // another user's file as the key, a damaged key.
    void problemsAreNamedWithTheirFix_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QJsonArray>("expected");

        QTest::addRow("all usable") << u"none"_s << QJsonArray();
        const QString data = dataFolder();
        QTest::addRow("a file as the data folder")
                << u"data"_s
                << QJsonArray{ problem(u"notAFolder"_s, data, userName(::geteuid()),
                                       u"mv "_s + quoted(data) + u' ' + quoted(data + u".old"_s),
                                       u"data"_s) };
        const QString organisation = organisationDataFolder();
        QTest::addRow("a file above the data folder")
                << u"organisation"_s
                << QJsonArray{ problem(u"notAFolder"_s, organisation, userName(::geteuid()),
                                       u"mv "_s + quoted(organisation) + u' '
                                               + quoted(organisation + u".old"_s),
                                       u"data"_s) };
        const QString settings = settingsFolder();
        QTest::addRow("a file as the settings folder")
                << u"settings"_s
                << QJsonArray{ problem(u"notAFolder"_s, settings, userName(::geteuid()),
                                       u"mv "_s + quoted(settings) + u' '
                                               + quoted(settings + u".old"_s),
                                       u"settings"_s) };
        const QString db = data + u"/db"_s;
        QTest::addRow("a file as the database folder")
                << u"db"_s
                << QJsonArray{ problem(u"notAFolder"_s, db, userName(::geteuid()),
                                       u"mv "_s + quoted(db) + u' ' + quoted(db + u".old"_s),
                                       u"servers"_s) };
        const QString key = keyPath();
        QTest::addRow("a folder as the key file")
                << u"keyFolder"_s
                << QJsonArray{ problem(u"cannotUse"_s, key, userName(::geteuid()),
                                       u"mv "_s + quoted(key) + u' ' + quoted(key + u".old"_s),
                                       u"signIn"_s, u"notAFile"_s) };
        QTest::addRow("another user's key file")
                << u"keyOwner"_s
                << QJsonArray{ problem(u"cannotUse"_s, key, userName(::geteuid() + 1),
                                       u"sudo chown \"$USER\" "_s + quoted(key), u"signIn"_s,
                                       u"noAccess"_s) };
        QTest::addRow("an empty key file")
                << u"keyEmpty"_s
                << QJsonArray{ problem(u"keyReplaced"_s, key, QString(), QString()) };
    }

    void problemsAreNamedWithTheirFix()
    {
        QFETCH(QString, condition);
        QFETCH(QJsonArray, expected);

        if (condition == u"data"_s) {
            QVERIFY(fileInPlaceOf(dataFolder()));
        } else if (condition == u"organisation"_s) {
            QVERIFY(fileInPlaceOf(organisationDataFolder()));
        } else if (condition == u"settings"_s) {
            QVERIFY(fileInPlaceOf(settingsFolder()));
        } else if (condition == u"db"_s) {
            QVERIFY(makeFile(dataFolder() + u"/db"_s));
        } else if (condition == u"keyFolder"_s) {
            QVERIFY(QDir().mkpath(keyPath()));
        } else if (condition == u"keyOwner"_s) {
            QVERIFY(makeFile(keyPath(), QByteArray(32, 'k')));
            if (::chown(QFile::encodeName(keyPath()).constData(), ::geteuid() + 1, gid_t(-1)) != 0)
                QSKIP("cannot give the key file to another user without root");
        } else if (condition == u"keyEmpty"_s) {
            QVERIFY(makeFile(keyPath(), QByteArray()));
        }

        QCOMPARE(asJson(FileAccess::check()), expected);
        // A replaced key is told once; the rest stays until it is fixed.
        if (condition == u"keyEmpty"_s)
            expected = {};
        QCOMPARE(asJson(FileAccess::check()), expected);
    }

    // Dotfile managers link the settings, and data moved to another disk leaves a link: a link
    // to a usable folder is that folder, and the sign-in is kept through it. A linked settings
    // file is usable too: the link stays, and what it names receives the sign-in, its mode kept.
    void linkedFoldersAndFilesCountAsTheirTargets_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::addRow("data folder") << dataFolder();
        QTest::addRow("organisation's data folder") << organisationDataFolder();
        QTest::addRow("settings folder") << settingsFolder();
        QTest::addRow("settings file") << openAppSettings()->fileName();
    }

    void linkedFoldersAndFilesCountAsTheirTargets()
    {
        QFETCH(QString, linked);
        openAppSettings(); // the settings file exists
        ensureAppDataDir();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QFileInfo(linked).fileName());
        QVERIFY(QFile::rename(linked, target));
        QVERIFY(QFile::link(target, linked));
        const bool file = QFileInfo(target).isFile();
        QFile original(target);
        const QByteArray bytes
                = file && original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
        original.close();

        const QFileDevice::Permissions mode = QFile::permissions(target);
        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        SecureStore::writeSecret(u"Auth/token"_s, u"kept-token"_s);
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"kept-token"_s);
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        if (file) {
            QVERIFY(original.open(QIODevice::ReadOnly));
            const QByteArray saved = original.readAll();
            QVERIFY2(saved.startsWith(bytes.left(bytes.indexOf('\n'))) && saved.contains("token="),
                     saved.constData());
            QCOMPARE(QFile::permissions(target), mode);
            return;
        }

        QVERIFY(QFile::remove(linked));
        QVERIFY(QFile::rename(target, linked));
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"kept-token"_s);
    }

    // A link to nothing is no folder, and is named so.
    void linkToNothingIsNamed()
    {
        QDir(dataFolder()).removeRecursively();
        const QString data = dataFolder();
        QVERIFY(QFile::link(QDir::tempPath() + u"/nothing-here"_s, data));
        QCOMPARE(asJson(FileAccess::check()),
                 (QJsonArray{ problem(u"notAFolder"_s, data, userName(::geteuid()),
                                      u"mv "_s + quoted(data) + u' ' + quoted(data + u".old"_s),
                                      u"data"_s) }));
        QVERIFY(QFile::remove(data));
    }

    // No owner or mode helps on a read-only disk: no chmod or chown is advised.
    void readOnlyDiskIsToldAsSuch_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addRow("data folder not made yet") << false;
        QTest::addRow("data folder there") << true;
    }

    void readOnlyDiskIsToldAsSuch()
    {
        QFETCH(bool, folderExists);
        const QString dataHome
                = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        SmallDisk disk(dataHome);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        if (folderExists)
            QVERIFY(QDir().mkpath(dataFolder() + u"/db"_s));
        QVERIFY(disk.makeReadOnly());

        const QJsonArray problems = asJson(FileAccess::check());
        QCOMPARE(problems.size(), 1);
        const QJsonObject found = problems.first().toObject();
        QCOMPARE(found.value(u"kind"_s).toString(), u"cannotUse"_s);
        QCOMPARE(found.value(u"reason"_s).toString(), u"readOnly"_s);
        QVERIFY(found.value(u"path"_s).toString().startsWith(dataHome));
        QCOMPARE(found.value(u"command"_s).toString(), QString());
    }

    // A key of the right size with other bytes opens nothing that was saved: the saved
    // sign-in is said to be unreadable, once, instead of signing the user out without a word.
    void unreadableSavedSignInIsTold_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addRow("token") << u"Auth/token"_s;
        QTest::addRow("password") << u"Auth/password"_s;
    }

    void unreadableSavedSignInIsTold()
    {
        QFETCH(QString, saved);
        QVERIFY(SecureStore::writeSecret(saved, u"saved-secret"_s));
        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        QByteArray other(32, '\0');
        for (qsizetype i = 0; i < other.size(); ++i)
            other[i] = char(i * 7 + 1);
        QVERIFY(QFile::remove(keyPath()));
        QVERIFY(makeFile(keyPath(), other));
        QVERIFY(QFile::setPermissions(keyPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        const QString settings = openAppSettings()->fileName();
        QCOMPARE(asJson(FileAccess::check()),
                 (QJsonArray{ problem(u"signInUnreadable"_s, settings, QString(), QString()) }));
        // Told once: what no key opens any more leaves the file.
        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        QVERIFY(!openAppSettings()->contains(saved));
    }

    // Only a lock whose holder has gone says that a save was cut short: while a save is under
    // way (another copy of the client holds the lock), or with no lock at all (a file of the
    // user's named like a save's copy), everything beside the settings file stays.
    void unfinishedSaveNeedsALockWithoutHolder_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addRow("lock held by a save under way") << true;
        QTest::addRow("no lock") << false;
    }

    void unfinishedSaveNeedsALockWithoutHolder()
    {
        QFETCH(bool, held);
        const QString settings = openAppSettings()->fileName();
        const QStringList beside = { settings + u".AbcDef"_s, settings + u".backup"_s };
        for (const QString &path : beside)
            QVERIFY(makeFile(path));
        QLockFile lock(settings + u".lock"_s);
        if (held)
            QVERIFY(lock.tryLock(0));

        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        for (const QString &path : beside)
            QVERIFY2(QFile::remove(path), qPrintable(path));
        QCOMPARE(QFile::exists(settings + u".lock"_s), held);
    }

    // A damaged key is replaced and told once: what it protected opens with no key any more, so
    // it leaves the settings file instead of being told as unreadable at every later start.
    void replacedKeyIsToldOnce_data()
    {
        QTest::addColumn<QStringList>("saved");
        QTest::addRow("token") << QStringList{ u"Auth/token"_s };
        QTest::addRow("token and password") << QStringList{ u"Auth/token"_s, u"Auth/password"_s };
    }

    void replacedKeyIsToldOnce()
    {
        QFETCH(QStringList, saved);
        for (const QString &key : saved)
            QVERIFY(SecureStore::writeSecret(key, u"saved-secret"_s));
        {
            auto settings = openAppSettings();
            settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
            QVERIFY(saveAppSettings(*settings));
        }
        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        QVERIFY(makeFile(keyPath(), QByteArray()));

        QCOMPARE(asJson(FileAccess::check()),
                 (QJsonArray{ problem(u"keyReplaced"_s, keyPath(), QString(), QString()) }));
        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        auto settings = openAppSettings();
        for (const QString &key : saved)
            QVERIFY2(!settings->contains(key), qPrintable(key));
        QCOMPARE(settings->value(u"Auth/email"_s).toString(), u"a@b.c"_s);
    }

    // A settings file of random bytes: QSettings would read a few keys from it and refuse every
    // save. It is moved aside as a damaged database is, the user is told that the sign-in and
    // choices were reset, and the new file keeps what is saved from then on.
    void settingsFileOfRandomBytesIsSetAside()
    {
        const QString file = openAppSettings()->fileName();
        QByteArray bytes(4096, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131 + 17) % 256);
        QVERIFY(makeFile(file, bytes));

        const QJsonArray problems = asJson(FileAccess::check());
        QCOMPARE(problems.size(), 1);
        const QJsonObject reset = problems.first().toObject();
        const QString aside = reset.value(u"owner"_s).toString();
        QCOMPARE(reset, problem(u"settingsReset"_s, file, aside, QString()));
        QVERIFY2(aside.startsWith(file + u".damaged-"_s), qPrintable(aside));
        QFile moved(aside);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), bytes);
        QCOMPARE(moved.permissions() & 0x0077, QFileDevice::Permissions());
        QFile log(dataFolder() + u"/log.txt"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(QFile::encodeName(aside)));

        // Told once; the new file saves.
        QCOMPARE(asJson(FileAccess::check()), QJsonArray());
        QVERIFY(SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s));
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"saved-token"_s);
        QFile::remove(aside);
    }

    // Another owner's file standing in one of the client's places (one even the user could write
    // into, with one name or a second one elsewhere): the file rules answer it as such, readable,
    // and none of their changing functions saves over it, moves, removes, empties or gives it a
    // mode, nor leaves anything beside it.
    void anotherOwnersFileIsNeverChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("secondName");
        for (const char *change :
             { "saveFile", "removeOwnName", "eraseOwnFile", "moveAside", "renameOver from it",
               "renameOver onto it", "placeNewFile replacing it", "ensureOwnFile",
               "restrictToOwner", "overwriteOwnFile", "openToAppend" }) {
            QTest::addRow("%s, one name", change) << QString::fromLatin1(change) << false;
            QTest::addRow("%s, a second name", change) << QString::fromLatin1(change) << true;
        }
    }

    void anotherOwnersFileIsNeverChanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, secondName);
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("giving a file to another user needs root of the machine");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString path = folder.filePath(u"config.json"_s);
        const QByteArray native = QFile::encodeName(path);
        const QByteArray notes = "another owner's notes\n";
        QVERIFY(makeFile(path, notes));
        QVERIFY(::chown(native.constData(), ElevatedCopy::User, ElevatedCopy::User) == 0);
        QVERIFY(::chmod(native.constData(), 0666) == 0);
        if (secondName) {
            QVERIFY(::link(native.constData(),
                           QFile::encodeName(elsewhere.filePath(u"kept"_s)).constData())
                    == 0);
        }
        struct stat before;
        QVERIFY(::lstat(native.constData(), &before) == 0);

        const FilePlace place = examinePlace(path);
        QCOMPARE(place.kind, FilePlace::Foreign);
        QCOMPARE(place.owner, uint(ElevatedCopy::User));
        QVERIFY(place.readable());

        // The client's own file beside it, for a rename onto it.
        const QString other = folder.filePath(u"log.txt"_s);
        QStringList names{ u"config.json"_s };
        bool changed = false;
        if (change == u"saveFile"_s) {
            QString reason;
            changed = saveFile(path, QByteArrayView("the client's bytes"), &reason);
            QVERIFY2(reason.contains(u"another owner's file"_s), qPrintable(reason));
        } else if (change == u"removeOwnName"_s) {
            changed = removeOwnName(path);
        } else if (change == u"eraseOwnFile"_s) {
            changed = eraseOwnFile(path);
        } else if (change == u"moveAside"_s) {
            changed = moveAside(path, other);
        } else if (change == u"renameOver from it"_s) {
            changed = renameOver(path, other);
        } else if (change == u"renameOver onto it"_s) {
            QVERIFY(makeFile(other, "the client's log"));
            names.append(u"log.txt"_s);
            changed = renameOver(other, path);
        } else if (change == u"placeNewFile replacing it"_s) {
            changed = placeNewFile(path, QByteArrayView("the client's bytes"), true);
        } else if (change == u"ensureOwnFile"_s) {
            changed = ensureOwnFile(path);
        } else if (change == u"restrictToOwner"_s) {
            restrictToOwner(path);
        } else if (change == u"overwriteOwnFile"_s) {
            changed = overwriteOwnFile(path, QByteArrayView("the client's bytes"));
        } else {
            const int fd = openToAppend(path, place);
            changed = fd >= 0;
            if (fd >= 0)
                ::close(fd);
        }
        QVERIFY(!changed);

        struct stat after;
        QVERIFY(::lstat(native.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), notes);
        const auto everything
                = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QCOMPARE(QDir(folder.path()).entryList(everything, QDir::Name), names);
    }

    // A value written without quotes around its commas reads back from QSettings as a list; it is
    // read as the text it was written as.
    void textWithCommasReadsAsWritten()
    {
        QVERIFY(makeFile(openAppSettings()->fileName(), "[Auth]\nemail=a, b\ntoken=plain, old\n"));
        QCOMPARE(CredentialStore::load().email, u"a, b"_s);
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"plain, old"_s);
        // Rewritten protected, and read the same again.
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"plain, old"_s);
    }

    // A data folder left to root (mode 0700) by a root run, as the user who runs the client
    // sees it, with its real owner named, also inside the build root (where other users' files
    // show the overflow id). Run by root: the check runs in a child process as another user. Run
    // by a normal user: the data folder is a link to a folder of root's that this user cannot
    // use (APPCLIENT_TEST_FOREIGN_FOLDER names one; tests/host/check-as-user makes it).
    void folderOfAnotherUserIsNamed()
    {
        QTemporaryDir root(u"/tmp/fileaccess-XXXXXX"_s);
        QVERIFY(root.isValid());
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString dataHome = root.path() + u"/data"_s;
        const QString configHome = root.path() + u"/config"_s;
        const QString organisation = dataHome + u"/dravelmont"_s;
        QVERIFY(QDir().mkpath(dataHome));
        QVERIFY(QDir().mkpath(configHome));
        QVERIFY(::chmod(QFile::encodeName(dataHome).constData(), 0755) == 0);

        QByteArray output;
        QString expectedPath = organisation;
        if (::geteuid() == 0
            && ::chown(QFile::encodeName(configHome).constData(), 65534, 65534) == 0) {
            QVERIFY(QDir().mkpath(organisation + u"/dravelmont/db"_s));
            QVERIFY(::chmod(QFile::encodeName(organisation).constData(), 0700) == 0);
            output = checkAsUser(65534, root.path(), dataHome, configHome);
        } else {
            const QString foreign = foreignFolder();
            if (foreign.isEmpty())
                QSKIP("no folder of root's that this user cannot use to link to");
            QVERIFY(QFile::link(foreign, organisation));
            expectedPath = QFileInfo(foreign).canonicalFilePath();
            qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
            output = QJsonDocument(asJson(FileAccess::check())).toJson();
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome));
        }

        const QJsonArray problems = QJsonDocument::fromJson(output).array();
        QVERIFY2(!problems.isEmpty(), output.constData());
        QCOMPARE(problems.first().toObject(),
                 problem(u"cannotUse"_s, expectedPath, userName(0),
                         u"sudo chown -R \"$USER\" "_s + quoted(expectedPath), u"data"_s,
                         u"noAccess"_s));
    }

    // The elevated copy (root, whose file work has the user's rights) checks with the user's
    // rights too: a folder or file of the user's that the user cannot change is told there as it
    // is told to the user, though root could change it.
    void elevatedCopyChecksWithTheUsersRights_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addRow("the user's data folder, 0500") << u"data"_s;
        QTest::addRow("the user's settings file, 0444") << u"settings"_s;
    }

    void elevatedCopyChecksWithTheUsersRights()
    {
        QFETCH(QString, place);
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("playing the elevated copy needs root of the machine");
        QTemporaryDir root(u"/tmp/fileaccess-XXXXXX"_s);
        QVERIFY(root.isValid());
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString dataHome = root.path() + u"/data"_s;
        const QString configHome = root.path() + u"/config"_s;
        const QString data = dataHome + u"/dravelmont/dravelmont"_s;
        const QString settings = configHome + u"/dravelmont/dravelmont.ini"_s;
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        QVERIFY(makeFile(settings, "[General]\nkept=yes\n"));
        QProcess chown;
        chown.start(u"chown"_s,
                    { u"-R"_s, u"%1:%1"_s.arg(ElevatedCopy::User), dataHome, configHome });
        QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
        const QString path = place == u"data"_s ? data : settings;
        QVERIFY(::chmod(QFile::encodeName(path).constData(), place == u"data"_s ? 0500 : 0444)
                == 0);

        const QByteArray output = checkAsElevatedCopy(root.path(), dataHome, configHome);
        const QJsonArray problems = QJsonDocument::fromJson(output).array();
        QVERIFY2(!problems.isEmpty(), output.constData());
        QCOMPARE(problems.first().toObject().value(u"kind"_s).toString(), u"cannotUse"_s);
        QCOMPARE(problems.first().toObject().value(u"path"_s).toString(), path);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
    }

    // A mount that takes write permission away (bindfs --perms=a-w), and one that maps every
    // file to nobody with mode u=rw: chmod there exits 0 and changes nothing, sudo chown fails,
    // so neither is told; the window is told that no command can help. The user's own folder on a
    // local disk keeps its fix.
    void fixIsToldOnlyWhereItHolds_data()
    {
        QTest::addColumn<QStringList>("mount"); // bindfs options; none: no mount
        QTest::addColumn<bool>("fixed");
        QTest::addRow("write permission taken away by the mount")
                << QStringList{ u"--perms=a-w"_s } << false;
        QTest::addRow("every file nobody's, u=rw")
                << QStringList{ u"--force-user=nobody"_s, u"--force-group=nogroup"_s,
                                u"--perms=u=rwX:go="_s }
                << false;
        QTest::addRow("the user's own folder on a local disk, 0500") << QStringList() << true;
    }

    void fixIsToldOnlyWhereItHolds()
    {
        QFETCH(QStringList, mount);
        QFETCH(bool, fixed);
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user and mounting need root of the machine");
        if (!mount.isEmpty() && QStandardPaths::findExecutable(u"bindfs"_s).isEmpty())
            QSKIP("bindfs is not installed (scripts/env-packages.txt lists it)");
        QTemporaryDir root(u"/tmp/fileaccess-XXXXXX"_s);
        QVERIFY(root.isValid());
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString dataHome = root.path() + u"/data"_s;
        const QString configHome = root.path() + u"/config"_s;
        const QString kept = root.path() + u"/kept"_s;
        QVERIFY(QDir().mkpath(configHome + u"/dravelmont"_s));
        QVERIFY(QDir().mkpath(kept + u"/dravelmont/dravelmont"_s));
        QVERIFY(QDir().mkpath(dataHome));
        QProcess chown;
        chown.start(u"chown"_s,
                    { u"-R"_s, u"%1:%1"_s.arg(ElevatedCopy::User), dataHome, configHome, kept });
        QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
        const QString data = dataHome + u"/dravelmont"_s;
        if (mount.isEmpty()) {
            QVERIFY(QFile::rename(kept + u"/dravelmont"_s, data));
            QVERIFY(::chmod(QFile::encodeName(data).constData(), 0500) == 0);
        } else {
            QVERIFY(QDir().mkpath(data));
            QVERIFY(::chmod(QFile::encodeName(data).constData(), 0700) == 0);
            QVERIFY(::chown(QFile::encodeName(data).constData(), ElevatedCopy::User,
                            ElevatedCopy::User)
                    == 0);
            QProcess bindfs;
            bindfs.start(u"bindfs"_s,
                         mount
                                 + QStringList{ u"-o"_s, u"allow_other"_s, kept + u"/dravelmont"_s,
                                                data });
            if (!bindfs.waitForFinished() || bindfs.exitCode() != 0)
                QSKIP("no FUSE mount here (bindfs failed)");
        }
        const auto unmount = qScopeGuard([&] {
            if (!mount.isEmpty())
                QProcess::execute(u"umount"_s, { u"-l"_s, data });
            else
                ::chmod(QFile::encodeName(data).constData(), 0700);
        });

        const QByteArray output
                = checkAsUser(ElevatedCopy::User, root.path(), dataHome, configHome);
        const QJsonArray problems = QJsonDocument::fromJson(output).array();
        QVERIFY2(!problems.isEmpty(), output.constData());
        const QJsonObject told = problems.first().toObject();
        QCOMPARE(told.value(u"kind"_s).toString(), u"cannotUse"_s);
        QVERIFY2(told.value(u"path"_s).toString().startsWith(data), output.constData());
        if (fixed) {
            QCOMPARE(told.value(u"command"_s).toString(), u"chmod -R u+rwX "_s + quoted(data));
            QVERIFY(!told.contains(u"noFix"_s));
        } else {
            QCOMPARE(told.value(u"command"_s).toString(), QString());
            QCOMPARE(told.value(u"noFix"_s).toBool(), true);
        }
    }

    // Every fix the window tells for the settings file, wherever the user keeps it (the file
    // itself, a second name, a link to a file or into a folder, the user's own or another
    // owner's, marked immutable or append-only), is run as told: its text through sh -c as the
    // user, or as root where it asks for sudo. It ends the problem (the next check finds none) and
    // leaves what the user made as made: the link names what it named, the second name shares the
    // file, the bytes stay. Where no command can keep that (another owner's folder that a link
    // leads into) none is told.
    void toldFixKeepsWhatTheUserMade_data()
    {
        // where: the settings file itself ("file"), with a second name ("second name"), or a link
        // to a file in a folder of its own ("link"). The file's and that folder's owner (the
        // user's or another's), mode and marks (chattr's letters). reason: what the window says;
        // fix: the command it tells, with %1 the settings file, %2 the link's target, %3 the
        // client's settings folder and %4 the target's folder; empty: none.
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("othersFile");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("fileMarks");
        QTest::addColumn<bool>("othersFolder");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("folderMarks");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("fix");
        const auto row = [](const char *name, const char *where, bool othersFile, int fileMode,
                            const char *fileMarks, bool othersFolder, int folderMode,
                            const char *folderMarks, const char *reason, const char *fix) {
            QTest::newRow(name) << QString::fromLatin1(where) << othersFile << fileMode
                                << QString::fromLatin1(fileMarks) << othersFolder << folderMode
                                << QString::fromLatin1(folderMarks) << QString::fromLatin1(reason)
                                << QString::fromLatin1(fix);
        };
        row("a file, 0444", "file", false, 0444, "", false, 0755, "", "noAccess",
            "chmod -R u+rwX %3");
        row("a second name, 0444", "second name", false, 0444, "", false, 0755, "", "noAccess",
            "chmod -R u+rwX %3");
        row("a link to the user's 0444 file", "link", false, 0444, "", false, 0755, "", "noAccess",
            "chmod u+rwX %2");
        row("a link into the user's 0555 folder", "link", false, 0644, "", false, 0555, "",
            "noAccess", "chmod u+rwX %4");
        row("a link to the user's 0444 file in the user's 0555 folder", "link", false, 0444, "",
            false, 0555, "", "noAccess", "chmod u+rwX %4 && chmod u+rwX %2");
        row("another owner's file, 0444", "file", true, 0444, "", false, 0755, "", "noAccess",
            "sudo chown -R \"$USER\" %3 && chmod -R u+rwX %3");
        row("a link to another owner's file", "link", true, 0644, "", false, 0755, "", "noAccess",
            "sudo chown \"$USER\" %2");
        row("a link to another owner's 0444 file", "link", true, 0444, "", false, 0755, "",
            "noAccess", "sudo chown \"$USER\" %2 && chmod u+rwX %2");
        row("a link into another owner's folder", "link", false, 0644, "", true, 0755, "",
            "noAccess", "");
        row("an immutable file", "file", false, 0644, "i", false, 0755, "", "immutable",
            "sudo chattr -i -- %1");
        row("an immutable, append-only file", "file", false, 0644, "ia", false, 0755, "",
            "immutable", "sudo chattr -i -a -- %1");
        row("an immutable 0444 file", "file", false, 0444, "i", false, 0755, "", "immutable",
            "sudo chattr -i -- %1 && chmod -R u+rwX %3");
        row("an immutable second name", "second name", false, 0644, "i", false, 0755, "",
            "immutable", "sudo chattr -i -- %1");
        row("a link to an immutable file", "link", false, 0644, "i", false, 0755, "", "immutable",
            "sudo chattr -i -- %2");
        row("a link into an immutable folder", "link", false, 0644, "", false, 0755, "i",
            "immutable", "sudo chattr -i -- %4");
    }

    void toldFixKeepsWhatTheUserMade()
    {
        QFETCH(QString, where);
        QFETCH(bool, othersFile);
        QFETCH(int, fileMode);
        QFETCH(QString, fileMarks);
        QFETCH(bool, othersFolder);
        QFETCH(int, folderMode);
        QFETCH(QString, folderMarks);
        QFETCH(QString, reason);
        QFETCH(QString, fix);
        const bool root = ElevatedCopy::rootOfTheMachine();
        const bool marked = !fileMarks.isEmpty() || !folderMarks.isEmpty();
        if (!root && (othersFile || othersFolder || marked))
            QSKIP("another owner's file or folder, and the immutable mark, need root of the "
                  "machine");
        if (marked && QStandardPaths::findExecutable(u"chattr"_s).isEmpty())
            QSKIP("chattr is not installed (scripts/env-packages.txt lists it)");
        // Root plays the user with a user of its own; anyone else is the user.
        const uid_t user = root ? ElevatedCopy::User : ::geteuid();
        QTemporaryDir top(u"/tmp/fileaccess-XXXXXX"_s);
        QVERIFY(top.isValid());
        QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
        const QString dataHome = top.path() + u"/data"_s;
        const QString configHome = top.path() + u"/config"_s;
        const QString kept = top.path() + u"/kept"_s;
        const QString clientFolder = configHome + u"/dravelmont"_s;
        const QString settings = clientFolder + u"/dravelmont.ini"_s;
        const QString folder = kept + u"/dotfiles"_s;
        for (const QString &path : { dataHome, clientFolder, folder })
            QVERIFY(QDir().mkpath(path));
        if (root) {
            QProcess chown;
            chown.start(u"chown"_s, { u"-R"_s, u"%1:%1"_s.arg(user), dataHome, configHome, kept });
            QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
        }
        const QString file = where == u"link"_s ? folder + u"/dravelmont.ini"_s : settings;
        const QByteArray bytes = "[General]\nkept=yes\n";
        QVERIFY(makeFile(file, bytes));
        // Another owner is root; the files of a user who is not root are that user's already.
        const auto give = [root, user](const QString &path, bool others) {
            const uid_t owner = others ? 0 : user;
            return !root || ::lchown(QFile::encodeName(path).constData(), owner, owner) == 0;
        };
        const QByteArray native = QFile::encodeName(file);
        QVERIFY(give(file, othersFile));
        QVERIFY(::chmod(native.constData(), mode_t(fileMode)) == 0);
        const QString secondName = kept + u"/dravelmont.ini"_s;
        if (where == u"second name"_s)
            QVERIFY(::link(native.constData(), QFile::encodeName(secondName).constData()) == 0);
        if (where == u"link"_s) {
            QVERIFY(QFile::link(file, settings));
            QVERIFY(give(settings, false));
        }
        const QByteArray nativeFolder = QFile::encodeName(folder);
        QVERIFY(give(folder, othersFolder));
        QVERIFY(::chmod(nativeFolder.constData(), mode_t(folderMode)) == 0);
        const auto chattr = [](const QString &letters, const QString &path) {
            return QProcess::execute(u"chattr"_s, { letters, u"--"_s, path }) == 0;
        };
        const auto unmark = qScopeGuard([&] {
            if (marked) {
                chattr(u"-ia"_s, file);
                chattr(u"-ia"_s, folder);
            }
            ::chmod(nativeFolder.constData(), 0755);
        });
        for (const auto &[marks, path] :
             { std::pair{ fileMarks, file }, { folderMarks, folder } }) {
            if (!marks.isEmpty() && !chattr(u'+' + marks, path))
                QSKIP("this file system keeps no such mark (chattr failed)");
        }
        const struct stat before = statOf(file);

        const QByteArray output = checkAsUser(user, top.path(), dataHome, configHome);
        const QJsonArray problems = QJsonDocument::fromJson(output).array();
        QVERIFY2(problems.size() == 1, output.constData());
        const QJsonObject told = problems.first().toObject();
        QCOMPARE(told.value(u"path"_s).toString(), settings);
        QCOMPARE(told.value(u"reason"_s).toString(), reason);
        QString expected = fix;
        const QString places[] = { settings, file, clientFolder, folder };
        for (int n = 0; n < 4; ++n)
            expected.replace(u'%' + QString::number(n + 1), quoted(places[n]));
        QCOMPARE(told.value(u"command"_s).toString(), expected);
        if (!expected.isEmpty()) {
            // sudo runs the command as root, with the user's own $USER.
            QCOMPARE(runAsTold(expected.startsWith(u"sudo "_s) ? 0 : user, user, top.path(),
                               expected),
                     0);
            const QByteArray next = checkAsUser(user, top.path(), dataHome, configHome);
            QVERIFY2(next.startsWith('[') && QJsonDocument::fromJson(next).array().isEmpty(),
                     next.constData());
        }
        // What the user made stays as made.
        if (where == u"link"_s)
            QCOMPARE(QFileInfo(settings).symLinkTarget(), file);
        const struct stat after = statOf(file);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, before.st_nlink);
        if (where == u"second name"_s)
            QCOMPARE(statOf(secondName).st_ino, before.st_ino);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }

    // A database's journal or index behind a link is never opened through it: mending what the
    // link names would not end that, so no command is told for it.
    void journalLinkIsToldWithoutAFix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("the write-ahead log") << u"app.db-wal"_s;
        QTest::addRow("the rollback journal") << u"app.db-journal"_s;
    }

    void journalLinkIsToldWithoutAFix()
    {
        QFETCH(QString, name);
        const bool root = ElevatedCopy::rootOfTheMachine();
        const uid_t user = root ? ElevatedCopy::User : ::geteuid();
        QTemporaryDir top(u"/tmp/fileaccess-XXXXXX"_s);
        QVERIFY(top.isValid());
        QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
        const QString dataHome = top.path() + u"/data"_s;
        const QString configHome = top.path() + u"/config"_s;
        const QString db = dataHome + u"/dravelmont/dravelmont/db"_s;
        const QString kept = top.path() + u"/kept"_s;
        for (const QString &path : { db, configHome, kept })
            QVERIFY(QDir().mkpath(path));
        const QString target = kept + u'/' + name;
        QVERIFY(makeFile(target, {}));
        QVERIFY(QFile::link(target, db + u'/' + name));
        if (root) {
            QProcess chown;
            chown.start(u"chown"_s, { u"-hR"_s, u"%1:%1"_s.arg(user), dataHome, configHome, kept });
            QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);

        const QByteArray output = checkAsUser(user, top.path(), dataHome, configHome);
        const QJsonArray problems = QJsonDocument::fromJson(output).array();
        QVERIFY2(problems.size() == 1, output.constData());
        const QJsonObject told = problems.first().toObject();
        QCOMPARE(told.value(u"path"_s).toString(), db + u'/' + name);
        QCOMPARE(told.value(u"kind"_s).toString(), u"linkUnusable"_s);
        QCOMPARE(told.value(u"command"_s).toString(), QString());
    }

    // The settings file a link to what cannot be used (a read-only disk, a folder not mounted):
    // told, the link left as it is, and what the run changes is kept for the run. Last: the run's
    // changes stay with this process's settings.
    void unusableSettingsKeepTheRunsChanges_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addRow("a read-only disk") << true;
        QTest::addRow("a folder not mounted") << false;
    }

    void unusableSettingsKeepTheRunsChanges()
    {
        QFETCH(bool, readOnly);
        const QString file = openAppSettings()->fileName();
        QFile::remove(file);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString folder = elsewhere.filePath(readOnly ? u"disk"_s : u"not-mounted"_s);
        std::unique_ptr<SmallDisk> disk;
        const QString target = folder + u"/dravelmont.ini"_s;
        const QByteArray bytes = "[Dotfiles]\nkept=yes\n";
        if (readOnly) {
            disk = std::make_unique<SmallDisk>(folder);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
            QVERIFY(makeFile(target, bytes));
            QVERIFY(disk->makeReadOnly());
        }
        QVERIFY(QFile::link(target, file));

        const QJsonArray problems = asJson(FileAccess::check());
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().toObject().value(u"kind"_s).toString(), u"linkUnusable"_s);
        QCOMPARE(problems.first().toObject().value(u"reason"_s).toString(),
                 reasonName(readOnly ? PlaceReason::ReadOnly : PlaceReason::NotThere));
        const QString key = readOnly ? u"Window/width"_s : u"Window/height"_s;
        {
            auto settings = openAppSettings();
            QCOMPARE(settings->value(u"Dotfiles/kept"_s).toString(),
                     readOnly ? u"yes"_s : QString());
            settings->setValue(key, 901);
            QVERIFY(!saveAppSettings(*settings));
        }
        QCOMPARE(openAppSettings()->value(key).toInt(), 901);
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(QFileInfo::exists(target), readOnly);
        if (readOnly) {
            QFile saved(target);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), bytes);
        }
        QVERIFY(QFile::remove(file));
    }

    // A damaged settings file behind a link (bytes that are no settings text) is the user's: it is
    // neither moved aside nor rewritten, its mode stays, the window is told, and the run starts
    // from the defaults. Last: this process's settings then read and save below the link.
    void damagedSettingsBehindALinkStay()
    {
        const QString file = openAppSettings()->fileName();
        QFile::remove(file);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(u"dravelmont.ini"_s);
        QByteArray bytes(512, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131 + 17) % 251);
        QVERIFY(makeFile(target, bytes));
        QVERIFY(QFile::setPermissions(
                target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QFileDevice::Permissions mode = QFile::permissions(target);
        QVERIFY(QFile::link(target, file));

        const QJsonArray problems = asJson(FileAccess::check());
        QCOMPARE(problems.size(), 1);
        const QJsonObject told = problems.first().toObject();
        QCOMPARE(told.value(u"kind"_s).toString(), u"linkUnusable"_s);
        QCOMPARE(told.value(u"reason"_s).toString(), reasonName(PlaceReason::Damaged));
        QCOMPARE(told.value(u"target"_s).toString(), target);
        {
            auto settings = openAppSettings();
            QVERIFY(settings->allKeys().isEmpty());
            settings->setValue(u"Window/width"_s, 902);
            saveAppSettings(*settings);
        }
        QCOMPARE(openAppSettings()->value(u"Window/width"_s).toInt(), 902);
        QVERIFY(QFileInfo(file).isSymLink());
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
        QCOMPARE(QFile::permissions(target), mode);
        QCOMPARE(QFileInfo(file).absoluteDir().entryList({ u"*.damaged-*"_s }), QStringList());
        QVERIFY(QFile::remove(file));
    }

private:
    QString m_dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QString m_configHome = qEnvironmentVariable("XDG_CONFIG_HOME");

    // A folder owned by root that this user may not use: the one the environment names, else
    // root's home folder where it is the host's.
    static QString foreignFolder()
    {
        for (const QString &candidate :
             { qEnvironmentVariable("APPCLIENT_TEST_FOREIGN_FOLDER"), u"/root"_s }) {
            struct stat info;
            const QByteArray native = QFile::encodeName(candidate);
            if (!candidate.isEmpty() && ::stat(native.constData(), &info) == 0
                && S_ISDIR(info.st_mode) && info.st_uid != ::geteuid()
                && ::access(native.constData(), R_OK | W_OK | X_OK) != 0)
                return candidate;
        }
        return {};
    }

    // check() in a child process whose identity becomes takes on (false: the child fails); its
    // problems as JSON.
    template<typename Become>
    static QByteArray checkInChild(const QString &home, const QString &dataHome,
                                   const QString &configHome, Become becomes)
    {
        int channel[2];
        if (::pipe(channel) != 0)
            return {};
        const pid_t child = ::fork();
        if (child < 0)
            return {};
        if (child == 0) {
            ::close(channel[0]);
            qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
            qputenv("HOME", QFile::encodeName(home));
            if (!becomes())
                ::_exit(2);
            const QByteArray found = QJsonDocument(asJson(FileAccess::check())).toJson();
            const bool written = ::write(channel[1], found.constData(), size_t(found.size()))
                    == ssize_t(found.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(channel[1]);
        QByteArray output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, n);
        ::close(channel[0]);
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "child failed: " + QByteArray::number(status);
        return output;
    }

    // check() as the elevated copy plays it: root working with files as ElevatedCopy::User.
    static QByteArray checkAsElevatedCopy(const QString &home, const QString &dataHome,
                                          const QString &configHome)
    {
        return checkInChild(home, dataHome, configHome, [] {
            static const ElevatedCopy::FileRights rights; // for the child's life, which _exit ends
            return true;
        });
    }

    static struct stat statOf(const QString &path)
    {
        struct stat info = {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info;
    }

    // Runs command through sh -c as runner (where that is not this process's user, by taking it
    // on) for user, whose $USER and HOME it has, as a terminal of the user's runs it and sudo its
    // part: its exit status. Without sudo here a stand-in on PATH runs what it is given, as sudo
    // does for root.
    static int runAsTold(uid_t runner, uid_t user, const QString &home, const QString &command)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"USER"_s, userName(user));
        environment.insert(u"HOME"_s, home);
        QTemporaryDir bin;
        if (QStandardPaths::findExecutable(u"sudo"_s).isEmpty()) {
            if (!makeFile(bin.filePath(u"sudo"_s), "#!/bin/sh\nexec \"$@\"\n")
                || ::chmod(QFile::encodeName(bin.filePath(u"sudo"_s)).constData(), 0755) != 0)
                return -1;
            environment.insert(u"PATH"_s, bin.path() + u':' + environment.value(u"PATH"_s));
        }
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(home);
        if (runner != ::geteuid()) {
            shell.setChildProcessModifier([runner] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(runner) != 0 || ::setuid(runner) != 0)
                    ::_exit(126);
            });
        }
        shell.start(u"/bin/sh"_s, { u"-c"_s, command });
        if (!shell.waitForFinished(60000) || shell.exitStatus() != QProcess::NormalExit)
            return -1;
        if (shell.exitCode() != 0)
            qWarning().noquote() << command << shell.readAllStandardError();
        return shell.exitCode();
    }

    // check() as the given user.
    static QByteArray checkAsUser(uid_t user, const QString &home, const QString &dataHome,
                                  const QString &configHome)
    {
        return checkInChild(home, dataHome, configHome, [user] {
            return user == ::geteuid()
                    || ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
        });
    }

    void restore()
    {
        stopKeepingSettings();
        for (const QString &path : { dataFolder(), organisationDataFolder(), settingsFolder() }) {
            if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
                QFile::remove(path);
        }
        if (QFileInfo(openAppSettings()->fileName()).isSymLink())
            QFile::remove(openAppSettings()->fileName());
        auto settings = openAppSettings();
        settings->remove(u"Auth"_s);
        settings->sync();
        QDir(dataFolder()).removeRecursively();
        QDir().mkpath(settingsFolder());
    }
};

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
