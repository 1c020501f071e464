#include "log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

    void existingDataFolderIsClosedToOthers()
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(path));
        QVERIFY(QFile::setPermissions(path,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther)); // 0755
        QCOMPARE(ensureAppDataDir(), path);
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path) & QFileDevice::ExeOwner);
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
