#include "core/versionChecker.h"
#include "fakeBackend.h"
#include "log.h"
#include "ownFiles.h"
#include "testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FakeBackend::Reply)

namespace {
const QString kManifestPath = u"/gh/halcor1/tolvarine@main/dravelmont.json"_s;
}

class TestVersionChecker : public QObject
{
    Q_OBJECT

    FakeBackend *m_backend = nullptr;

    // Runs one check on a fresh checker against the given manifest reply.
    void runCheck(VersionChecker &checker, const FakeBackend::Reply &reply)
    {
        m_backend->on("GET", kManifestPath, reply);
        QSignalSpy done(&checker, &VersionChecker::isCheckingChanged);
        checker.checkMinimumSupportedVersion();
        QVERIFY(checker.isChecking());
        QTRY_VERIFY_WITH_TIMEOUT(!checker.isChecking(), 20000);
    }

private slots:
    void initTestCase()
    {
        TestSupport::trustTestCertificate();
        m_backend = new FakeBackend(-1, this);
        QVERIFY(m_backend->isListening());
    }
    void init() { m_backend->clearRequests(); }

    void manifests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("canUse");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("linkRefused");

        const auto manifest = [](const QByteArray &min,
                                 const QByteArray &url = "\"https://dravelmont.net/download\"") {
            return "{\"min_version\":" + min + ",\"update_url\":" + url + "}";
        };
        const QString invalidMin = u"Version response has an invalid min_version"_s;
        const QString invalidUrl = u"Version response has an invalid update_url"_s;

