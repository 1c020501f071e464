#include "core/singleInstance.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString BaseName = u"com.dravelmont.app-single-instance"_s;

// A running instance that closes every connection as soon as it has accepted it (a server
// thread of its own, as a second process would be). Its backlog holds every connection a test
// makes, so a connect never waits on a busy machine for the thread to accept.
class ClosingServer
{
public:
    explicit ClosingServer(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrcpy(address.sun_path, QFile::encodeName(path).constData());
        m_listening = m_fd >= 0
                && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                && ::listen(m_fd, 64) == 0;
        if (m_listening) {
            m_thread = std::thread([fd = m_fd] {
                for (int connection; (connection = ::accept(fd, nullptr, nullptr)) >= 0;)
                    ::close(connection);
            });
        }
    }
    ~ClosingServer()
    {
        ::shutdown(m_fd, SHUT_RDWR); // ends the blocked accept()
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    bool isListening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
    std::thread m_thread;
};

// Everything a server received from its connections.
struct Listener
{
    QLocalServer server;
    QByteArray received;
    int connections = 0;

    explicit Listener(const QString &name)
    {
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QLocalSocket::readyRead,
                                 [this, socket] { received += socket->readAll(); });
            }
        });
        server.listen(name);
    }
};
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QString m_runtime;
    QStringList m_standIns;

    // The private folders in /tmp that stand in for runtime folders too long for a socket.
    static QStringList standIns()
    {
        return QDir(u"/tmp"_s).entryList({ u"dravelmont-%1-*"_s.arg(::geteuid()) },
                                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    }

private slots:
    void init()
    {
        m_runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(!m_runtime.isEmpty());
        m_standIns = standIns();
    }
    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        QLocalServer::removeServer(SingleInstance::channelName());
        // Stand-ins this case made go with it (emptied by the servers' ends).
        for (const QString &name : standIns()) {
            if (!m_standIns.contains(name))
                QDir(u"/tmp"_s).rmdir(name);
        }
    }

    void channelLivesInTheUsersRuntimeFolder()
    {
        QCOMPARE(SingleInstance::channelName(), m_runtime + u'/' + BaseName);
        SingleInstanceServer server(SingleInstance::channelName());
        QVERIFY(server.listen());
        QCOMPARE(QFileInfo(SingleInstance::channelName()).ownerId(), ::geteuid());

        QSignalSpy shows(&server, &SingleInstanceServer::showRequested);
        QVERIFY(SingleInstance::notifyRunningInstance(SingleInstance::channelName()));
        QVERIFY(shows.wait(20000));
    }

    // A runtime folder of another user is never used: a channel there is neither asked nor
    // trusted, and the client picks a private folder of its own.
    void channelOfAnotherOwnerIsNotTrusted()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QTemporaryDir foreign;
        QVERIFY(foreign.isValid());
        QVERIFY(QFile::setPermissions(foreign.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner));
        Listener squatter(foreign.path() + u'/' + BaseName);
        QVERIFY(squatter.server.isListening());
        if (::chown(QFile::encodeName(foreign.path()).constData(), 65534, 65534) != 0) {
            // Root of an unprivileged user namespace: ids outside its map cannot be given.
            if (errno == EINVAL)
                QSKIP("user 65534 has no id in this user namespace, so no folder can be given to "
                      "another user");
            QFAIL(qPrintable(u"chown: "_s + QString::fromLocal8Bit(::strerror(errno))));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(foreign.path()));

        const QString name = SingleInstance::channelName();
        QVERIFY2(!name.startsWith(foreign.path()), qPrintable(name));
        if (!name.isEmpty()) {
            QVERIFY(!SingleInstance::notifyRunningInstance(name));
            SingleInstanceServer own(name);
            QVERIFY(own.listen());
        }
        QTest::qWait(300);
        QCOMPARE(squatter.connections, 0);
        QCOMPARE(squatter.received, QByteArray());
    }

    // A socket's path holds 106 bytes for Qt; a runtime folder below a long home path still gets
    // a channel that a second start finds, and one of another folder does not meet it.
    void longRuntimeFolderKeepsTheGuard_data()
    {
        QTest::addColumn<int>("length");
        QTest::addRow("71 characters") << 71;
        QTest::addRow("72 characters") << 72;
        QTest::addRow("105 characters") << 105;
        QTest::addRow("240 characters") << 240;
    }
    void longRuntimeFolderKeepsTheGuard()
    {
        QFETCH(int, length);
        QString folder = QDir::tempPath() + u"/home-"_s;
        folder += QString(qMax(1, length - int(folder.size())), u'h');
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));

        const QString name = SingleInstance::channelName();
        QVERIFY(!name.isEmpty());
        QVERIFY(QFile::encodeName(name).size() <= 106);
        QCOMPARE(SingleInstance::channelName(), name);
        SingleInstanceServer first(name);
        QVERIFY(first.listen());
        QSignalSpy shows(&first, &SingleInstanceServer::showRequested);
        QVERIFY(SingleInstance::notifyRunningInstance(SingleInstance::channelName()));
        QVERIFY(shows.wait(20000));

        const QString other = folder + u"-other"_s;
        QVERIFY(QDir().mkpath(other));
        QVERIFY(QFile::setPermissions(
                other, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other));
        QVERIFY(SingleInstance::channelName() != name);
        QVERIFY(!SingleInstance::notifyRunningInstance(SingleInstance::channelName()));
    }

    // A running instance may close the wake-up's connection before the note is written: the
    // second start still ends quietly, as one that woke it.
    void wakeUpClosedAtOnceIsQuiet()
    {
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        const QString name = SingleInstance::channelName();
        ClosingServer running(name);
        QVERIFY(running.isListening());
        for (int i = 0; i < 50; ++i)
            QVERIFY(SingleInstance::notifyRunningInstance(name));
    }

    // The elevated restart waits while its predecessor holds the channel, then serves it.
    void elevatedStartServesOnceThePredecessorHasGone()
    {
        const QString name = SingleInstance::channelName();
        auto predecessor = std::make_unique<SingleInstanceServer>(name);
        QVERIFY(predecessor->listen());
        QSignalSpy predecessorShows(predecessor.get(), &SingleInstanceServer::showRequested);

        SingleInstanceServer elevated(name);
        elevated.listenWhenReleased();
        QTest::qWait(600);
        QVERIFY(!elevated.isListening());
        QCOMPARE(predecessorShows.size(), 0); // waiting does not disturb the predecessor

        predecessor.reset();
        QTRY_VERIFY_WITH_TIMEOUT(elevated.isListening(), 20000);
        QSignalSpy shows(&elevated, &SingleInstanceServer::showRequested);
        QVERIFY(SingleInstance::notifyRunningInstance(name));
        QVERIFY(shows.wait(20000));
    }

    // A channel left by a process that was killed is taken over; an ordinary start removes it
    // at once.
    void staleChannelIsTakenOver_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addRow("ordinary start") << false;
        QTest::addRow("elevated start") << true;
    }
    void staleChannelIsTakenOver()
    {
        QFETCH(bool, elevated);
        const QString name = SingleInstance::channelName();
        QVERIFY(TestSupport::leaveStaleSocket(name));
        QVERIFY(!SingleInstance::notifyRunningInstance(name));

        SingleInstanceServer server(name);
        if (elevated)
            server.listenWhenReleased();
        else
            QVERIFY(server.listen());
        QTRY_VERIFY_WITH_TIMEOUT(server.isListening(), 5000);
        QSignalSpy shows(&server, &SingleInstanceServer::showRequested);
        QVERIFY(SingleInstance::notifyRunningInstance(name));
        QVERIFY(shows.wait(20000));
    }

    // What stands at the channel's name and is no socket (a file, a link) is the user's: a start
    // leaves it as it is and serves the channel beside it, where a second start finds it (the
    // elevated restart too); with something at that name as well, it serves none and says what
    // stands at both.
    void whatIsNoSocketIsNeverRemoved_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("besideTaken");
        QTest::addRow("a file") << false << false << false;
        QTest::addRow("a link to a file") << true << false << false;
        QTest::addRow("a file, elevated start") << false << true << false;
        QTest::addRow("a file, and a file beside it") << false << false << true;
    }

    void whatIsNoSocketIsNeverRemoved()
    {
        QFETCH(bool, link);
        QFETCH(bool, elevated);
        QFETCH(bool, besideTaken);
        const QString name = SingleInstance::channelName();
        const QString beside = name + u"-2"_s;
        const QString kept = m_runtime + u"/kept-notes"_s;
        for (const QString &path : { link ? kept : name, besideTaken ? beside : QString() }) {
            QFile file(path);
            if (path.isEmpty())
                continue;
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("notes") == 5);
        }
        if (link)
            QVERIFY(QFile::link(kept, name));
        const auto removeIt = qScopeGuard([&] {
            QFile::remove(name);
            QFile::remove(kept);
            QFile::remove(beside);
        });

        {
            SingleInstanceServer server(name);
            if (besideTaken) {
                QVERIFY(!server.listen());
                QCOMPARE(server.refusal(),
                         name + u" is a file; "_s + beside
                                 + u" is a file (not the app's, left as it is)"_s);
                QVERIFY(!SingleInstance::notifyRunningInstance(name));
            } else {
                if (elevated)
                    server.listenWhenReleased();
                else
                    QVERIFY(server.listen());
                QTRY_VERIFY_WITH_TIMEOUT(server.isListening(), 5000);
                QCOMPARE(server.refusal(), QString());
                QSignalSpy shows(&server, &SingleInstanceServer::showRequested);
                QVERIFY(SingleInstance::notifyRunningInstance(name));
                QVERIFY(shows.wait(20000));
            }
        }
        QCOMPARE(QFileInfo(name).isSymLink(), link);
        QFile left(link ? kept : name);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), QByteArray("notes"));
        QCOMPARE(QFileInfo::exists(beside), besideTaken);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
