// The account session against the loopback HTTPS backend: sign-in, saved credentials in the
// real INI file, session start, re-login, sign-out and the user-information refresh.

#include "auth/credentialStore.h"
#include "authTestSupport.h"
#include "core/platform.h"
#include "core/secureStore.h"
#include "network/backendClock.h"
#include "network/networkHandler.h"
#include "subscriptions/subscribeHandler.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <sodium.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AuthTest;
using namespace Qt::StringLiterals;

namespace {
const QString InfoPath = u"/v1/public/user/info"_s;
const QString Email = u"user@example.com"_s;
const QString Password = u"s3cret-Pa55word"_s;
} // namespace

// Each test scripts replies on the backend by method and path, acts on the one auth object, then
// compares three views of the outcome: the signals in order, the requests the backend recorded,
// and the keys left in the settings file. A change in the handler's signal order therefore fails
// tests even when the end state is right.
class TestAuthSession : public Suite
{
    Q_OBJECT

private:
    // Counts what the backend has recorded so far. The sign-in that signIn() makes is not part of
    // it: tokenExpiryFromTheExpClaim() expects 0 directly after one, so a test can read the count
    // as its own re-logins.
    int loginRequests() const { return int(backend->requests("POST", LoginPath).size()); }
    int infoRequests() const { return int(backend->requests("GET", InfoPath).size()); }

    // Signs the fixed account in and returns the token, which tests compare with authToken() and
    // the Authorization header. The default argument is evaluated at each call, so every call
    // without a token asks validToken() again. This name hides the base class's signIn(), hence
    // the qualified call.
    QString signIn(const QString &token = validToken())
    {
        return Suite::signIn(Email, Password, token);
    }

    // Stores a session as an earlier run would have left it.
    void storeSession(const QString &token, const QVariant &expiresAt, bool withPassword)
    {
        // An empty token leaves the key absent instead of storing a protected empty value, so the
        // "no token" rows start from a file without that key.
        if (!token.isEmpty())
            SecureStore::writeSecret(u"Auth/token"_s, secret(token));
        // The e-mail is written in every case, which is why the row without token and password
        // still expects the "email" key afterwards.
        store(u"email"_s, Email);
        if (withPassword)
            SecureStore::writeSecret(u"Auth/password"_s, secret(Password));
        // An invalid QVariant means no expiry key at all, while QVariant(0) is valid and stores a
        // zero. The session-start rows use both.
        if (expiresAt.isValid())
            store(u"tokenExpiresAt"_s, expiresAt);
    }

    // The network manager the client's direct requests go through, found as a child object of the
    // handler. Its finished signal marks the moment a reply is complete on the client's side,
    // which the backend's own counts cannot tell: they only show that a request arrived.
    QNetworkAccessManager *manager() const
    {
        return NetworkHandler::getDirectInstance()->findChild<QNetworkAccessManager *>();
    }

private slots:
    void initTestCase()
    {
        setUpSuite();
        // The same name is planted as an old organisation in
        // legacyCopiesUnderOtherOrganisationsAreCleared(); the two literals have to change
        // together.
        QCoreApplication::setOrganizationDomain(u"legacy.example"_s);
        QVERIFY(backend->isListening());
        // findChild() returns null when there is no such child. Checking it once here keeps the
        // later tests from building signal spies on a null manager.
        QVERIFY(manager());
        // sodium_init() returns 0 the first time, 1 when the library is already initialised and -1
        // on failure, so any value from 0 up is good. foreignCiphertextReadsAsEmpty() calls
        // libsodium directly and needs this done.
        QVERIFY(sodium_init() >= 0);
    }

    // Qt Test calls this before every test function and again before every data row, so no row
    // inherits the session or the stored keys of the one before.
    void init() { resetSession(); }

    // Runs after every test and row, also after one that failed, so the check for secrets in the
    // log covers the error paths as well as the successful ones.
    void cleanup() { verifyNoSecretLogged(); }

    // ---- Sign-in ------------------------------------------------------------------------

    void signInOutcomes_data()
    {
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<QString>("token");
        // Doubles as the switch between the two halves of the test: an empty text means the
        // sign-in has to succeed with the token of the row, any other text is what loginFailed has
        // to carry.
        QTest::addColumn<QString>("failure");

        // Created once, because the reply and the expected value must hold the same token.
        const QString token = validToken();
        QTest::addRow("success") << loginReply(token) << token << QString();
        QTest::addRow("server message") << FakeBackend::envelope(u"Incorrect email or password"_s)
                                        << QString() << u"Incorrect email or password"_s;
        QTest::addRow("empty message")
                << FakeBackend::envelope(QString()) << QString() << u"Login failed."_s;
        // A success message alone is not a sign-in. Without a token in the reply, or with an empty
        // one as in the next row, the user gets the general text and nothing is stored.
        QTest::addRow("success without token")
                << FakeBackend::success() << QString() << u"Login failed."_s;
        QTest::addRow("success with empty token")
                << loginReply(QString()) << QString() << u"Login failed."_s;
        QTest::addRow("body not json") << FakeBackend::Reply::text("<html>hello</html>")
                                       << QString() << u"Login failed."_s;
        // For 401 and 403 a fixed text replaces whatever the server wrote, here "bad credentials".
        // The 400 row below is the contrast: there the server's own message reaches the user.
        QTest::addRow("http 401") << FakeBackend::envelope(u"bad credentials"_s, {}, 401)
                                  << QString() << u"Invalid email or password"_s;
        QTest::addRow("http 403") << FakeBackend::Reply::text("", 403) << QString()
                                  << u"Invalid email or password"_s;
        QTest::addRow("http 400 with message")
                << FakeBackend::envelope(u"Email not registered"_s, {}, 400) << QString()
                << u"Email not registered"_s;
        QTest::addRow("http 502") << FakeBackend::Reply::text("<html>bad gateway</html>", 502)
                                  << QString() << u"Server error, please try again later"_s;
        QTest::addRow("connection dropped")
                << FakeBackend::Reply::dropped() << QString() << u"Unable to connect to server"_s;
        // Neither an error page nor Qt's transport text reaches the user.
        QTest::addRow("http 404 html page")
                << FakeBackend::Reply::text("<html><body>Not Found</body></html>", 404) << QString()
                << u"Login failed."_s;
        QTest::addRow("http 404 without body")
                << FakeBackend::Reply::text("", 404) << QString() << u"Login failed."_s;
        QTest::addRow("http 429 html page")
                << FakeBackend::Reply::text("<html>Slow down</html>", 429) << QString()
                << u"Too many requests"_s;
        QTest::addRow("http 503 html page")
                << FakeBackend::Reply::text("<html>maintenance</html>", 503) << QString()
                << u"Server error, please try again later"_s;
    }

    void signInOutcomes()
    {
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(QString, token);
        QFETCH(QString, failure);
        secret(token);
        secret(Password);
        backend->on("POST", LoginPath, reply);
        // Attached only now, so the log holds the signals of the login call and none from the
        // setup.
        SignalLog log(auth);

        // login() returns when the outcome is known, so the request, the signals and the stored
        // keys can all be checked right after it without waiting.
        const bool ok = auth->login(Email, Password);

        const FakeBackend::Request request = backend->lastRequest();
        QCOMPARE(request.path, LoginPath);
        // Compares the whole object: the e-mail has to appear under both "email" and "identifier",
        // and an additional field would fail the test too.
        QCOMPARE(request.json(),
                 (QJsonObject{ { u"email"_s, Email },
                               { u"identifier"_s, Email },
                               { u"password"_s, Password } }));
        QCOMPARE(request.header("X-Original-Forwarded-For"), Platform::publicIpAddress().toUtf8());
        QCOMPARE(request.header("User-Agent"), QByteArray("Dravelmont VPN/1.0.0 (windows)"));
        QCOMPARE(request.header("Login-Type"), QByteArray("email"));
        // A sign-in is sent without a token; only the calls that need a session carry this header.
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!auth->isLoading());