        QTest::addRow("shorter equal")
                << manifest("\"1.0\"") << true << u"1.0"_s << QString() << false;
        QTest::addRow("longer equal")
                << manifest("\"1.0.0.0\"") << true << u"1.0.0.0"_s << QString() << false;
        QTest::addRow("newer patch")
                << manifest("\"1.0.1\"") << false << u"1.0.1"_s << QString() << false;
        QTest::addRow("older minor numeric")
                << manifest("\"0.9.10\"") << true << u"0.9.10"_s << QString() << false;
        QTest::addRow("pre-release suffix")
                << manifest("\"1.0.0-beta\"") << true << u"1.0.0-beta"_s << QString() << false;
        QTest::addRow("build suffix")
                << manifest("\"1.0.0+77\"") << true << u"1.0.0+77"_s << QString() << false;
        QTest::addRow("blank around")
                << manifest("\"  2.0 \"") << false << u"2.0"_s << QString() << false;
        QTest::addRow("empty piece")
                << manifest("\"1..0\"") << false << QString() << invalidMin << false;
        QTest::addRow("letters") << manifest("\"1.0a\"") << false << QString() << invalidMin
                                 << false;
        QTest::addRow("leading dash")
                << manifest("\"-1.0\"") << false << QString() << invalidMin << false;
        QTest::addRow("piece too large")
                << manifest("\"1.2147483648\"") << false << QString() << invalidMin << false;
        QTest::addRow("inner blank")
                << manifest("\"1. 0\"") << false << QString() << invalidMin << false;
        QTest::addRow("number") << manifest("1.5") << false << QString()
                                << u"Version response is missing min_version"_s << false;
        QTest::addRow("missing") << QByteArray("{\"update_url\":\"https://x.net\"}") << false
                                 << QString() << u"Version response is missing min_version"_s
                                 << false;
        QTest::addRow("url without scheme") << manifest("\"1.0\"", "\"dravelmont.net/download\"")
                                            << false << QString() << invalidUrl << false;
        QTest::addRow("url without host") << manifest("\"1.0\"", "\"https:///download\"") << false
                                          << QString() << invalidUrl << false;
        // Another scheme loses the link only; the gate works.
        QTest::addRow("url not https") << manifest("\"1.0\"", "\"http://dravelmont.net/\"") << true
                                       << u"1.0"_s << QString() << true;
        QTest::addRow("url not https, update required")
                << manifest("\"1.0.1\"", "\"http://dravelmont.net/\"") << false << u"1.0.1"_s
                << QString() << true;
        QTest::addRow("url ftp") << manifest("\"1.0\"", "\"ftp://dravelmont.net/d\"") << true
                                 << u"1.0"_s << QString() << true;
        QTest::addRow("url missing") << QByteArray("{\"min_version\":\"1.0\"}") << false
                                     << QString() << invalidUrl << false;
        QTest::addRow("array") << QByteArray("[1,2]") << false << QString()
                               << u"Invalid version response"_s << false;
        QTest::addRow("html") << QByteArray("<html>hi</html>") << false << QString()
                              << u"Invalid version response"_s << false;
    }
    void manifests()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, canUse);
        QFETCH(QString, minimum);
        QFETCH(QString, error);
        QFETCH(bool, linkRefused);

        VersionChecker checker;
        runCheck(checker, FakeBackend::Reply::text(body));
        QCOMPARE(checker.canUseApp(), canUse);
        QVERIFY(checker.checked());
        QCOMPARE(checker.updateRequired(), !canUse);
        QCOMPARE(checker.minimumVersion(), minimum);
        QCOMPARE(checker.errorMessage(), error);
        QCOMPARE(checker.updateUrl().isEmpty(), !error.isEmpty() || linkRefused);
        QCOMPARE(checker.updateUrlRefused(), linkRefused);
        QCOMPARE(checker.errorKind(), Failure::Unknown);

        const FakeBackend::Request request = m_backend->lastRequest();
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Authorization"));
    }

    void httpFailuresCloseTheGate_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addRow("503") << 503 << u"Server error, please try again later"_s;
        QTest::addRow("404") << 404 << QString();
    }
    void httpFailuresCloseTheGate()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        VersionChecker checker;
        runCheck(checker, FakeBackend::Reply::text("nope", status));
        QVERIFY(checker.updateRequired());
        QVERIFY(!checker.canUseApp());
        QVERIFY(!checker.errorMessage().isEmpty());
        if (!error.isEmpty())
            QCOMPARE(checker.errorMessage(), error);
    }

    void unreachableServer()
    {
        VersionChecker checker;
        runCheck(checker, FakeBackend::Reply::dropped());
        QVERIFY(checker.updateRequired());
        QVERIFY(!checker.errorMessage().isEmpty());
        QCOMPARE(checker.errorKind(), Failure::Network);
    }

    // A certificate refused for its dates is told as this computer's clock, by its kind.
    void certificateDatesAreTheClock_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addRow("not yet valid") << TestSupport::notYetValidCertificateFile();
        QTest::addRow("expired") << TestSupport::expiredCertificateFile();
    }
    void certificateDatesAreTheClock()
    {
        QFETCH(QString, certificate);
        m_backend->useCertificate(certificate);
        VersionChecker checker;
        runCheck(checker, FakeBackend::Reply::text("{}"));
        m_backend->useCertificate(TestSupport::certificateFile());
        QVERIFY(checker.updateRequired());
        QCOMPARE(checker.errorKind(), Failure::Clock);

        // A later check that passes forgets the kind.
        runCheck(checker,
                 FakeBackend::Reply::text(
                         "{\"min_version\":\"1.0\",\"update_url\":\"https://a.net\"}"));
        QVERIFY(checker.canUseApp());
        QCOMPARE(checker.errorKind(), Failure::Unknown);
    }

    // The reason a check failed reaches log.txt, after the request's own failure line.
    void failureReachesTheLog_data()
    {
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<QString>("requestLine");
        QTest::addColumn<QString>("gateLine");
        QTest::addRow("closed connection") << FakeBackend::Reply::dropped() << "request failed in "
                                           << "version check failed: Unable to connect to server";
        QTest::addRow("503") << FakeBackend::Reply::text("nope", 503) << "request failed in "
                             << "version check failed: Server error, please try again later";
        QTest::addRow("not JSON") << FakeBackend::Reply::text("<html>") << "request completed in "
                                  << "version check failed: Invalid version response";
        QTest::addRow("no min_version")
                << FakeBackend::Reply::text("{\"update_url\":\"https://a.net\"}")
                << "request completed in "
                << "version check failed: Version response is missing min_version";
    }
    void failureReachesTheLog()
    {
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(QString, requestLine);
        QFETCH(QString, gateLine);
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        VersionChecker checker;
        runCheck(checker, reply);

        QFile log(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines
                = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(1).contains(requestLine), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).endsWith(u"]: "_s + gateLine), qPrintable(lines.at(2)));
        QVERIFY(lines.at(2).contains(QLatin1String("versionChecker.cpp:")));
    }

    void successWritesNoGateLine()
    {
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        VersionChecker checker;
        runCheck(checker,
                 FakeBackend::Reply::text(
                         "{\"min_version\":\"1.0\",\"update_url\":\"https://a.net\"}"));
        QVERIFY(checker.canUseApp());
        QFile log(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains("version check failed"));
    }

    void secondCallWhileCheckingIsIgnored()
    {
        VersionChecker checker;
        m_backend->on("GET", kManifestPath,
                      FakeBackend::Reply::text(
                              "{\"min_version\":\"1.0\",\"update_url\":\"https://a.net\"}")
                              .held());
        checker.checkMinimumSupportedVersion();
        QVERIFY(m_backend->waitForHeld(1));
        checker.checkMinimumSupportedVersion();
        m_backend->releaseHeld();
        QTRY_VERIFY(checker.canUseApp());
        QCOMPARE(m_backend->requests().size(), 1);
    }

    void canUseAppSignals()
    {
        VersionChecker checker;
        QSignalSpy canUse(&checker, &VersionChecker::canUseAppChanged);
        runCheck(checker, FakeBackend::Reply::text("broken"));
        QCOMPARE(canUse.size(), 0); // unchecked -> failed never opened the gate

        runCheck(checker,
                 FakeBackend::Reply::text(
                         "{\"min_version\":\"1.0\",\"update_url\":\"https://a.net\"}"));
        QCOMPARE(canUse.size(), 1);

        runCheck(checker,
                 FakeBackend::Reply::text(
                         "{\"min_version\":\"1.0\",\"update_url\":\"https://a.net\"}"));
        QCOMPARE(canUse.size(), 3); // closed when the check starts, opened when it ends
    }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::addRow("equal padded") << u"1.0.0"_s << u"1"_s << 0;
        QTest::addRow("smaller") << u"1.0.0"_s << u"1.0.1"_s << -1;
        QTest::addRow("larger") << u"1.10"_s << u"1.9"_s << 1;
        QTest::addRow("b invalid") << u"1.0"_s << u"x"_s << 0;
        QTest::addRow("a invalid") << u"x"_s << u"1.0"_s << -1;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(VersionChecker::compareVersions(a, b), result);
    }
};

QTEST_GUILESS_MAIN(TestVersionChecker)
#include "tst_versionchecker.moc"
