// The saved sign-in on a disk that refuses it: a full or read-only settings disk (a small real
// tmpfs) must neither keep a signed-out account for the next start nor hide a sign-in that could
// not be saved.

#include "auth/credentialStore.h"
#include "authTestSupport.h"
#include "core/secureStore.h"
#include "smallDisk.h"

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace AuthTest;
using namespace Qt::StringLiterals;

namespace {
const QString Email = u"user@example.com"_s;
const QString Password = u"s3cret-Pa55word"_s;

QString settingsFolder()
{
    return QFileInfo(CredentialStore::fileName()).absolutePath();
}

// What a later start reads: the file as it is on disk (not this process's settings cache),
// its secrets opened with the key as it is on disk.
SavedCredentials onDisk()
{
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(u"copy.ini"_s);
    QFile::copy(CredentialStore::fileName(), copy);
    QSettings settings(copy, QSettings::IniFormat);
    const auto open = [&](const QString &key) {
        const QString value = settings.value(key).toString();
        const auto plain = SecureStore::unprotect(
                QByteArray::fromBase64(value.mid(u"protected:v1:"_s.size()).toLatin1()));
        return plain ? QString::fromUtf8(*plain) : QString();
    };
    return { open(u"Auth/token"_s), settings.value(u"Auth/email"_s).toString(),
             open(u"Auth/password"_s), 0 };
}
} // namespace

class TestSavedSignIn : public Suite
{
    Q_OBJECT

    std::unique_ptr<SmallDisk> disk;

private slots:
    void initTestCase() { setUpSuite(); }
    // Every case keeps the settings file on a small disk of its own.
    void init()
    {
        resetSession();
        disk = std::make_unique<SmallDisk>(settingsFolder());
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->error()));
        openAppSettings(); // the settings file exists before the disk fills
    }
    void cleanup()
    {
        verifyNoSecretLogged();
        disk.reset();
        // The settings cache forgets the unmounted disk's file.
        clearSettings();
    }

    void signOutLeavesNothingToSignInWith_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addRow("full disk") << false;
        QTest::addRow("read-only disk") << true;
    }

    // Removing needs no space: a sign-out on a disk that cannot take a new settings file still
    // takes the account away from every later start.
    void signOutLeavesNothingToSignInWith()
    {
        QFETCH(bool, readOnly);
        const QString token = signIn(Email, Password);
        QCOMPARE(onDisk().token, token);
        QCOMPARE(onDisk().password, Password);
        QVERIFY(readOnly ? disk->makeReadOnly() : disk->fill());

        auth->logout();

        QVERIFY(!auth->isLoggedIn());
        const SavedCredentials saved = onDisk();
        QCOMPARE(saved.token, QString());
        QCOMPARE(saved.password, QString());
        if (!readOnly) {
            QCOMPARE(saved.email, QString());
            QVERIFY(!CredentialStore::fileHoldsSignIn(CredentialStore::fileName()));
        }
        QCOMPARE(CredentialStore::load().token, QString());
        QCOMPARE(CredentialStore::load().password, QString());
    }

    // Settings other than the sign-in survive the cut on a full disk.
    void fullDiskSignOutKeepsOtherSettings()
    {
        {
            auto settings = openAppSettings();
            settings->setValue(u"Tray/closeBehavior"_s, u"tray"_s);
            settings->setValue(u"Window/width"_s, 900);
        }
        signIn(Email, Password);
        QVERIFY(disk->fill());

        auth->logout();

        QVERIFY(!CredentialStore::fileHoldsSignIn(CredentialStore::fileName()));
        QVERIFY(QFile::exists(CredentialStore::fileName()));
        const QByteArray text = iniText();
        QVERIFY2(text.contains("closeBehavior=tray"), text.constData());
        QVERIFY2(text.contains("width=900"), text.constData());
        QVERIFY2(!text.contains("[Auth]"), text.constData());
    }

    // A settings file with a second name, on a full disk: the sign-out cannot save it anew and
    // never writes it in place, so neither name is emptied, and the sign-in is not reported gone.
    void fullDiskSignOutEmptiesNoOtherName()
    {
        signIn(Email, Password);
        const QString other = settingsFolder() + u"/other-name.ini"_s;
        QVERIFY(::link(QFile::encodeName(CredentialStore::fileName()).constData(),
                       QFile::encodeName(other).constData())
                == 0);
        const QByteArray before = iniText();
        QVERIFY(before.contains("[Auth]"));
        QVERIFY(disk->fill());

        QVERIFY(!CredentialStore::clear());

        QCOMPARE(iniText(), before);
        QFile otherFile(other);
        QVERIFY(otherFile.open(QIODevice::ReadOnly));
        QCOMPARE(otherFile.readAll(), before);
        QVERIFY(CredentialStore::fileHoldsSignIn(CredentialStore::fileName()));
        disk->release();
        QFile::remove(other);
    }

    void signInThatCannotBeSavedSaysSo_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("cause"); // what the signal says; empty: no signal
        QTest::addRow("room on the disk") << u"room"_s << QString();
        QTest::addRow("full disk") << u"full"_s << u"full"_s;
        QTest::addRow("read-only disk") << u"readOnly"_s << u"readOnly"_s;
    }

    // A sign-in that cannot be saved says so, and why: the settings folder's disk is full or
    // read-only (the folder named).
    void signInThatCannotBeSavedSaysSo()
    {
        QFETCH(QString, state);
        QFETCH(QString, cause);
        if (state == u"full"_s)
            QVERIFY(disk->fill());
        else if (state == u"readOnly"_s)
            QVERIFY(disk->makeReadOnly());
        QSignalSpy notSaved(auth, &AuthHandler::credentialsNotSaved);

        signIn(Email, Password);

        QVERIFY(auth->isLoggedIn());
        const bool failed = !cause.isEmpty();
        QCOMPARE(notSaved.size(), failed ? 1 : 0);
        if (failed)
            QCOMPARE(notSaved.first(), (QVariantList{ cause, settingsFolder() }));
        QCOMPARE(onDisk().token.isEmpty(), failed);
        const QStringList saved = LogWatch::linesContaining(u"Credentials saved"_s);
        const QStringList notSavedLines
                = LogWatch::linesContaining(u"Credentials could not be saved"_s);
        QCOMPARE(saved.isEmpty(), failed);
        QCOMPARE(notSavedLines.isEmpty(), !failed);
    }
};

QTEST_GUILESS_MAIN(TestSavedSignIn)
#include "tst_savedsignin.moc"