        if (failure.isEmpty()) {
            QVERIFY(ok);
            // Loading ends before the session signals, and loginSucceeded comes last. A slot on
            // loginSucceeded therefore finds isLoading() false and the login state and e-mail
            // already announced.
            QCOMPARE(log.entries(),
                     (QStringList{ u"isLoadingChanged(1)"_s, u"isLoadingChanged(0)"_s,
                                   u"isLoggedInChanged"_s, u"userEmailChanged"_s,
                                   u"loginSucceeded"_s }));
            QVERIFY(auth->isLoggedIn());
            QCOMPARE(auth->authToken(), token);
            QCOMPARE(auth->userEmail(), Email);
            QCOMPARE(storedKeys(),
                     (QStringList{ u"email"_s, u"password"_s, u"token"_s, u"tokenExpiresAt"_s }));
            QCOMPARE(stored(u"email"_s).toString(), Email);
            // The stored expiry is in seconds since the epoch, the same unit as the token's "exp"
            // claim and now().
            QVERIFY(stored(u"tokenExpiresAt"_s).toLongLong() > now());
        } else {
            QVERIFY(!ok);
            // A failed sign-in announces no change of login state or e-mail, since neither
            // changed; only the loading flag moves before the failure is reported.
            QCOMPARE(log.entries(),
                     (QStringList{ u"isLoadingChanged(1)"_s, u"isLoadingChanged(0)"_s,
                                   u"loginFailed(%1)"_s.arg(failure) }));
            QVERIFY(!auth->isLoggedIn());
            QCOMPARE(storedKeys(), QStringList());
        }
    }

    void failedSignInKeepsThePreviousSession()
    {
        const QString token = signIn();
        // Taken as raw bytes of the whole file, so the comparison at the end notices a change to
        // any key, not only to the token and e-mail.
        const QByteArray before = iniText();
        backend->on("POST", LoginPath, FakeBackend::envelope(u"Too many attempts"_s));
        SignalLog log(auth);

        QVERIFY(!auth->login(u"other@example.com"_s, secret(u"other-password"_s)));

        // The loading signals are left out because signInOutcomes() already covers them. What
        // remains must be the failure alone: no signal may suggest that the running session
        // changed.
        QCOMPARE(log.without({ u"isLoadingChanged"_s }),
                 QStringList{ u"loginFailed(Too many attempts)"_s });
        QCOMPARE(auth->authToken(), token);
        QCOMPARE(auth->userEmail(), Email);
        QCOMPARE(iniText(), before);
    }

    void tokenExpiryFromTheExpClaim_data()
    {
        QTest::addColumn<QString>("token");
        // The expected expiry in seconds; 0 stands for a token whose expiry cannot be read, which
        // is not an error and does not stop the sign-in.
        QTest::addColumn<qint64>("expiresAt");

        QTest::addRow("number") << tokenWithPayload(R"({"exp":1900000000})") << qint64(1900000000);
        // The fraction is cut off, not rounded: 1900000000.9 gives 1900000000, where rounding
        // would give 1900000001.
        QTest::addRow("number with fraction")
                << tokenWithPayload(R"({"exp":1900000000.9})") << qint64(1900000000);
        QTest::addRow("decimal string")
                << tokenWithPayload(R"({"exp":"1900000001"})") << qint64(1900000001);
        // 19 bytes of payload: its base64url form needs two "=" of padding.
        QTest::addRow("payload without padding")
                << tokenWithPayload(R"({"exp": 1900000002})") << qint64(1900000002);
        // The same payload as in the row above, this time with the "=" characters left on. Both
        // spellings have to decode to the same expiry.
        QTest::addRow("payload with padding")
                << tokenWithPayload(R"({"exp": 1900000002})", true) << qint64(1900000002);
        QTest::addRow("non-numeric string") << tokenWithPayload(R"({"exp":"soon"})") << qint64(0);
        QTest::addRow("no claim") << tokenWithPayload(R"({"sub":"42"})") << qint64(0);
        QTest::addRow("claim of another type") << tokenWithPayload(R"({"exp":true})") << qint64(0);
        // 1e300 does not fit into a 64-bit integer, and C++ leaves such a conversion from double
        // undefined. The value has to be range-checked first and then counts as unknown.
        QTest::addRow("number out of range") << tokenWithPayload(R"({"exp":1e300})") << qint64(0);
        QTest::addRow("payload not an object") << tokenWithPayload("[1900000000]") << qint64(0);
        QTest::addRow("payload not json") << tokenWithPayload("exp=1900000000") << qint64(0);
        // Without a dot there is no payload part to decode. Such an opaque token is still accepted
        // and used; only its expiry stays 0.
        QTest::addRow("no dot") << u"opaque-session-token"_s << qint64(0);
        // Here the dots are present but nothing stands between them, so the payload part exists
        // and is empty.
        QTest::addRow("empty payload") << u"header..signature"_s << qint64(0);
    }

    void tokenExpiryFromTheExpClaim()
    {
        QFETCH(QString, token);
        QFETCH(qint64, expiresAt);

        signIn(token);
        QCOMPARE(stored(u"tokenExpiresAt"_s).toLongLong(), expiresAt);

        // A token whose expiry is unknown or in the future is taken at the next start as is.
        SignalLog log(auth);
        // Reads the saved sign-in back as a new start of the client would. The rows around
        // 1900000000 count as unexpired only while that second still lies ahead of the clock.
        auth->initializeSession();
        QCOMPARE(log.entries().last(), u"sessionRestored"_s);
        QCOMPARE(auth->authToken(), token);
        QCOMPARE(loginRequests(), 0);
    }

    // ---- Saved credentials ---------------------------------------------------------------

    void credentialsRoundTripInProtectedForm()
    {
        const QString token = signIn();
        const QByteArray ini = iniText();
        // The two checks below look for text that must be missing, and an empty file would satisfy
        // them without proving anything.
        QVERIFY(!ini.isEmpty());
        QVERIFY2(!ini.contains(token.toUtf8()), ini.constData());
        QVERIFY2(!ini.contains(Password.toUtf8()), ini.constData());
        // The e-mail is kept readable by design of the format, in contrast to the token and
        // password. Finding it also shows that the right file is being searched.
        QVERIFY(ini.contains(Email.toUtf8()));
        QVERIFY(!stored(u"token"_s).toString().isEmpty());
        QVERIFY(!stored(u"password"_s).toString().isEmpty());

        // The next start reads both back: the token without a request, the password for the
        // next re-login.
        auth->initializeSession();
        QCOMPARE(auth->authToken(), token);
        QCOMPARE(loginRequests(), 0);
        backend->on("POST", LoginPath, loginReply(secret(validToken())));
        // The password has no getter to compare with, so a re-login is provoked and the password
        // is read from the request it sends.
        QVERIFY(auth->recoverFromAuthFailure(token));
        QCOMPARE(backend->lastRequest().json().value(u"password"_s).toString(), Password);
    }

    // A sign-in goes to the settings file in one save, whole: a client stopped at any moment
    // leaves the earlier sign-in or this one, never a token without its e-mail. Counted by the
    // settings file taking a new file's place (each save renames one over it).
    void signInIsSavedInOneStep()
    {
        const QString file = CredentialStore::fileName();
        // Non-blocking, so that the read loop below ends with an error result once the queued
        // events are used up; a blocking descriptor would hang there after the last event.
        const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watcher >= 0);
        // A failing QVERIFY returns from the function at once. The guard closes the descriptor on
        // that path too.
        const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
        // Renames from a temporary name each: events the system does not merge, as it merges two
        // alike in a row.
        QVERIFY(::inotify_add_watch(watcher, QFile::encodeName(QFileInfo(file).absolutePath()),
                                    IN_MOVED_FROM | IN_MOVED_TO)
                >= 0);
        const QString token = validToken();
        // Token, e-mail, password and expiry are handed over together in one call, which is what
        // makes a single write possible.
        QVERIFY(CredentialStore::save({ secret(token), Email, secret(Password), now() + 3600 }));

        int saves = 0;
        // The bytes are read through an inotify_event pointer further down, so the buffer needs
        // that type's alignment, which a plain char array does not guarantee.
        alignas(inotify_event) char buffer[64 * 1024];
        // One read can return several events packed behind each other, hence the inner loop over
        // the buffer. The outer loop reads on until nothing is left.
        for (ssize_t length; (length = ::read(watcher, buffer, sizeof buffer)) > 0;) {
            for (const char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // Only the arrival under the settings file's own name counts as a save. The same
                // rename also reports an IN_MOVED_FROM under the temporary name, and an event with
                // a length of 0 carries no name to compare.
                if ((event->mask & IN_MOVED_TO) && event->len > 0
                    && QFile::decodeName(event->name) == QFileInfo(file).fileName())
                    ++saves;
                // Events have no fixed size: the name follows the header and len includes its
                // padding. With a header of 16 bytes and a len of 32 the next event starts 48
                // bytes further on; stepping by the header alone would read name bytes as an
                // event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        // Exactly one: 0 would mean that the file was not replaced by a rename, 2 that the sign-in
        // was spread over two saves with a half-written state between them.
        QCOMPARE(saves, 1);
        const SavedCredentials saved = CredentialStore::load();
        QCOMPARE(saved.token, token);
        QCOMPARE(saved.email, Email);
        QCOMPARE(saved.password, Password);
    }

    // A saved sign-in whose e-mail is missing (an older client stopped between its saves) is a
    // sign-in: the session is restored with the token, the account's information names the
    // e-mail, and the sign-in is saved whole again.
    void signInWithoutItsEmailIsASignIn()
    {
        const QString token = signIn();
        {
            // The inner scope ends the life of this settings object before the test reads the file
            // and starts the session.
            auto settings = openAppSettings();
            settings->remove(u"Auth/email"_s);
            QVERIFY(saveAppSettings(*settings));
        }
        // Makes sure the precondition holds. If the e-mail were still there, the rest would pass
        // without testing the recovery.
        QVERIFY(!iniText().contains("email="));
        // The e-mail is offered only inside "auth_methods", as the identifier of a verified entry
        // of type "email". That is the one place in this reply from which the client can learn it.
        backend->on("GET", InfoPath,
                    FakeBackend::success(QJsonObject{
                            { u"balance"_s, 0 },
                            { u"auth_methods"_s,
                              QJsonArray{ QJsonObject{ { u"auth_type"_s, u"email"_s },
                                                       { u"auth_identifier"_s, Email },
                                                       { u"verified"_s, true } } } } }));
        SignalLog log(auth);

        auth->initializeSession();
        QVERIFY(auth->isLoggedIn());
        QCOMPARE(auth->authToken(), token);
        QVERIFY(!log.entries().contains(u"sessionExpired"_s));
        // The session counts as restored as soon as initializeSession() returns, while the e-mail
        // arrives with the user-information reply later. Hence the retrying comparison here and
        // the plain ones above.
        QTRY_COMPARE(auth->userEmail(), Email);
        QCOMPARE(CredentialStore::load().email, Email);
        QCOMPARE(CredentialStore::load().token, token);
        QCOMPARE(loginRequests(), 0);
    }

    // The file that holds the credentials and subscription keys is its owner's alone, also when
    // an earlier version left it readable for everyone. The folder is owner-only where the client
    // makes it; one that is there keeps the mode its user gave it (also one without write access
    // for its owner).
    void settingsFileIsPrivate_data()
    {
        QTest::addColumn<bool>("leftOpen");
        // Written in octal as for chmod. In the 0 case the test creates no folder, and the client
        // is then expected to make it with mode 0700.
        QTest::addColumn<uint>("folderMode"); // 0: made by the client
        QTest::addRow("new file and folder") << false << 0u;
        QTest::addRow("file and folder left open") << true << 0755u;
        QTest::addRow("new file in the user's 0500 folder") << false << 0500u;
    }

    void settingsFileIsPrivate()
    {
        QFETCH(bool, leftOpen);
        QFETCH(uint, folderMode);
        const QString file = openAppSettings()->fileName();
        const QString folder = QFileInfo(file).absolutePath();
        // Starts from no folder at all, so that the first row really sees the client create both
        // the folder and the file.
        QVERIFY(QDir(folder).removeRecursively());
        if (folderMode != 0) {
            QVERIFY(QDir().mkpath(folder));
            // A writable mode first, because the file of the "left open" row still has to be
            // created inside. The mode the row asks for is set further down, after that.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }
        if (leftOpen) {
            QFile open(file);
            QVERIFY(open.open(QIODevice::WriteOnly,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            open.close();
            // The permissions given to open() are reduced by the process's umask. Setting them
            // again makes the file readable for group and others whatever the umask is, so the row
            // has something to tighten.
            QVERIFY(QFile::setPermissions(file,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
        }
        if (folderMode != 0)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        // The next tests find the folder open again, whatever this one finds.
        const auto reopen
                = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0700); });
        // Only root may write into a folder without its owner's write right.
        const bool writable
                = folderMode == 0 || ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
        // Counts the reports that the credentials could not be written. The sign-in itself goes
        // ahead in that case; only the saving is reported as failed.
        QSignalSpy notSaved(auth, &AuthHandler::credentialsNotSaved);

        signIn();

        // Returns just the nine permission bits. When stat() fails it returns 0, which equals none
        // of the expected modes, so a missing path fails the comparison instead of passing by
        // accident.
        const auto mode = [](const QString &path) {
            struct stat info{};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777
                                                                           : 0u;
        };
        // A folder that was already there must come out with exactly the mode it had, also 0755:
        // tightening it is not the client's business, unlike for the file inside.
        QCOMPARE(mode(folder), folderMode != 0 ? folderMode : 0700u);
        QCOMPARE(notSaved.size(), writable ? 0 : 1);
        // With an unwritable folder the file must be absent and the folder's mode untouched. There
        // is no file whose mode could be checked, so the row ends here.
        if (!writable) {
            QVERIFY(!QFileInfo::exists(file));
            return;
        }
        QCOMPARE(mode(file), 0600u);
        QVERIFY(iniText().contains("Auth"));
    }

    // Covers values saved in plain text: the first start has to accept them, protect them in place
    // and sign the user in without asking for the password again.
    void legacyPlainCredentialsAreMigrated()
    {
        const QString token = secret(validToken());
        // store() puts the value into the file as it is, where storeSession() goes through
        // SecureStore. That difference is what makes these the plain values of an older settings
        // file.
        store(u"token"_s, token);
        store(u"email"_s, Email);
        store(u"password"_s, secret(Password));

        auth->initializeSession();

        QVERIFY(auth->isLoggedIn());
        QCOMPARE(auth->authToken(), token);
        const QByteArray ini = iniText();
        QVERIFY2(!ini.contains(token.toUtf8()), ini.constData());
        QVERIFY2(!ini.contains(Password.toUtf8()), ini.constData());
        // The raw value under the same key must now differ from the token, which shows it was
        // rewritten in protected form and not simply removed.
        QVERIFY(stored(u"token"_s).toString() != token);

        // The next start reads the rewritten values: the same session and password.
        auth->initializeSession();
        QCOMPARE(auth->authToken(), token);
        backend->on("POST", LoginPath, loginReply(secret(validToken())));
        QVERIFY(auth->recoverFromAuthFailure(token));
        QCOMPARE(backend->lastRequest().json().value(u"password"_s).toString(), Password);
    }

    void foreignCiphertextReadsAsEmpty()
    {
        // A value protected under another user's key, in this installation's stored form.
        SecureStore::writeSecret(u"Auth/probe"_s, u"probe"_s);
        // Saves a known text through the normal path and reads back its raw form, to learn how
        // this installation marks a protected value.
        const QString probe = stored(u"probe"_s).toString();
        // The stored text is a marker followed by base64, so cutting off the base64 length leaves
        // the marker. In the layout built below, the 5 bytes of "probe" plus a 24-byte nonce and a
        // 16-byte authentication tag are 45 bytes, or 60 characters. Only the length is used, so
        // it does not matter that a second protect() call may give other bytes.
        const QString marker
                = probe.left(probe.size() - SecureStore::protect("probe").toBase64().size());
        const auto foreign = [&](const QByteArray &plain) {
            unsigned char key[crypto_secretbox_KEYBYTES];
            // A fresh random key that is thrown away afterwards. The value has the right form, but
            // its authentication tag cannot match under the installation's own key, so opening it
            // has to fail.
            crypto_secretbox_keygen(key);
            // Leaving the bytes uninitialised is fine because all of them are written below: the
            // nonce by randombytes_buf(), and the tag with the ciphertext, together MACBYTES plus
            // the length of the text, by crypto_secretbox_easy().
            QByteArray data(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                            Qt::Uninitialized);
            auto *bytes = reinterpret_cast<unsigned char *>(data.data());
            randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
            // The nonce stays in front of the ciphertext, since whoever opens the value needs it.
            // The output therefore begins behind it while the same bytes are passed as the nonce
            // argument.
            crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                                  reinterpret_cast<const unsigned char *>(plain.constData()),
                                  plain.size(), bytes, key);
            return marker + QString::fromLatin1(data.toBase64());
        };
        const QString foreignToken = foreign(validToken().toUtf8());
        const QString foreignPassword = foreign(Password.toUtf8());
        store(u"token"_s, foreignToken);
        store(u"password"_s, foreignPassword);
        store(u"email"_s, Email);
        SignalLog log(auth);

        auth->initializeSession();

        QVERIFY(!auth->isLoggedIn());
        // An unreadable token is treated like a missing one: no session was ever taken up, so
        // there is no change of login state or e-mail to announce before sessionExpired.
        QCOMPARE(log.entries(),
                 (QStringList{ u"isInitializingChanged(1)"_s, u"isInitializingChanged(0)"_s,
                               u"sessionExpired"_s }));
        // The saved password cannot be read either, so there is nothing to sign in with and no
        // request may go out.
        QCOMPARE(loginRequests(), 0);
        // The unreadable values stay in the file byte for byte. They are not replaced or erased,
        // in contrast to a session that the backend has refused.
        QCOMPARE(stored(u"token"_s).toString(), foreignToken);
        QCOMPARE(stored(u"password"_s).toString(), foreignPassword);
    }

    void legacyCopiesUnderOtherOrganisationsAreCleared()
    {
        // The first entry equals the organisation domain set in initTestCase(). Both places have
        // to be cleaned by the sign-in below.
        const QStringList organisations{ u"legacy.example"_s, u"com.dravelmont.app"_s };
        for (const QString &organisation : organisations) {
            QSettings legacy(QSettings::IniFormat, QSettings::UserScope, organisation,
                             u"dravelmont"_s);
            legacy.setValue(u"Auth/token"_s, secret(u"legacy-token"_s));
            legacy.setValue(u"Auth/email"_s, Email);
            // A key outside the Auth group, to show that the clean-up removes the old credentials
            // and leaves every other setting in these files alone.
            legacy.setValue(u"Other/kept"_s, 7);
            legacy.sync();
        }

        signIn();

        for (const QString &organisation : organisations) {
            // Opened anew after the sign-in, so the check sees what the clean-up left behind.
            QSettings legacy(QSettings::IniFormat, QSettings::UserScope, organisation,
                             u"dravelmont"_s);
            legacy.beginGroup(u"Auth"_s);
            QCOMPARE(legacy.childKeys(), QStringList());
            legacy.endGroup();
            QCOMPARE(legacy.value(u"Other/kept"_s).toInt(), 7);
        }
        QVERIFY(auth->isLoggedIn());
    }

    // ---- Session start -------------------------------------------------------------------

    void initializeSession_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QVariant>("expiresAt");
        QTest::addColumn<bool>("withPassword");
        // Rows that must not send a login register no reply for it; a request sent all the same is
        // caught by the count of logins.
        QTest::addColumn<bool>("hasRoute");
        QTest::addColumn<FakeBackend::Reply>("loginReply");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("logins");
        QTest::addColumn<QStringList>("keys");
        // True where the re-login failed without the backend judging the password, as with a
        // dropped connection or a 502. The stored credentials then stay for a later try, and
        // tokenValidationFailed is reported once.
        QTest::addColumn<bool>("passingFailure");

        const QStringList all{ u"email"_s, u"password"_s, u"token"_s, u"tokenExpiresAt"_s };
        const QStringList none;
        const FakeBackend::Reply noReply;
        const FakeBackend::Reply renewed = loginReply(validToken());
        const FakeBackend::Reply rejected = FakeBackend::envelope(u"Incorrect password"_s);
        const qint64 inAnHour = now() + 3600;

        QTest::addRow("no token, no password")
                << QString() << QVariant() << false << false << noReply << false << 0
                << QStringList{ u"email"_s } << false;
        QTest::addRow("no token, re-login accepted")
                << QString() << QVariant() << true << true << renewed << true << 1 << all << false;
        QTest::addRow("no token, re-login rejected") << QString() << QVariant() << true << true
                                                     << rejected << false << 1 << none << false;
        QTest::addRow("no token, backend down")
                << QString() << QVariant() << true << true << FakeBackend::Reply::dropped() << false
                << 1 << QStringList{ u"email"_s, u"password"_s } << true;
        QTest::addRow("valid token") << validToken() << QVariant(inAnHour) << true << false
                                     << noReply << true << 0 << all << false;
        // A token that names no expiry, with none stored, is taken as valid. The start writes no
        // expiry either, so that key stays missing from the expected list.
        QTest::addRow("token without expiry")
                << tokenWithPayload(R"({"sub":"1"})") << QVariant() << true << false << noReply
                << true << 0 << QStringList{ u"email"_s, u"password"_s, u"token"_s } << false;
        // The claim inside this token has run out, but the stored expiry lies an hour ahead and is
        // asked first, so the token is used without a login.
        QTest::addRow("stored expiry wins over the claim")
                << expiredToken() << QVariant(inAnHour) << true << false << noReply << true << 0
                << all << false;
        // A stored 0 means "unknown" and not "expired at the epoch": the claim is consulted
        // instead, and since that one has run out the session is renewed.
        QTest::addRow("stored expiry of zero takes the claim")
                << expiredToken() << QVariant(0) << true << true << renewed << true << 1 << all
                << false;
        // The boundary case: an expiry equal to the current second already counts as expired. A
        // token is used only while its expiry is strictly greater than now.
        QTest::addRow("expiry equal to now") << validToken() << QVariant(now()) << true << true
                                             << renewed << true << 1 << all << false;
        QTest::addRow("expired, renewed") << expiredToken() << QVariant() << true << true << renewed
                                          << true << 1 << all << false;
        QTest::addRow("expired, message rejects") << expiredToken() << QVariant() << true << true
                                                  << rejected << false << 1 << none << false;
        QTest::addRow("expired, http 401")
                << expiredToken() << QVariant() << true << true << FakeBackend::Reply::text("", 401)
                << false << 1 << none << false;
        QTest::addRow("expired, http 403")
                << expiredToken() << QVariant() << true << true
                << FakeBackend::envelope(u"forbidden"_s, {}, 403) << false << 1 << none << false;
        // No expiry was stored in this and the following rows, so the three keys they expect are
        // all that storeSession() wrote: nothing is removed on a passing failure.
        QTest::addRow("expired, http 502")
                << expiredToken() << QVariant() << true << true
                << FakeBackend::Reply::text("<html>bad gateway</html>", 502) << false << 1
                << QStringList{ u"email"_s, u"password"_s, u"token"_s } << true;
        QTest::addRow("expired, connection dropped")
                << expiredToken() << QVariant() << true << true << FakeBackend::Reply::dropped()
                << false << 1 << QStringList{ u"email"_s, u"password"_s, u"token"_s } << true;
        QTest::addRow("expired, body not json")
                << expiredToken() << QVariant() << true << true
                << FakeBackend::Reply::text("<html>portal</html>") << false << 1
                << QStringList{ u"email"_s, u"password"_s, u"token"_s } << true;
        // The backend accepted the login but sent no token. That says nothing against the
        // password, so it is handled as a passing failure and the credentials stay.
        QTest::addRow("expired, success without token")
                << expiredToken() << QVariant() << true << true << FakeBackend::success() << false
                << 1 << QStringList{ u"email"_s, u"password"_s, u"token"_s } << true;
        // With no password there is no way to renew, so the expired sign-in is removed completely,
        // including the e-mail. The first row differs: without a token there is no session to end,
        // and its e-mail stays.
        QTest::addRow("expired, no saved password")
                << expiredToken() << QVariant() << false << false << noReply << false << 0 << none
                << false;
    }

    void initializeSession()
    {
        QFETCH(QString, token);
        QFETCH(QVariant, expiresAt);
        QFETCH(bool, withPassword);
        QFETCH(bool, hasRoute);
        // Inside this function the fetched variable hides the helper function of the same name,
        // which is why the renewed token is later taken out of the reply's body.
        QFETCH(FakeBackend::Reply, loginReply);
        QFETCH(bool, signedIn);
        QFETCH(int, logins);
        QFETCH(QStringList, keys);
        QFETCH(bool, passingFailure);

        storeSession(token, expiresAt, withPassword);
        // The raw protected form, not the token. Comparing it afterwards shows that a passing
        // failure did not even rewrite the value.
        const QString storedToken = stored(u"token"_s).toString();
        if (hasRoute)
            backend->on("POST", LoginPath, loginReply);
        SignalLog log(auth);

        auth->initializeSession();

        // Qt sends a request again once when the connection closes before any reply.
        if (logins && loginReply.drop)
            QVERIFY(loginRequests() >= logins);
        else
            QCOMPARE(loginRequests(), logins);
        if (logins) {
            QCOMPARE(backend->lastRequest().json().value(u"password"_s).toString(), Password);
            QCOMPARE(backend->lastRequest().header("Login-Type"), QByteArray("email"));
        }
        QCOMPARE(auth->isLoggedIn(), signedIn);
        QVERIFY(!auth->isInitializing());
        QCOMPARE(storedKeys(), keys);

        // Both signals come before any news of the session itself, so a listener to
        // sessionRestored or sessionExpired finds the initialisation already finished.
        QStringList expected{ u"isInitializingChanged(1)"_s, u"isInitializingChanged(0)"_s };
        if (signedIn) {
            expected << u"isLoggedInChanged"_s << u"userEmailChanged"_s << u"sessionRestored"_s;
            QCOMPARE(auth->userEmail(), Email);
            if (logins) {
                // The row holds only the finished reply, so the token is read from its "data"
                // object. It is then compared both in memory and in the settings file, which must
                // agree after a renewal.
                const QString renewed = QJsonDocument::fromJson(loginReply.body)
                                                .object()
                                                .value(u"data"_s)
                                                .toObject()
                                                .value(u"token"_s)
                                                .toString();
                secret(renewed);
                QCOMPARE(auth->authToken(), renewed);
                QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), renewed);
            } else {
                QCOMPARE(auth->authToken(), token);
            }
        } else if (!token.isEmpty()) {
            // With a stored token there was a session to give up, so every property of it is
            // announced as changed before sessionExpired. Without one, only sessionExpired is
            // sent.
            expected << u"isLoggedInChanged"_s << u"userEmailChanged"_s << u"userBalanceChanged"_s
                     << u"userGiftAmountChanged"_s << u"userReferCodeChanged"_s
                     << u"sessionExpired"_s;
            QCOMPARE(auth->userEmail(), QString());
            // A passing failure leaves the stored session for the next start.
            if (passingFailure)
                QCOMPARE(stored(u"token"_s).toString(), storedToken);
        } else {
            expected << u"sessionExpired"_s;
        }
        // The failure report is taken out of the ordered list and counted by itself, so the
        // expected order above is the same for refused and passing failures.
        QCOMPARE(log.without({ u"tokenValidationFailed"_s }), expected);
        QCOMPARE(log.entries().filter(u"tokenValidationFailed"_s).size(), passingFailure ? 1 : 0);
    }

    // ---- Re-login for other handlers -----------------------------------------------------

    void recoverRenewsOnceForTheCurrentToken()
    {
        const QString first = signIn();
        const QString second = secret(validToken());
        backend->on("POST", LoginPath, loginReply(second));
        SignalLog log(auth);

        // Two handlers fail with the same token: the first renews, the second retries at once.
        QVERIFY(auth->recoverFromAuthFailure(first));
        // The token passed in is no longer the current one, which tells the handler that someone
        // has renewed it already. It answers true at once, and the caller repeats its request with
        // the new token.
        QVERIFY(auth->recoverFromAuthFailure(first));

        QCOMPARE(loginRequests(), 1);
        QCOMPARE(backend->lastRequest().json(),
                 (QJsonObject{ { u"email"_s, Email },
                               { u"identifier"_s, Email },
                               { u"password"_s, Password } }));
        QCOMPARE(backend->lastRequest().header("Login-Type"), QByteArray("email"));
        QCOMPARE(auth->authToken(), second);
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), second);
        // A renewal is silent: the user stays signed in under the same e-mail, so nothing in the
        // interface has reason to react.
        QCOMPARE(log.entries(), QStringList());

        // Without a token the current session renews as well.
        backend->on("POST", LoginPath, loginReply(secret(validToken())));
        QVERIFY(auth->recoverFromAuthFailure());
        QCOMPARE(loginRequests(), 2);
    }

    // A re-login the backend refuses ends the session as a refused user-information renewal
    // does; a passing failure keeps it. Either way the token that failed renews once.
    void recoverRefusedEndsTheSession_data()
    {
        QTest::addColumn<FakeBackend::Reply>("reply");
        // True where the answer is a verdict on the credentials: a refusing message, 401 or 403. A
        // 500, a dropped connection or a body that is not JSON says nothing about them.
        QTest::addColumn<bool>("ends");
        QTest::addRow("rejected") << FakeBackend::envelope(u"Incorrect password"_s) << true;
        QTest::addRow("http 401") << FakeBackend::Reply::text("", 401) << true;
        QTest::addRow("http 403 with message")
                << FakeBackend::envelope(u"password changed"_s, {}, 403) << true;
        QTest::addRow("http 500") << FakeBackend::Reply::text("oops", 500) << false;
        QTest::addRow("connection dropped") << FakeBackend::Reply::dropped() << false;
        QTest::addRow("body not json") << FakeBackend::Reply::text("<html/>") << false;
    }

    void recoverRefusedEndsTheSession()
    {
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(bool, ends);
        const QString token = signIn();
        // Compared as a whole after a passing failure: the settings file must not be touched at
        // all in that case.
        const QByteArray before = iniText();
        backend->on("POST", LoginPath, reply);
        SignalLog log(auth);

        QVERIFY(!auth->recoverFromAuthFailure(token));

        // The request layer may resend a request whose connection dropped before any answer.
        const int logins = loginRequests();
        QVERIFY(logins >= 1);
        if (ends) {
            QCOMPARE(logins, 1);
            QCOMPARE(log.entries(),
                     (QStringList{ u"isLoggedInChanged"_s, u"userEmailChanged"_s,
                                   u"userBalanceChanged"_s, u"userGiftAmountChanged"_s,
                                   u"userReferCodeChanged"_s, u"sessionExpired"_s }));
            QVERIFY(!auth->isLoggedIn());
            // The credentials are erased together with the session. That is also what stops a
            // further attempt, since there is no password left to send.
            QCOMPARE(storedKeys(), QStringList());
            // Other calls that failed with the same token send nothing more.
            QVERIFY(!auth->recoverFromAuthFailure(token));
            QVERIFY(!auth->recoverFromAuthFailure(token));
            QCOMPARE(loginRequests(), 1);
        } else {
            QCOMPARE(auth->authToken(), token);
            QCOMPARE(iniText(), before);
            QCOMPARE(log.without({ u"tokenValidationFailed"_s }), QStringList());
        }
    }

    // Calls that notice the expired token while its re-login still waits send no second one:
    // they wait for its outcome.
    void oneReloginWhileOneRuns()
    {
        const QString token = signIn();
        FakeBackend::Reply refused = FakeBackend::envelope(u"password changed"_s, {}, 401);
        // held() makes the backend receive the request but keep back the answer until
        // releaseHeld(), which opens the time window the nested calls need.
        backend->on("POST", LoginPath, refused.held());
        QSignalSpy expired(auth, &AuthHandler::sessionExpired);
        QList<bool> meanwhile;
        QTimer probe;
        // This slot runs while the outer call at the end is still waiting, because that call lets
        // the event loop go on. The two calls inside are thus made in the middle of the first
        // re-login.
        connect(&probe, &QTimer::timeout, this, [&] {
            // Until the login has reached the backend there is no running re-login to join, so the
            // timer tries again at its next tick.
            if (backend->heldCount() != 1)
                return;
            // Stopped before the calls, not after: they wait in the event loop too, and a probe
            // still ticking would enter this slot again. Its being inactive is also the sign the
            // releaser waits for.
            probe.stop();
            meanwhile << auth->recoverFromAuthFailure(token) << auth->recoverFromAuthFailure(token);
        });
        // The login is answered while the calls wait for it.
        QTimer releaser;
        // Releasing must happen from a second timer, since the probe's slot is itself blocked in
        // the calls until the login is answered.
        connect(&releaser, &QTimer::timeout, this, [&] {
            if (!probe.isActive())
                backend->releaseHeld();
        });
        probe.start(5);
        releaser.start(20);

        QVERIFY(!auth->recoverFromAuthFailure(token));

        // Both waiting calls get the outcome of the one refused login, and together with the outer
        // call they cause a single request and a single sessionExpired.
        QCOMPARE(meanwhile, (QList<bool>{ false, false }));
        QCOMPARE(loginRequests(), 1);
        QCOMPARE(expired.size(), 1);
        QVERIFY(!auth->isLoggedIn());
    }

    void recoverWhileSignedOutSendsNothing_data()
    {
        QTest::addColumn<bool>("withOldToken");
        QTest::addRow("no token given") << false;
        QTest::addRow("token of the ended session") << true;
    }

    void recoverWhileSignedOutSendsNothing()
    {
        QFETCH(bool, withOldToken);
        const QString token = signIn();
        auth->logout();
        // This login would succeed if it were sent. The test can therefore only pass when the
        // signed-out handler holds back, not because a login happened to fail.
        backend->on("POST", LoginPath, loginReply(secret(validToken())));

        QVERIFY(!auth->recoverFromAuthFailure(withOldToken ? token : QString()));

        QCOMPARE(loginRequests(), 0);
        QVERIFY(!auth->isLoggedIn());
    }

    void validateToken_data()
    {
        QTest::addColumn<FakeBackend::Reply>("infoReply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("logins");

        QTest::addRow("accepted") << userInfoReply(1500, 0, u"R1"_s) << true << 0;
        QTest::addRow("http 401 renews") << FakeBackend::Reply::text("", 401) << true << 1;
        // An answer with a refusing message is handled like a 401, even though the failure is in
        // the body and not in the HTTP status.
        QTest::addRow("message renews") << FakeBackend::envelope(u"token expired"_s) << true << 1;
        QTest::addRow("http 502") << FakeBackend::Reply::text("down", 502) << false << 0;
    }

    void validateToken()
    {
        QFETCH(FakeBackend::Reply, infoReply);
        QFETCH(bool, valid);
        QFETCH(int, logins);

        // Signed out there is no token to check: the answer is false and comes without any
        // request.
        QVERIFY(!auth->validateToken());
        QCOMPARE(backend->requests().size(), 0);

        const QString token = signIn();
        backend->on("GET", InfoPath, infoReply);
        backend->on("POST", LoginPath, loginReply(secret(validToken())));

        QCOMPARE(auth->validateToken(), valid);
        // One request also in the rows that renew: a successful re-login is accepted as proof, and
        // the new token is not checked a second time.
        QCOMPARE(infoRequests(), 1);
        QCOMPARE(backend->requests("GET", InfoPath).first().header("Authorization"),
                 token.toUtf8());
        QCOMPARE(loginRequests(), logins);
        // The backend counts in hundredths, so 1500 reads as 15.0. Where a login was needed the
        // refused reply carried no balance, and there is nothing to compare.
        if (valid && !logins)
            QCOMPARE(auth->userBalance(), 15.0);
    }

    // ---- Sign-out ------------------------------------------------------------------------

    void logoutClearsTheSessionButNotTheResetFlow()
    {
        signIn();
        backend->on("GET", InfoPath, userInfoReply(250, 100, u"INV"_s));
        QSignalSpy balance(auth, &AuthHandler::userBalanceChanged);
        auth->refreshUserInfo();
        // Waits until balance, gift amount and code hold real values. Signals are sent for changes
        // only, so without this the logout would have nothing to reset or announce.
        QVERIFY(balance.wait());
        backend->on("POST", u"/v1/common/send_code"_s,
                    FakeBackend::success(QJsonObject{ { u"status"_s, true } }));
        // Brings both code flows, registration and password reset, into the state CodeSent. The
        // logout below must reset the first and leave the second alone.
        auth->sendVerificationCode(Email);
        auth->sendPasswordResetCode(Email);
        QCOMPARE(auth->registrationState(), AuthHandler::RegistrationState::CodeSent);
        backend->clearRequests();
        SignalLog log(auth);

        auth->logout();

        QCOMPARE(log.entries(),
                 (QStringList{ u"isLoggedInChanged"_s, u"userEmailChanged"_s,
                               u"userBalanceChanged"_s, u"userGiftAmountChanged"_s,
                               u"userReferCodeChanged"_s, u"registrationStateChanged(0)"_s }));
        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(auth->authToken(), QString());
        QCOMPARE(auth->userEmail(), QString());
        QCOMPARE(auth->userBalance(), 0.0);
        QCOMPARE(auth->userGiftAmount(), 0.0);
        QCOMPARE(auth->userReferCode(), QString());
        QCOMPARE(auth->passwordResetState(), AuthHandler::PasswordResetState::CodeSent);
        QCOMPARE(storedKeys(), QStringList());
        // Signing out is local: the backend is not told, so it works without a connection as well.
        QCOMPARE(backend->requests().size(), 0);
        // The saved password is gone: nothing can sign in again on its own.
        QVERIFY(!auth->recoverFromAuthFailure());
        QCOMPARE(backend->requests().size(), 0);
    }

    void logoutDuringReloginDropsTheRenewal()
    {
        signIn();
        backend->on("GET", InfoPath, FakeBackend::Reply::text("", 401));
        backend->on("POST", LoginPath, FakeBackend::Reply(loginReply(secret(validToken()))).held());
        QObject scope; // ends the connection with this test
        // The logout has to fall between the arrival of the re-login and its answer. The
        // connection reacts to the login request alone and ignores the user-information request
        // that leads to it.
        connect(backend, &FakeBackend::requestReceived, &scope,
                [this, &scope](const FakeBackend::Request &request) {
                    if (request.path != LoginPath)
                        return;
                    // Put off to the next turn of the event loop, so that the backend can finish
                    // handling the request and hold its reply before the slot waits for exactly
                    // that.
                    QTimer::singleShot(0, &scope, [this] {
                        QVERIFY(backend->waitForHeld(1));
                        // The order is the point of the test: the user signs out first, and only
                        // then does the successful answer with a new token come in.
                        auth->logout();
                        backend->releaseHeld();
                    });
                });
        QSignalSpy finished(manager(), &QNetworkAccessManager::finished);
        SignalLog log(auth);

        auth->refreshUserInfo();
        // The two replies are the refused user information and the late login. Only when both are
        // complete can the test tell that the renewal was dropped.
        QTRY_COMPARE(finished.size(), 2);

        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(storedKeys(), QStringList());
        QVERIFY(!log.entries().contains(u"sessionExpired"_s));
        // The single change comes from the logout. A second one would mean that the late answer
        // had signed the user in again, or had ended the session twice.
        QCOMPARE(log.entries().count(u"isLoggedInChanged"_s), 1);
    }

    // ---- User information ----------------------------------------------------------------

    void refreshWhileSignedOutDoesNothing()
    {
        SignalLog log(auth);
        auth->refreshUserInfo();
        QCOMPARE(backend->requests().size(), 0);
        QCOMPARE(log.entries(), QStringList());
    }

    void userInfoIsApplied()
    {
        const QString token = signIn();
        backend->on("GET", InfoPath, userInfoReply(250, 1234, u"INVITE42"_s));
        QSignalSpy finished(manager(), &QNetworkAccessManager::finished);
        SignalLog log(auth);

        auth->refreshUserInfo();
        QVERIFY(finished.wait());

        QCOMPARE(backend->lastRequest().header("Authorization"), token.toUtf8());
        // Amounts arrive in hundredths: 250 becomes 2.5 and 1234 becomes 12.34.
        QCOMPARE(auth->userBalance(), 2.5);
        QCOMPARE(auth->userGiftAmount(), 12.34);
        QCOMPARE(auth->userReferCode(), u"INVITE42"_s);
        QCOMPARE(log.entries(),
                 (QStringList{ u"userBalanceChanged"_s, u"userGiftAmountChanged"_s,
                               u"userReferCodeChanged"_s }));

        // The same values again change nothing; missing values read as 0 or empty.
        log.clear();
        auth->refreshUserInfo();
        QVERIFY(finished.wait());
        QCOMPARE(log.entries(), QStringList());
        // The balance is the same as before and stays silent, while the gift amount and code are
        // missing from the data and fall back to 0 and empty, each with its signal.
        backend->on("GET", InfoPath, FakeBackend::success(QJsonObject{ { u"balance"_s, 250 } }));
        auth->refreshUserInfo();
        QVERIFY(finished.wait());
        QCOMPARE(log.entries(),
                 (QStringList{ u"userGiftAmountChanged"_s, u"userReferCodeChanged"_s }));
        QCOMPARE(auth->userReferCode(), QString());
        QCOMPARE(auth->userGiftAmount(), 0.0);

        // A success without "data" changes nothing.
        log.clear();
        // This differs from data with missing fields: without any data object the reply says
        // nothing about the account, so the old values are kept instead of being reset.
        backend->on("GET", InfoPath,
                    FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } }));
        auth->refreshUserInfo();
        QVERIFY(finished.wait());
        QCOMPARE(log.entries(), QStringList());
        QCOMPARE(auth->userBalance(), 2.5);
    }

    // Asks while a request is in flight come after it: its answer, older than what they ask for,
    // is dropped, and one more request goes however often they asked.
    void asksDuringAFlightAskOnceMore()
    {
        signIn();
        // Holds an answer of 700, which no check below may ever see applied.
        backend->on("GET", InfoPath, FakeBackend::Reply(userInfoReply(700, 0, u"A"_s)).held());
        QSignalSpy finished(manager(), &QNetworkAccessManager::finished);

        auth->refreshUserInfo();
        QVERIFY(backend->waitForHeld(1));
        for (int i = 0; i < 4; ++i)
            auth->refreshUserInfo();
        // Gives a wrongly sent second request 300 ms to arrive. The four asks above must be
        // remembered only, not sent beside the one in flight.
        QVERIFY(!backend->waitForHeld(2, 300));
        // Replaced before the release, so the follow-up request gets 800 while the held reply
        // still carries 700. The balance then shows which answer was applied.
        backend->on("GET", InfoPath, userInfoReply(800, 0, u"A"_s));
        SignalLog log(auth);
        backend->releaseHeld();
        QTRY_COMPARE(infoRequests(), 2);
        QTRY_COMPARE(auth->userBalance(), 8.0);
        // One balance signal for the step from 0 to 8.0. Had the held answer been applied first,
        // there would be another one for 7.0.
        QCOMPARE(log.entries(),
                 (QStringList{ u"userBalanceChanged"_s, u"userReferCodeChanged"_s }));

        // Once answered, the next refresh asks again, once.
        backend->on("GET", InfoPath, userInfoReply(900, 0, u"A"_s));
        auth->refreshUserInfo();
        QVERIFY(finished.wait());
        QCOMPARE(auth->userBalance(), 9.0);
        QCOMPARE(infoRequests(), 3);
    }

    void replyAfterLogoutIsDropped()
    {
        signIn();
        backend->on("GET", InfoPath, FakeBackend::Reply(userInfoReply(900, 100, u"X"_s)).held());
        QSignalSpy finished(manager(), &QNetworkAccessManager::finished);
        auth->refreshUserInfo();
        QVERIFY(backend->waitForHeld(1));
        // The reply belongs to a session that no longer exists when it arrives. Applying it would
        // show the former user's balance and code on a signed-out client.
        auth->logout();
        SignalLog log(auth);

        backend->releaseHeld();
        QVERIFY(finished.wait());

        QCOMPARE(log.entries(), QStringList());
        QCOMPARE(auth->userBalance(), 0.0);
        QCOMPARE(auth->userReferCode(), QString());
    }

    void replyForARenewedTokenIsDropped()
    {
        const QString first = signIn();
        // Answers according to the token in the request: the first token's reply is held back, any
        // other token is answered at once. This lets the newer request overtake the older one.
        backend->on("GET", InfoPath, [=](const FakeBackend::Request &request) {
            if (request.header("Authorization") == first.toUtf8())
                return FakeBackend::Reply(userInfoReply(100, 0, u"OLD"_s)).held();
            return userInfoReply(500, 0, u"NEW"_s);
        });
        QSignalSpy finished(manager(), &QNetworkAccessManager::finished);
        auth->refreshUserInfo();
        QVERIFY(backend->waitForHeld(1));

        const QString second = secret(validToken());
        backend->on("POST", LoginPath, loginReply(second));
        QVERIFY(auth->recoverFromAuthFailure(first));
        finished.clear();
        auth->refreshUserInfo();
        QVERIFY(finished.wait());
        QCOMPARE(auth->userBalance(), 5.0);
        QCOMPARE(auth->userReferCode(), u"NEW"_s);

        // Now the older answer arrives last. Applied, it would turn the balance from 5.0 back to
        // 1.0 and the code to "OLD".
        backend->releaseHeld();
        QVERIFY(finished.wait());
        QCOMPARE(auth->userBalance(), 5.0);
        QCOMPARE(auth->userReferCode(), u"NEW"_s);
        QCOMPARE(infoRequests(), 2);
    }

    void authFailureRenewsAtMostOnce_data()
    {
        QTest::addColumn<FakeBackend::Reply>("failure");
        QTest::addColumn<bool>("secondSucceeds");

        const FakeBackend::Reply forbidden = FakeBackend::Reply::text("", 403);
        const FakeBackend::Reply expired = FakeBackend::envelope(u"token expired"_s);
        QTest::addRow("http 403, then accepted") << forbidden << true;
        QTest::addRow("message, then accepted") << expired << true;
        // For user information a body that is not JSON leads to a re-login, whereas the same body
        // as the answer to a login is a passing failure and renews nothing.
        QTest::addRow("body not json, then accepted")
                << FakeBackend::Reply::text("<html/>") << true;
        QTest::addRow("http 403 twice") << forbidden << false;
        QTest::addRow("message twice") << expired << false;
    }

    void authFailureRenewsAtMostOnce()
    {
        QFETCH(FakeBackend::Reply, failure);
        QFETCH(bool, secondSucceeds);

        signIn();
        const QString second = secret(validToken());
        backend->on("POST", LoginPath, loginReply(second));
        // Judges each request by its token, so the refresh fails with the first token and,
        // depending on the row, succeeds or fails again with the renewed one.
        backend->on("GET", InfoPath, [=](const FakeBackend::Request &request) {
            if (secondSucceeds && request.header("Authorization") == second.toUtf8())
                return userInfoReply(4200, 0, u"R"_s);
            return failure;
        });
        QSignalSpy finished(manager(), &QNetworkAccessManager::finished);
        SignalLog log(auth);

        auth->refreshUserInfo();
        // The first reply, the re-login and the repeated request.
        QTRY_COMPARE(finished.size(), 3);
        // When the repeated request is refused too, the handler must stop. The wait of 300 ms
        // would catch a fourth request, the start of an endless cycle of renewals.
        QVERIFY(!backend->waitForRequests(4, 300));

        QCOMPARE(loginRequests(), 1);
        QCOMPARE(infoRequests(), 2);
        QCOMPARE(backend->requests("GET", InfoPath).at(1).header("Authorization"), second.toUtf8());
        // Also in the rows where the second try fails: the backend has just accepted the password,
        // so the session and the renewed token are kept.
        QVERIFY(auth->isLoggedIn());
        QCOMPARE(auth->authToken(), second);
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), second);
        QCOMPARE(auth->userBalance(), secondSucceeds ? 42.0 : 0.0);
        QVERIFY(!log.entries().contains(u"sessionExpired"_s));
        QVERIFY(!log.entries().contains(u"isLoggedInChanged"_s));
    }

    void authFailureWithRejectedPasswordEndsTheSession()
    {
        signIn();
        backend->on("GET", InfoPath, FakeBackend::Reply::text("", 403));
        backend->on("POST", LoginPath, FakeBackend::envelope(u"Incorrect password"_s));
        QSignalSpy expired(auth, &AuthHandler::sessionExpired);
        SignalLog log(auth);

        auth->refreshUserInfo();
        QVERIFY(expired.wait());

        QCOMPARE(log.entries(),
                 (QStringList{ u"isLoggedInChanged"_s, u"userEmailChanged"_s,
                               u"userBalanceChanged"_s, u"userGiftAmountChanged"_s,
                               u"userReferCodeChanged"_s, u"sessionExpired"_s }));
        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(storedKeys(), QStringList());
        backend->clearRequests();
        // The refusal removed the stored password, so a later request for recovery has nothing to
        // send and fails without contacting the backend.
        QVERIFY(!auth->recoverFromAuthFailure());
        QCOMPARE(backend->requests().size(), 0);
    }

    void failuresThatKeepTheSession_data()
    {
        QTest::addColumn<FakeBackend::Reply>("infoReply");
        QTest::addColumn<FakeBackend::Reply>("loginReply");
        QTest::addColumn<int>("logins");

        // The empty login reply is only a filler in the rows that expect no re-login.
        QTest::addRow("user info connection dropped")
                << FakeBackend::Reply::dropped() << FakeBackend::Reply() << 0;
        QTest::addRow("user info http 500")
                << FakeBackend::Reply::text("oops", 500) << FakeBackend::Reply() << 0;
        QTest::addRow("re-login connection dropped")
                << FakeBackend::Reply::text("", 401) << FakeBackend::Reply::dropped() << 1;
        QTest::addRow("re-login http 503")
                << FakeBackend::Reply::text("", 401) << FakeBackend::Reply::text("busy", 503) << 1;
        QTest::addRow("re-login body not json")
                << FakeBackend::Reply::text("", 401) << FakeBackend::Reply::text("<html/>") << 1;
    }

    void failuresThatKeepTheSession()
    {
        QFETCH(FakeBackend::Reply, infoReply);
        QFETCH(FakeBackend::Reply, loginReply);
        QFETCH(int, logins);

        const QString token = signIn();
        const QByteArray before = iniText();
        backend->on("GET", InfoPath, infoReply);
        backend->on("POST", LoginPath, loginReply);
        QSignalSpy failed(auth, &AuthHandler::tokenValidationFailed);
        SignalLog log(auth);

        auth->refreshUserInfo();
        QVERIFY(failed.wait());

        // The only signal allowed is tokenValidationFailed itself: the session's properties stay
        // unannounced because none of them changed.
        QCOMPARE(log.entries().size(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        // Compares whether there were logins, not how many, since a request whose connection drops
        // can be sent again by the network layer.
        QCOMPARE(loginRequests() > 0, logins > 0);
        QCOMPARE(auth->authToken(), token);
        QCOMPARE(iniText(), before);
    }

    // The text a failed refresh reports is never an error page or Qt's transport text.
    void userInfoFailureTexts_data()
    {
        QTest::addColumn<FakeBackend::Reply>("infoReply");
        QTest::addColumn<QString>("text");

        const QString fallback = u"Failed to fetch user info"_s;
        QTest::addRow("http 404 html page")
                << FakeBackend::Reply::text("<html><body>Not Found</body></html>", 404) << fallback;
        QTest::addRow("http 404 without body") << FakeBackend::Reply::text("", 404) << fallback;
        QTest::addRow("http 429 html page")
                << FakeBackend::Reply::text("<html>Slow down</html>", 429)
                << u"Too many requests"_s;
        QTest::addRow("http 502 html page")
                << FakeBackend::Reply::text("<html>Bad Gateway</html>", 502)
                << u"Server error, please try again later"_s;
        QTest::addRow("http 503 html page")
                << FakeBackend::Reply::text("<html>maintenance</html>", 503)
                << u"Server error, please try again later"_s;
        QTest::addRow("connection dropped")
                << FakeBackend::Reply::dropped() << u"Unable to connect to server"_s;
        // The one row in which the server's own words are passed on: they come as a message in the
        // JSON envelope, not as a page.
        QTest::addRow("http 400 with message")
                << FakeBackend::envelope(u"Account disabled"_s, {}, 400) << u"Account disabled"_s;
    }

    void userInfoFailureTexts()
    {
        QFETCH(FakeBackend::Reply, infoReply);
        QFETCH(QString, text);
        signIn();
        backend->on("GET", InfoPath, infoReply);
        QSignalSpy failed(auth, &AuthHandler::tokenValidationFailed);

        auth->refreshUserInfo();
        QVERIFY(failed.wait());

        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), text);
        // None of these failures is a verdict on the token, so reporting the text is all that
        // happens.
        QVERIFY(auth->isLoggedIn());
    }

    void expiredTokenIsRenewedBeforeTheRefresh_data()
    {
        QTest::addColumn<FakeBackend::Reply>("loginReply");
        // Names the branch of the test: "renewed" continues with the new token, "kept" leaves the
        // old session for a later try, "ended" signs the user out.
        QTest::addColumn<QString>("outcome");

        QTest::addRow("renewed") << loginReply(validToken()) << u"renewed"_s;
        QTest::addRow("backend down") << FakeBackend::Reply::text("down", 502) << u"kept"_s;
        QTest::addRow("rejected") << FakeBackend::envelope(u"Incorrect password"_s) << u"ended"_s;
    }

    // A token is judged by the backend's clock (its replies' "Date"), not by this computer's:
    // with the computer 20 years ahead, a token the backend still honours is not renewed.
    void tokenExpiryIsJudgedByTheBackendsClock()
    {
        const QDateTime backendNow = QDateTime::currentDateTimeUtc().addYears(-20);
        // HTTP dates use English day and month names. The C locale gives those on every system,
        // where the user's own locale might not.
        const QByteArray date
                = QLocale::c().toString(backendNow, u"ddd, dd MMM yyyy HH:mm:ss"_s).toLatin1()
                + " GMT";
        // Valid for another hour by the backend's clock, but almost 20 years past by this
        // computer's. Judged by the local clock, it would be renewed before the refresh.
        const QString token = secret(tokenExpiringAt(backendNow.toSecsSinceEpoch() + 3600));
        backend->on("POST", LoginPath, loginReply(token).withHeader("Date", date));
        QVERIFY(auth->login(Email, secret(Password)));
        backend->on("GET", InfoPath, userInfoReply(700, 0, u"D"_s).withHeader("Date", date));
        backend->clearRequests();

        auth->refreshUserInfo();
        QTRY_COMPARE(auth->userBalance(), 7.0);
        // The deciding check: no login means the token was taken as valid by the time learnt from
        // the replies.
        QCOMPARE(loginRequests(), 0);
        QCOMPARE(auth->authToken(), token);
        // The learnt time outlives this test, and later tests build their tokens from the
        // computer's own clock, so the offset has to be dropped.
        BackendClock::reset();
    }

    // The subscription list and the user information asked together with a token the backend
    // refuses: both meet one re-login, whichever refusal comes first, wait for it and are sent
    // again once with the renewed token.
    void callsMeetingARenewalWaitForIt_data()
    {
        QTest::addColumn<bool>("listRefusedFirst");
        QTest::addRow("list refused first") << true;
        QTest::addRow("user information refused first") << false;
    }

    void callsMeetingARenewalWaitForIt()
    {
        QFETCH(bool, listRefusedFirst);
        const QString SubscribePath = u"/v1/public/user/subscribe"_s;
        const QString refused = signIn();
        const QString renewed = secret(validToken());
        FakeBackend::Reply login = loginReply(renewed);
        // Keeps the re-login open until both refusals are in, so the second call has a running
        // renewal to meet.
        backend->on("POST", LoginPath, login.held());
        // The second refusal comes while the re-login waits.
        const auto answer = [=](const FakeBackend::Reply &renewedReply, bool first) {
            return [=](const FakeBackend::Request &request) {
                if (request.header("Authorization") == renewed.toUtf8())
                    return renewedReply;
                return FakeBackend::Reply::text("", 401).delayed(first ? 0 : 300);
            };
        };
        backend->on("GET", InfoPath, answer(userInfoReply(4200, 0, u"R"_s), !listRefusedFirst));
        backend->on("GET", SubscribePath,
                    answer(FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }),
                           listRefusedFirst));
        SubscribeHandler *subscribe = SubscribeHandler::getInstance();
        QSignalSpy fetched(subscribe, &SubscribeHandler::nodesFetched);
        QSignalSpy fetchFailed(subscribe, &SubscribeHandler::fetchFailed);
        QSignalSpy finished(manager(), &QNetworkAccessManager::finished);
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            // Both refusals have reached the client while the re-login is held.
            if (backend->heldCount() == 1 && finished.size() >= 2) {
                probe.stop();
                backend->releaseHeld();
            }
        });
        probe.start(5);

        QVERIFY(subscribe->fetchNodes());
        auth->refreshUserInfo();

        // Counts success and failure together, so a failed fetch ends the wait at once and is then
        // reported by the check for fetchFailed.
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size() + fetchFailed.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(auth->userReferCode(), u"R"_s, 10000);
        QCOMPARE(fetchFailed.size(), 0);
        QCOMPARE(loginRequests(), 1);
        QVERIFY(auth->isLoggedIn());
        QCOMPARE(auth->authToken(), renewed);
        QCOMPARE(auth->userBalance(), 42.0);
        for (const QString &path : { InfoPath, SubscribePath }) {
            const auto requests = backend->requests("GET", path);
            // Exactly two requests for each path: the refused one with the old token and one
            // repeat with the new. Neither call may be lost or sent a third time.
            QCOMPARE(requests.size(), 2);
            QCOMPARE(requests.first().header("Authorization"), refused.toUtf8());
            QCOMPARE(requests.last().header("Authorization"), renewed.toUtf8());
        }
        // The subscription handler is one shared instance, so the list fetched here is dropped
        // before the next test uses it.
        subscribe->invalidateCache();
    }

    void expiredTokenIsRenewedBeforeTheRefresh()
    {
        QFETCH(FakeBackend::Reply, loginReply);
        QFETCH(QString, outcome);

        const QString expired = signIn(expiredToken());
        backend->on("POST", LoginPath, loginReply);
        backend->on("GET", InfoPath, userInfoReply(300, 0, u"C"_s));
        SignalLog log(auth);

        auth->refreshUserInfo();

        // Checked without waiting: the expired token is noticed before any user information is
        // asked for, and the re-login is over when refreshUserInfo() returns.
        QCOMPARE(loginRequests(), 1);
        if (outcome == u"renewed"_s) {
            secret(auth->authToken());
            QVERIFY(auth->authToken() != expired);
            // The sign-in's own subscription fetch runs beside it: look at the refresh's request.
            QTRY_COMPARE(auth->userBalance(), 3.0);
            const auto infos = backend->requests("GET", InfoPath);
            // A single request, already carrying the new token. The expired one is never sent to
            // find out that the backend refuses it.
            QCOMPARE(infos.size(), 1);
            QCOMPARE(infos.last().header("Authorization"), auth->authToken().toUtf8());
        } else if (outcome == u"kept"_s) {
            QCOMPARE(auth->authToken(), expired);
            // Without a valid token the refresh is given up, so no request is wasted on one known
            // to have expired; all four stored keys remain for the next try.
            QCOMPARE(infoRequests(), 0);
            QCOMPARE(log.without({ u"tokenValidationFailed"_s }), QStringList());
            QCOMPARE(storedKeys().size(), 4);
        } else {
            QVERIFY(!auth->isLoggedIn());
            QCOMPARE(infoRequests(), 0);
            QCOMPARE(log.entries().last(), u"sessionExpired"_s);
            QCOMPARE(storedKeys(), QStringList());
        }
    }
};

// Runs the tests under a QCoreApplication, without any GUI. The class has Q_OBJECT but is defined
// in a .cpp file, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestAuthSession)
#include "tst_authsession.moc"
