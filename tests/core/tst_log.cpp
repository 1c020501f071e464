#include "log.h"
#include "ownFiles.h"
#include "smallDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void dataFolderIsCreatedOnceWithParents()
    {
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!QDir(expected).exists());
        QCOMPARE(ensureAppDataDir(), expected);
        QVERIFY(QDir(expected).exists());
        QVERIFY(!expected.endsWith(QLatin1Char('/')));
        QCOMPARE(QFile::permissions(expected) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(ensureAppDataDir(), expected);
    }

    // A folder the client did not make keeps the mode it has: the user's own folder, and the one
    // a link in the data folder's place names. Only what the client makes is owner-only.
    void existingDataFolderKeepsItsMode_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("mode");
        QTest::addRow("the user's folder, 0755") << false << 0755;
        QTest::addRow("the user's folder, 0500") << false << 0500;
        QTest::addRow("a link to a folder, 0755") << true << 0755;
    }

    void existingDataFolderKeepsItsMode()
    {
        QFETCH(bool, linked);
        QFETCH(int, mode);
        const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString folder = linked ? elsewhere.filePath(u"data"_s) : path;
        QVERIFY(QDir().mkpath(folder));
        if (linked) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QVERIFY(QFile::link(folder, path));
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
        QCOMPARE(ensureAppDataDir(), path);
        Logger() << "a line";
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 07777), mode);
        QCOMPARE(QFileInfo(path).isSymLink(), linked);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        if (linked)
            QVERIFY(QFile::remove(path));
    }

    void unwritableDataFolderThrowsAndLoggerStaysQuiet()
    {
        // Make the data folder's parent a plain file so it cannot be created.
        const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString parent = QFileInfo(path).absolutePath();
        QDir(parent).removeRecursively();
        QDir().mkpath(QFileInfo(parent).absolutePath());
        QFile blocker(parent);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        try {
            ensureAppDataDir();
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"Failed to create app data directory"_s);
        }
        {
            Logger() << "lost";
        } // must neither throw nor write
        QVERIFY(QFile::remove(parent));
    }

    void linesAreAppendedVerbatim()
    {
        {
            Logger() << "first %1 %41 " << 42;
        }
        {
            Logger() << std::string("second");
        }
        QFile file(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(2).isEmpty());
        QVERIFY2(lines.at(0).startsWith("[") && lines.at(0).contains("tst_log.cpp:"), lines.at(0));
        QVERIFY(lines.at(0).contains("linesAreAppendedVerbatim"));
        QVERIFY(lines.at(0).endsWith("]: first %1 %41 42"));
        QVERIFY(lines.at(1).endsWith("]: second"));
        QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
    }

    // A line names its source file without the folders of the machine that built it, in a
    // lambda too.
    void linesCarryNoFolderOfTheBuild()
    {
        Logger() << "plain";
        [] { Logger() << "from a lambda"; }();
        QFile file(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        for (const QByteArray &line : lines) {
            QVERIFY2(line.startsWith("[tst_log.cpp:"), line);
            QVERIFY2(!line.contains('/') && !line.contains('\\'), line);
        }
    }

    // A long run keeps the log bounded: a full log.txt moves to log.txt.1, replacing the one
    // before it, and both stay the owner's only; no line is lost at the turn.
    void fullLogIsRotatedKeepingOneEarlierFile()
    {
        const QString path = ensureAppDataDir() + u"/log.txt"_s;
        const QString earlier = path + u".1"_s;
        const std::string filler(1000, 'x');
        constexpr int Lines = 2600; // about two and a half times the limit
        for (int i = 0; i < Lines; ++i)
            Logger() << "line " << i << ' ' << filler;

        QCOMPARE(QDir(ensureAppDataDir()).entryList(QDir::Files),
                 QStringList({ u"log.txt"_s, u"log.txt.1"_s }));
        QVERIFY(QFileInfo(path).size() <= Logger::RotationSize);
        QVERIFY(QFileInfo(earlier).size() <= Logger::RotationSize);
        QVERIFY(QFileInfo(earlier).size() > Logger::RotationSize - 2048);
        for (const QString &name : { path, earlier })
            QCOMPARE(QFile::permissions(name) & 0x0077, QFileDevice::Permissions());

        const auto numbers = [](const QString &name) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly))
                return QList<int>();
            QList<int> found;
            for (const QByteArray &line : file.readAll().trimmed().split('\n'))
                found.append(line.mid(line.indexOf("]: line ") + 8).split(' ').first().toInt());
            return found;
        };
        const QList<int> older = numbers(earlier);
        const QList<int> newer = numbers(path);
        QVERIFY(!older.isEmpty() && !newer.isEmpty());
        QCOMPARE(older.last() + 1, newer.first());
        QCOMPARE(newer.last(), Lines - 1);
        QCOMPARE(newer.last() - older.first() + 1, older.size() + newer.size());
    }

    // Whatever stands at log.txt.1, log.txt never grows past its size: where log.txt.1 cannot
    // take the earlier log, that part is dropped (log.txt saved anew, never emptied in place)
    // and a line says so. What stands there stays as it is, and a line costs what it writes
    // (the whole log is not read for each).
    void fullLogStaysWithinItsSizeWhateverItsEarlierFile_data()
    {
        QTest::addColumn<QString>("earlier");
        for (const char *kind :
             { "a link to /dev/null", "a link to a folder", "a folder", "a link in a circle",
               "a pipe", "a link to a pipe", "a link to a file on a read-only disk",
               "a link into a folder not mounted", "another owner's file" })
            QTest::addRow("%s", kind) << QString::fromLatin1(kind);
    }

    void fullLogStaysWithinItsSizeWhateverItsEarlierFile()
    {
        QFETCH(QString, earlier);
        const QString path = ensureAppDataDir() + u"/log.txt"_s;
        const QString earlierPath = Logger::earlierFilePath(path);
        const QByteArray native = QFile::encodeName(earlierPath);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString folder = elsewhere.filePath(u"folder"_s);
        QString target;
        std::unique_ptr<SmallDisk> disk;
        const QByteArray userBytes = "the user's own earlier log\n";
        if (earlier == u"a link to /dev/null"_s) {
            target = u"/dev/null"_s;
        } else if (earlier == u"a link to a folder"_s) {
            QVERIFY(QDir().mkpath(folder));
            target = folder;
        } else if (earlier == u"a folder"_s) {
            QVERIFY(QDir().mkpath(earlierPath));
        } else if (earlier == u"a link in a circle"_s) {
            target = earlierPath + u".loop"_s;
            QVERIFY(::symlink(native.constData(), QFile::encodeName(target).constData()) == 0);
        } else if (earlier == u"a pipe"_s) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (earlier == u"a link to a pipe"_s) {
            target = elsewhere.filePath(u"pipe"_s);
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
        } else if (earlier == u"a link to a file on a read-only disk"_s) {
            // Stands for every file the user may not change (another owner's, read-only).
            disk = std::make_unique<SmallDisk>(folder, 4 * Logger::RotationSize);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
            target = folder + u"/log.txt.1"_s;
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(userBytes), userBytes.size());
            file.close();
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
            QVERIFY(disk->makeReadOnly());
        } else if (earlier == u"another owner's file"_s) {
            // One even the user could write into: the owner is what counts.
            QFile file(earlierPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(userBytes), userBytes.size());
            file.close();
            QVERIFY(::chmod(native.constData(), 0666) == 0);
            if (::chown(native.constData(), ::geteuid() + 1, gid_t(-1)) != 0)
                QSKIP("cannot give a file to another user without root");
        } else {
            target = elsewhere.filePath(u"not-mounted/log.txt.1"_s);
        }
        if (!target.isEmpty())
            QVERIFY(::symlink(QFile::encodeName(target).constData(), native.constData()) == 0);
        struct stat before;
        QVERIFY(::lstat(native.constData(), &before) == 0);

        // A log a line short of its size: every later line needs a rotation first.
        const std::string filler(1000, 'x');
        {
            QFile log(path);
            QVERIFY(log.open(QIODevice::WriteOnly));
            QVERIFY(log.write(QByteArray(Logger::RotationSize - 500, 'o') + '\n') > 0);
        }
        constexpr int Lines = 2600; // two and a half times the size
        qint64 largest = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Lines; ++i) {
            Logger() << "line " << i << ' ' << filler;
            largest = qMax(largest, QFileInfo(path).size());
        }
        const qint64 elapsed = timer.nsecsElapsed();
        qInfo("%s: %.1f us per line of 1 KiB from a full log", qPrintable(earlier),
              double(elapsed) / Lines / 1000.0);

        QVERIFY2(largest <= Logger::RotationSize, qPrintable(QString::number(largest)));
        const QByteArray text = [&path] {
            QFile log(path);
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        }();
        QVERIFY2(text.contains("]: line " + QByteArray::number(Lines - 1) + ' '),
                 text.right(200).constData());
        QVERIFY(text.contains("the earlier log was dropped: " + native + " cannot take it"));
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
        // log.txt.1 is as it was; so is what its link names.
        struct stat after;
        QVERIFY(::lstat(native.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (!target.isEmpty())
            QCOMPARE(QFile::symLinkTarget(earlierPath), QFileInfo(target).absoluteFilePath());
        QCOMPARE(after.st_uid, before.st_uid);
        if (disk || earlier == u"another owner's file"_s) {
            QFile file(disk ? target : earlierPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), userBytes);
        } else if (earlier.endsWith(u"folder"_s)) {
            QVERIFY(QDir(target.isEmpty() ? earlierPath : target).isEmpty());
        }
        QVERIFY(!QFileInfo::exists(elsewhere.filePath(u"not-mounted"_s)));
        QFile::remove(earlierPath);
        QDir(earlierPath).removeRecursively();
    }

    // log.txt a link to a file with a second name: the lines reach the file the link names,
    // which is saved anew once (a new file renamed over it) and appended to from then on; the
    // other name keeps its bytes, and the link stays.
    void linkedLogWithASecondNameIsSavedOnceThenAppended()
    {
        const QString path = ensureAppDataDir() + u"/log.txt"_s;
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(u"log.txt"_s);
        const QString other = elsewhere.filePath(u"snapshot.txt"_s);
        const QByteArray userBytes = "the user's earlier lines\n";
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(userBytes), userBytes.size());
        }
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData())
                == 0);
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(path).constData())
                == 0);
        for (int i = 0; i < 3; ++i)
            Logger() << "line " << i;
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY2(text.startsWith(userBytes) && text.count("]: line ") == 3, text.constData());
        QFile kept(other);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), userBytes);
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        QCOMPARE(QFileInfo(target).size(), text.size());
    }

    void baseStreamFormatsWithoutWriting()
    {
        struct Probe : BaseStream
        {
            Probe() : BaseStream(std::source_location::current()) { }
        } probe;
        probe << "text";
        QVERIFY(probe.formatMessage().endsWith(u"]: text"_s));
        QVERIFY(!QFile::exists(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               + u"/log.txt"_s));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
