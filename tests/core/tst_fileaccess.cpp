/*
 * Checks what FileAccess::check() reports when the app's data folder, settings folder or key file
 * cannot be used, and which shell command it offers for it. The table-driven test puts one
 * condition on disk, calls check() twice and compares both lists, as JSON, with the expected ones.
 * The second test needs root: it forks a child that changes user, runs check() there and sends the
 * JSON back through a pipe. The tests share real paths on disk, so restore() runs before and after
 * each test or row.
 */
#include "appinfo.h"
#include "appsettings.h"
#include "core/fileAccess.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The location is built from the organisation and application names, so it is right only after
// initTestCase() has set them.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString organisationDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/dravelmont"_s;
}

// Taken from the settings object's own file name, so the tests block the very folder the settings
// use.
QString settingsFolder()
{
    return QFileInfo(openAppSettings()->fileName()).absolutePath();
}

QString keyPath()
{
    return dataFolder() + u"/secretbox.key"_s;
}

// Creates missing parent folders first. Empty bytes also succeed, since 0 bytes written equals
// size 0; the empty key row relies on that.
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

// An id without a passwd entry is returned as its number, so 4242 gives "4242".
QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// JSON makes the lists comparable in content and order, and lets the child process send its list
// as text.
QJsonArray asJson(const QList<FileAccess::Problem> &problems)
{
    return QJsonArray::fromVariantList(FileAccess::toVariantList(problems));
}

QJsonObject problem(const QString &kind, const QString &path, const QString &owner,
                    const QString &command)
{
    return {
        { u"kind"_s, kind }, { u"path"_s, path }, { u"owner"_s, owner }, { u"command"_s, command }
    };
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

    // Restoring beforehand too clears what an interrupted earlier run left behind.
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
                                       u"mv "_s + quoted(data) + u' ' + quoted(data + u".old"_s)) };
        // A file here also blocks the data and database folders below it, yet a single problem is
        // expected, naming the file itself.
        const QString organisation = organisationDataFolder();
        QTest::addRow("a file above the data folder")
                << u"organisation"_s
                << QJsonArray{ problem(u"notAFolder"_s, organisation, userName(::geteuid()),
                                       u"mv "_s + quoted(organisation) + u' '
                                               + quoted(organisation + u".old"_s)) };
        const QString settings = settingsFolder();
        QTest::addRow("a file as the settings folder")
                << u"settings"_s
                << QJsonArray{ problem(u"notAFolder"_s, settings, userName(::geteuid()),
                                       u"mv "_s + quoted(settings) + u' '
                                               + quoted(settings + u".old"_s)) };
        const QString db = data + u"/db"_s;
        QTest::addRow("a file as the database folder")
                << u"db"_s
                << QJsonArray{ problem(u"notAFolder"_s, db, userName(::geteuid()),
                                       u"mv "_s + quoted(db) + u' ' + quoted(db + u".old"_s)) };
        const QString key = keyPath();
        QTest::addRow("a folder as the key file")
                << u"keyFolder"_s
                << QJsonArray{ problem(u"notAFile"_s, key, userName(::geteuid()),
                                       u"mv "_s + quoted(key) + u' ' + quoted(key + u".old"_s)) };
        // The owner is the id after the current one: as root, 0 + 1 = 1, so the name of user 1 is
        // expected.
        QTest::addRow("another user's key file")
                << u"keyOwner"_s
                << QJsonArray{ problem(u"cannotUse"_s, key, userName(::geteuid() + 1),
                                       u"sudo chown \"$USER\" "_s + quoted(key)) };
        // Owner and command are empty because this problem leaves nothing for the user to run.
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
            // The group argument -1 leaves the group unchanged. Giving a file away needs root, so
            // other users skip this row.
            QVERIFY(makeFile(keyPath(), QByteArray(32, 'k')));
            if (::chown(QFile::encodeName(keyPath()).constData(), ::geteuid() + 1, gid_t(-1)) != 0)
                QSKIP("cannot give the key file to another user without root");
        } else if (condition == u"keyEmpty"_s) {
            QVERIFY(makeFile(keyPath(), QByteArray()));
        }

        // The whole list is compared, so an extra problem fails the row just as a missing one
        // does.
        QCOMPARE(asJson(FileAccess::check()), expected);
        // A replaced key is told once; the rest stays until it is fixed.
        if (condition == u"keyEmpty"_s)
            expected = {};
        QCOMPARE(asJson(FileAccess::check()), expected);
    }

    // A data folder left to root (mode 0700) by a root run, as the user who runs the client
    // sees it: checked in a child process that runs as another user.
    void folderOfAnotherUserIsNamed()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        const uid_t user = 65534;
        QTemporaryDir root(u"/tmp/fileaccess-XXXXXX"_s);
        QVERIFY(root.isValid());
        // QTemporaryDir creates its folder for the owner alone; without 0755 the other user could
        // not reach anything below it.
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString dataHome = root.path() + u"/data"_s;
        const QString configHome = root.path() + u"/config"_s;
        const QString organisation = dataHome + u"/dravelmont"_s;
        QVERIFY(QDir().mkpath(organisation + u"/dravelmont/db"_s));
        QVERIFY(QDir().mkpath(configHome));
        QVERIFY(::chmod(QFile::encodeName(dataHome).constData(), 0755) == 0);
        // Root keeps this folder with mode 0700, so the child can see that it exists but cannot
        // enter it. The config folder goes to the child's user instead, which keeps the settings
        // usable.
        QVERIFY(::chmod(QFile::encodeName(organisation).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(configHome).constData(), user, user) == 0);

        int channel[2];
        QVERIFY(::pipe(channel) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(channel[0]);
            // Set in the child alone, so the parent's paths stay as they were.
            qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
            qputenv("HOME", QFile::encodeName(root.path()));
            // Groups go first and the user last, because after setuid() the process no longer has
            // the right to change its groups. The child leaves through _exit(), which skips
            // destructors; otherwise its copy of root would try to delete the folder the parent
            // still uses. Status 2 means the switch failed, 3 that the list was not fully written.
            if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(2);
            const QByteArray found = QJsonDocument(asJson(FileAccess::check())).toJson();
            const bool written = ::write(channel[1], found.constData(), size_t(found.size()))
                    == ssize_t(found.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(channel[1]);
        QByteArray output;
        char buffer[4096];
        // Reading ends when the child's end of the pipe closes, which is why the parent closed its
        // own write end first. Draining the pipe before waitpid() matters: a child blocked on a
        // full pipe would never exit.
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, n);
        ::close(channel[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        const QJsonArray problems = QJsonDocument::fromJson(output).array();
        QVERIFY2(!problems.isEmpty(), output.constData());
        // The first problem must name the organisation folder, where access stops, and not the
        // data folder inside it. Later entries are not compared.
        QCOMPARE(problems.first().toObject(),
                 problem(u"cannotUse"_s, organisation, userName(0),
                         u"sudo chown -R \"$USER\" "_s + quoted(organisation)));
    }

private:
    void restore()
    {
        // Files standing in for folders go first: removeRecursively() does not delete a plain
        // file, and mkpath() fails where one is in the way.
        for (const QString &path : { dataFolder(), organisationDataFolder(), settingsFolder() }) {
            if (QFileInfo(path).isFile())
                QFile::remove(path);
        }
        // This deletes the data folder with all its contents, key and database included. It stays
        // absent afterwards, so the "all usable" row also shows that a missing data folder is no
        // problem.
        QDir(dataFolder()).removeRecursively();
        QDir().mkpath(settingsFolder());
    }
};

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
