#include "log.h"
#include "ownFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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
