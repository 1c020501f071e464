#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QString>
#include <QTest>

namespace TestSupport {
// The loopback port that this test executable's build settings name as the backend.
quint16 backendPort();
// Makes this process trust the test-only certificate of the fake backend.
void trustTestCertificate();
// The fake backend's certificate and private key (PEM files; the demo operator names its own).
QString certificateFile();
QString keyFile();
// Certificates issued by the test certificate for the test key, valid only from 2099 on, and
// only in 2020.
QString notYetValidCertificateFile();
QString expiredCertificateFile();
// What a clock twenty years ahead sees: a certificate for the test key issued by an authority that
// has expired too (valid 2000 to 2010 both), and that authority, for a process to trust.
QString farAheadCertificateFile();
QString expiredAuthorityFile();
// The same clock against a server that serves the very certificate a process trusts (the tests'
// and the demo's are self-signed): a self-signed certificate for the test key, valid 2000 to 2010.
QString selfSignedFarAheadCertificateFile();

// A picture of one colour of the given size, as a PNG in a data URL.
QString pngDataUrl(QSize size);

// A socket file at path that nobody listens on, as a process that ended without closing it
// leaves it. False when none could be made.
bool leaveStaleSocket(const QString &path);

// The main of a test whose executable also serves as a second process: started with the switch
// (and one value), it runs child instead of the tests.
template<typename Test, typename Application = QCoreApplication>
int mainWithChild(int argc, char **argv, const char *childSwitch, int (*child)(int, char **))
{
    if (argc == 3 && qstrcmp(argv[1], childSwitch) == 0)
        return child(argc, argv);
    Application app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
} // namespace TestSupport
