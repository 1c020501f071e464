// Registration and password reset with e-mail codes against the loopback HTTPS backend.

#include "authTestSupport.h"
#include "core/platform.h"
#include "core/secureStore.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

using namespace AuthTest;
using namespace Qt::StringLiterals;

namespace {
const QString SendCodePath = u"/v1/common/send_code"_s;
const QString CheckCodePath = u"/v1/common/check_verification_code"_s;
const QString RegisterPath = u"/v1/auth/register"_s;
const QString ResetPath = u"/v1/auth/reset"_s;
const QString Email = u"new.user@example.com"_s;
const QString Password = u"N3w-Pa55word!"_s;

enum class Step { SendCode, CheckCode, Register, ResetSendCode, ResetCheckCode, Reset };

FakeBackend::Reply codeReply(bool status)
{
    return FakeBackend::success(QJsonObject{ { u"status"_s, status } });
}

// Failure replies every step shares, with the text each one must give; the fallback is the
// step's own text for a reply without a usable message.
void addFailureRows(
        const QString &fallback,
        const std::function<void(const char *, const FakeBackend::Reply &, const QString &)> &add)
{
    add("server message", FakeBackend::envelope(u"Too many requests"_s), u"Too many requests"_s);
    add("empty message", FakeBackend::envelope(QString()), fallback);
    add("body not json", FakeBackend::Reply::text("<html>captive portal</html>"), fallback);
    add("http 400 with message", FakeBackend::envelope(u"Email already registered"_s, {}, 400),
        u"Email already registered"_s);
    add("http 500 with message", FakeBackend::envelope(u"Mail service down"_s, {}, 500),
        u"Mail service down"_s);
    add("http 400 json without message",
        FakeBackend::Reply::json(QJsonObject{ { u"error"_s, u"bad"_s } }, 400), fallback);
    // Nobody is signed in to have expired: a refusal is the step's own failure.
    add("http 401 without body", FakeBackend::Reply::text("", 401), fallback);
    add("http 403 html page", FakeBackend::Reply::text("<html>Forbidden</html>", 403), fallback);
    add("http 429 html page", FakeBackend::Reply::text("<html>Slow down</html>", 429),
        u"Too many requests"_s);
    add("http 404 html page", FakeBackend::Reply::text("<html><body>Not Found</body></html>", 404),
        fallback);
    add("http 404 without body", FakeBackend::Reply::text("", 404), fallback);
    add("http 502 html page", FakeBackend::Reply::text("<html>Bad Gateway</html>", 502),
        u"Server error, please try again later"_s);
    add("connection dropped", FakeBackend::Reply::dropped(), u"Unable to connect to server"_s);
}
} // namespace

Q_DECLARE_METATYPE(Step)

class TestAuthFlows : public Suite
{
    Q_OBJECT

private:
    static QString pathOf(Step step)
    {
        switch (step) {
        case Step::SendCode:
        case Step::ResetSendCode:
            return SendCodePath;
        case Step::CheckCode:
        case Step::ResetCheckCode:
            return CheckCodePath;
        case Step::Register:
            return RegisterPath;
        case Step::Reset:
            return ResetPath;
        }
        return {};
    }

    static bool isRegistration(Step step)
    {
        return step == Step::SendCode || step == Step::CheckCode || step == Step::Register;
    }

    void run(Step step, const QString &code = u"C0DE-A1"_s)
    {
        switch (step) {
        case Step::SendCode:
            return auth->sendVerificationCode(Email);
        case Step::CheckCode:
            return auth->verifyCode(Email, secret(code));
        case Step::Register:
            return auth->registerAccount(Email, secret(Password));
        case Step::ResetSendCode:
            return auth->sendPasswordResetCode(Email);
        case Step::ResetCheckCode:
            return auth->verifyPasswordResetCode(Email, secret(code));
        case Step::Reset:
            return auth->resetPassword(Email, secret(Password));
        }
    }

    static QString stateEntry(Step step, int state)
    {
        return (isRegistration(step) ? u"registrationStateChanged(%1)"_s
                                     : u"passwordResetStateChanged(%1)"_s)
                .arg(state);
    }

    int state(Step step) const
    {
        return isRegistration(step) ? int(auth->registrationState())
                                    : int(auth->passwordResetState());
    }

private slots:
    void initTestCase()
    {
        setUpSuite();
        QVERIFY(backend->isListening());
    }

    void init() { resetSession(); }

    void cleanup() { verifyNoSecretLogged(); }

    // ---- Each step and its outcomes ------------------------------------------------------

    void codeSteps_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<QString>("failure");

        const struct
        {
            Step step;
            const char *name;
            QString fallback;
        } steps[] = {
            { Step::SendCode, "send code", u"Failed to send code"_s },
            { Step::CheckCode, "check code", u"Invalid code"_s },
            { Step::ResetSendCode, "reset send code", u"Failed to send code"_s },
            { Step::ResetCheckCode, "reset check code", u"Invalid code"_s },
        };
        for (const auto &s : steps) {
            const Step step = s.step;
            QTest::addRow("%s: accepted", s.name) << step << codeReply(true) << QString();
            QTest::addRow("%s: status false", s.name) << step << codeReply(false) << s.fallback;
            QTest::addRow("%s: status missing", s.name)
                    << step << FakeBackend::success() << s.fallback;
            addFailureRows(
                    s.fallback,
                    [&](const char *name, const FakeBackend::Reply &reply, const QString &text) {
                        QTest::addRow("%s: %s", s.name, name) << step << reply << text;
                    });
        }
    }

    void codeSteps()
    {
        QFETCH(Step, step);
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(QString, failure);
        const bool send = step == Step::SendCode || step == Step::ResetSendCode;
        const bool registration = isRegistration(step);
        backend->on("POST", pathOf(step), reply);
        SignalLog log(auth);

        run(step, u"C0DE-77"_s);

        const FakeBackend::Request request = backend->lastRequest();
        QCOMPARE(request.path, pathOf(step));
        const int type = registration ? 1 : 2;
        if (send) {
            QCOMPARE(request.json(), (QJsonObject{ { u"email"_s, Email }, { u"type"_s, type } }));
        } else {
            QCOMPARE(request.json(),
                     (QJsonObject{ { u"method"_s, u"email"_s },
                                   { u"account"_s, Email },
                                   { u"code"_s, u"C0DE-77"_s },
                                   { u"type"_s, type } }));
        }
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("Login-Type"));
        QVERIFY(!auth->isLoading());

        const int running = send ? 1 : 3;
        const int done = send ? 2 : 4;
        const int fallenBack = send ? 0 : 2;
        QStringList expected{ u"isLoadingChanged(1)"_s, stateEntry(step, running),
                              u"isLoadingChanged(0)"_s };
        if (failure.isEmpty()) {
            expected << stateEntry(step, done);
            if (send)
                expected << (registration ? u"verificationCodeSent"_s : u"passwordResetCodeSent"_s);
            else
                expected << (registration ? u"codeVerified"_s : u"passwordResetCodeVerified"_s);
        } else {
            expected << stateEntry(step, fallenBack);
            QString signal;
            if (send)
                signal = registration ? u"verificationCodeFailed"_s : u"passwordResetCodeFailed"_s;
            else
                signal = registration ? u"codeVerificationFailed"_s
                                      : u"passwordResetCodeVerificationFailed"_s;
            expected << signal + u'(' + failure + u')';
        }
        QCOMPARE(log.entries(), expected);
        QCOMPARE(state(step), failure.isEmpty() ? done : fallenBack);
    }

    void finalSteps_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<QString>("failure");

        const QString token = validToken();
        QTest::addRow("register: accepted") << Step::Register << loginReply(token) << QString();
        QTest::addRow("register: success without token")
                << Step::Register << FakeBackend::success() << u"Registration failed"_s;
        addFailureRows(u"Registration failed"_s,
                       [&](const char *name, const FakeBackend::Reply &reply, const QString &text) {
                           QTest::addRow("register: %s", name) << Step::Register << reply << text;
                       });
        QTest::addRow("reset: accepted") << Step::Reset << FakeBackend::success() << QString();
        QTest::addRow("reset: accepted without data")
                << Step::Reset
                << FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } }) << QString();
        addFailureRows(u"Failed to reset password"_s,
                       [&](const char *name, const FakeBackend::Reply &reply, const QString &text) {
                           QTest::addRow("reset: %s", name) << Step::Reset << reply << text;
                       });
    }

    void finalSteps()
    {
        QFETCH(Step, step);
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(QString, failure);
        const bool registration = step == Step::Register;
        // Reach the stage with an accepted code first.
        const Step check = registration ? Step::CheckCode : Step::ResetCheckCode;
        backend->on("POST", CheckCodePath, codeReply(true));
        run(check, u"C0DE-88"_s);
        QCOMPARE(state(step), 4);
        backend->on("POST", pathOf(step), reply);
        const QString token = QJsonDocument::fromJson(reply.body)
                                      .object()
                                      .value(u"data"_s)
                                      .toObject()
                                      .value(u"token"_s)
                                      .toString();
        secret(token);
        SignalLog log(auth);

        run(step);

        const FakeBackend::Request request = backend->lastRequest();
        QCOMPARE(request.path, pathOf(step));
        QVERIFY(!request.hasHeader("Authorization"));
        if (registration) {
            QCOMPARE(request.json(),
                     (QJsonObject{ { u"email"_s, Email },
                                   { u"identifier"_s, Email },
                                   { u"password"_s, Password },
                                   { u"domain"_s, u"Dravelmont VPN"_s },
                                   { u"code"_s, u"C0DE-88"_s } }));
            QCOMPARE(request.header("X-Original-Forwarded-For"),
                     Platform::publicIpAddress().toUtf8());
            QCOMPARE(request.header("User-Agent"), QByteArray("Dravelmont VPN/1.0.0 (windows)"));
            QCOMPARE(request.header("Login-Type"), QByteArray("email"));
        } else {
            QCOMPARE(request.json(),
                     (QJsonObject{ { u"email"_s, Email },
                                   { u"identifier"_s, Email },
                                   { u"password"_s, Password },
                                   { u"code"_s, u"C0DE-88"_s } }));
            QVERIFY(!request.hasHeader("Login-Type"));
        }
        QVERIFY(!auth->isLoading());

        QStringList expected{ u"isLoadingChanged(1)"_s, stateEntry(step, 5),
                              u"isLoadingChanged(0)"_s };
        if (failure.isEmpty()) {
            expected << stateEntry(step, 6);
            if (registration)
                expected << u"isLoggedInChanged"_s << u"userEmailChanged"_s
                         << u"registrationSucceeded"_s;
            else
                expected << u"passwordResetSucceeded"_s;
        } else {
            expected << stateEntry(step, 4)
                     << (registration ? u"registrationFailed(%1)"_s : u"passwordResetFailed(%1)"_s)
                                .arg(failure);
        }
        QCOMPARE(log.entries(), expected);
        QCOMPARE(state(step), failure.isEmpty() ? 6 : 4);

        // Only a registration signs in, and only with a token.
        const bool signedIn = registration && failure.isEmpty();
        QCOMPARE(auth->isLoggedIn(), signedIn);
        if (signedIn) {
            QCOMPARE(auth->authToken(), token);
            QCOMPARE(auth->userEmail(), Email);
            QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), token);
            QCOMPARE(SecureStore::readSecret(u"Auth/password"_s), Password);
            QCOMPARE(stored(u"email"_s).toString(), Email);
            QVERIFY(!iniText().contains(Password.toUtf8()));
        } else {
            QCOMPARE(storedKeys(), QStringList());
        }
    }

    void invitationCodeIsSentOnlyWhenGiven_data()
    {
        QTest::addColumn<QString>("invite");
        QTest::addRow("without") << QString();
        QTest::addRow("with") << u"FRIEND-9"_s;
    }

    void invitationCodeIsSentOnlyWhenGiven()
    {
        QFETCH(QString, invite);
        backend->on("POST", RegisterPath, FakeBackend::envelope(u"Invalid invite code"_s));

        auth->registerAccount(Email, secret(Password), invite);

        const QJsonObject body = backend->lastRequest().json();
        QCOMPARE(body.contains(u"invite"_s), !invite.isEmpty());
        if (!invite.isEmpty())
            QCOMPARE(body.value(u"invite"_s).toString(), invite);
        // No code was ever accepted: the remembered one is empty.
        QCOMPARE(body.value(u"code"_s).toString(), QString());
    }

    // ---- Whole flows ---------------------------------------------------------------------

    void registrationThroughEveryState()
    {
        SignalLog log(auth);
        const auto states = [&] {
            QStringList found = log.entries().filter(u"registrationStateChanged"_s);
            log.clear();
            return found;
        };
        const auto stateAfter = [](int running, int end) {
            return QStringList{ u"registrationStateChanged(%1)"_s.arg(running),
                                u"registrationStateChanged(%1)"_s.arg(end) };
        };

        backend->on("POST", SendCodePath, codeReply(true));
        auth->sendVerificationCode(Email);
        QCOMPARE(states(), stateAfter(1, 2));

        // A wrong code goes back to CodeSent with the server's text.
        backend->on("POST", CheckCodePath, FakeBackend::envelope(u"Verification code error"_s));
        QSignalSpy verifyFailed(auth, &AuthHandler::codeVerificationFailed);
        auth->verifyCode(Email, secret(u"WRONG-1"_s));
        QCOMPARE(states(), stateAfter(3, 2));
        QCOMPARE(verifyFailed.takeFirst().first().toString(), u"Verification code error"_s);

        // A failed resend falls back to Idle; a good one reaches CodeSent again.
        backend->on("POST", SendCodePath, FakeBackend::envelope(u"Please wait 60 seconds"_s));
        auth->sendVerificationCode(Email);
        QCOMPARE(states(), stateAfter(1, 0));
        backend->on("POST", SendCodePath, codeReply(true));
        auth->sendVerificationCode(Email);
        QCOMPARE(states(), stateAfter(1, 2));

        backend->on("POST", CheckCodePath, codeReply(true));
        auth->verifyCode(Email, secret(u"GOOD-22"_s));
        QCOMPARE(states(), stateAfter(3, 4));

        // A later wrong code keeps the accepted one for the registration.
        backend->on("POST", CheckCodePath, codeReply(false));
        auth->verifyCode(Email, secret(u"WRONG-3"_s));
        QCOMPARE(states(), stateAfter(3, 2));

        backend->on("POST", RegisterPath, FakeBackend::envelope(u"Email already registered"_s));
        auth->registerAccount(Email, secret(Password));
        QCOMPARE(states(), stateAfter(5, 4));
        QCOMPARE(backend->lastRequest().json().value(u"code"_s).toString(), u"GOOD-22"_s);

        const QString token = secret(validToken());
        backend->on("POST", RegisterPath, loginReply(token));
        QSignalSpy loginSucceeded(auth, &AuthHandler::loginSucceeded);
        auth->registerAccount(Email, Password, u"FRIEND-1"_s);
        QCOMPARE(states(), stateAfter(5, 6));
        QCOMPARE(backend->lastRequest().json().value(u"code"_s).toString(), u"GOOD-22"_s);
        QVERIFY(auth->isLoggedIn());
        QCOMPARE(loginSucceeded.size(), 0);
        QCOMPARE(storedKeys(),
                 (QStringList{ u"email"_s, u"password"_s, u"token"_s, u"tokenExpiresAt"_s }));

        // Completed stays until the flow is left; leaving forgets the code.
        QCOMPARE(auth->registrationState(), AuthHandler::RegistrationState::Completed);
        auth->resetRegistrationState();
        QCOMPARE(states(), QStringList{ u"registrationStateChanged(0)"_s });
        backend->on("POST", RegisterPath, FakeBackend::envelope(u"no"_s));
        auth->registerAccount(Email, Password);
        QCOMPARE(backend->lastRequest().json().value(u"code"_s).toString(), QString());
    }

    void passwordResetThroughEveryState()
    {
        SignalLog log(auth);
        const auto states = [&] {
            QStringList found = log.entries().filter(u"passwordResetStateChanged"_s);
            log.clear();
            return found;
        };
        const auto stateAfter = [](int running, int end) {
            return QStringList{ u"passwordResetStateChanged(%1)"_s.arg(running),
                                u"passwordResetStateChanged(%1)"_s.arg(end) };
        };

        backend->on("POST", SendCodePath, codeReply(false));
        auth->sendPasswordResetCode(Email);
        QCOMPARE(states(), stateAfter(1, 0));
        backend->on("POST", SendCodePath, codeReply(true));
        auth->sendPasswordResetCode(Email);
        QCOMPARE(states(), stateAfter(1, 2));
        QCOMPARE(backend->lastRequest().json().value(u"type"_s).toInt(), 2);

        backend->on("POST", CheckCodePath, FakeBackend::envelope(u"Verification code error"_s));
        auth->verifyPasswordResetCode(Email, secret(u"WRONG-4"_s));
        QCOMPARE(states(), stateAfter(3, 2));
        // Resend from CodeSent, then the right code.
        auth->sendPasswordResetCode(Email);
        QCOMPARE(states(), stateAfter(1, 2));
        backend->on("POST", CheckCodePath, codeReply(true));
        auth->verifyPasswordResetCode(Email, secret(u"GOOD-55"_s));
        QCOMPARE(states(), stateAfter(3, 4));

        backend->on("POST", ResetPath, FakeBackend::envelope(u"Password too weak"_s));
        QSignalSpy resetFailed(auth, &AuthHandler::passwordResetFailed);
        auth->resetPassword(Email, secret(u"weak"_s));
        QCOMPARE(states(), stateAfter(5, 4));
        QCOMPARE(resetFailed.takeFirst().first().toString(), u"Password too weak"_s);

        backend->on("POST", ResetPath, FakeBackend::success());
        auth->resetPassword(Email, secret(Password));
        QCOMPARE(states(), stateAfter(5, 6));
        QCOMPARE(backend->lastRequest().json().value(u"code"_s).toString(), u"GOOD-55"_s);
        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(storedKeys(), QStringList());

        auth->resetPasswordResetState();
        QCOMPARE(states(), QStringList{ u"passwordResetStateChanged(0)"_s });
        auth->resetPassword(Email, Password);
        QCOMPARE(backend->lastRequest().json().value(u"code"_s).toString(), QString());
    }

    void resetUpdatesTheSavedPasswordOnlyForTheSignedInEmail_data()
    {
        QTest::addColumn<QString>("signedInAs");
        QTest::addColumn<QString>("resetFor");
        QTest::addColumn<bool>("updated");

        QTest::addRow("same e-mail") << Email << Email << true;
        QTest::addRow("same e-mail in other case") << Email << u"New.User@Example.COM"_s << true;
        QTest::addRow("other e-mail") << Email << u"someone@example.com"_s << false;
        QTest::addRow("signed out") << QString() << Email << false;
    }

    void resetUpdatesTheSavedPasswordOnlyForTheSignedInEmail()
    {
        QFETCH(QString, signedInAs);
        QFETCH(QString, resetFor);
        QFETCH(bool, updated);

        const QString oldPassword = u"0ld-Pa55word"_s;
        QString token;
        if (!signedInAs.isEmpty())
            token = signIn(signedInAs, oldPassword);
        const QByteArray before = iniText();
        backend->on("POST", ResetPath, FakeBackend::success());
        SignalLog log(auth);

        auth->resetPassword(resetFor, secret(Password));

        QCOMPARE(log.entries().last(), u"passwordResetSucceeded"_s);
        QVERIFY(!log.entries().contains(u"isLoggedInChanged"_s));
        QCOMPARE(auth->authToken(), token);
        if (updated) {
            QCOMPARE(SecureStore::readSecret(u"Auth/password"_s), Password);
            QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), token);
            QCOMPARE(stored(u"email"_s).toString(), signedInAs);
            QVERIFY(!iniText().contains(Password.toUtf8()));
        } else {
            QCOMPARE(iniText(), before);
        }
    }

    // ---- Leaving a flow ------------------------------------------------------------------

    // A step still running when its flow is left still ends with its own outcome: the state
    // and signal of the answer follow the reset, so the view shows that outcome next time.
    void outcomeAfterTheFlowWasLeftStillApplies_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<QStringList>("outcome");

        const struct
        {
            Step step;
            const char *name;
            FakeBackend::Reply success;
            QStringList succeeded;
            QStringList failed;
        } steps[] = {
            { Step::SendCode,
              "send code",
              codeReply(true),
              { u"registrationStateChanged(2)"_s, u"verificationCodeSent"_s },
              { u"registrationStateChanged(0)"_s, u"verificationCodeFailed(Rejected)"_s } },
            { Step::CheckCode,
              "check code",
              codeReply(true),
              { u"registrationStateChanged(4)"_s, u"codeVerified"_s },
              { u"registrationStateChanged(2)"_s, u"codeVerificationFailed(Rejected)"_s } },
            { Step::Register,
              "register",
              loginReply(validToken()),
              { u"registrationStateChanged(6)"_s, u"isLoggedInChanged"_s, u"userEmailChanged"_s,
                u"registrationSucceeded"_s },
              { u"registrationStateChanged(4)"_s, u"registrationFailed(Rejected)"_s } },
            { Step::ResetSendCode,
              "reset send code",
              codeReply(true),
              { u"passwordResetStateChanged(2)"_s, u"passwordResetCodeSent"_s },
              { u"passwordResetStateChanged(0)"_s, u"passwordResetCodeFailed(Rejected)"_s } },
            { Step::ResetCheckCode,
              "reset check code",
              codeReply(true),
              { u"passwordResetStateChanged(4)"_s, u"passwordResetCodeVerified"_s },
              { u"passwordResetStateChanged(2)"_s,
                u"passwordResetCodeVerificationFailed(Rejected)"_s } },
            { Step::Reset,
              "reset",
              FakeBackend::success(),
              { u"passwordResetStateChanged(6)"_s, u"passwordResetSucceeded"_s },
              { u"passwordResetStateChanged(4)"_s, u"passwordResetFailed(Rejected)"_s } },
        };
        for (const auto &s : steps) {
            QTest::addRow("%s: success", s.name) << s.step << s.success << s.succeeded;
            QTest::addRow("%s: failure", s.name)
                    << s.step << FakeBackend::envelope(u"Rejected"_s, {}, 400) << s.failed;
        }
    }

    void outcomeAfterTheFlowWasLeftStillApplies()
    {
        QFETCH(Step, step);
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(QStringList, outcome);
        const QString token = QJsonDocument::fromJson(reply.body)
                                      .object()
                                      .value(u"data"_s)
                                      .toObject()
                                      .value(u"token"_s)
                                      .toString();
        secret(token);
        backend->on("POST", pathOf(step), FakeBackend::Reply(reply).held());
        // The view goes back to sign-in while the request runs.
        QObject scope; // ends the connection with this test
        bool left = false;
        connect(backend, &FakeBackend::requestReceived, &scope, [this, step, &scope, &left] {
            if (std::exchange(left, true))
                return;
            QTimer::singleShot(0, &scope, [this, step] {
                QVERIFY(backend->waitForHeld(1));
                if (isRegistration(step))
                    auth->resetRegistrationState();
                else
                    auth->resetPasswordResetState();
                backend->releaseHeld();
            });
        });
        SignalLog log(auth);

        run(step, u"LATE-CODE"_s);

        const int running = step == Step::SendCode || step == Step::ResetSendCode ? 1
                : step == Step::Register || step == Step::Reset                   ? 5
                                                                                  : 3;
        QCOMPARE(log.entries(),
                 (QStringList{ u"isLoadingChanged(1)"_s, stateEntry(step, running),
                               stateEntry(step, 0), u"isLoadingChanged(0)"_s }
                  + outcome));
        QCOMPARE(stateEntry(step, state(step)), outcome.first());
        QVERIFY(!auth->isLoading());
        const bool registered = outcome.contains(u"registrationSucceeded"_s);
        QCOMPARE(auth->isLoggedIn(), registered);
        if (registered) {
            QCOMPARE(auth->authToken(), token);
            QCOMPARE(auth->userEmail(), Email);
            QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), token);
        }

        // Only a code accepted after the reset is remembered for the final step.
        const bool accepted = (step == Step::CheckCode || step == Step::ResetCheckCode)
                && outcome.last().endsWith(u"Verified"_s);
        backend->on("POST", pathOf(isRegistration(step) ? Step::Register : Step::Reset),
                    FakeBackend::envelope(u"no"_s));
        run(isRegistration(step) ? Step::Register : Step::Reset);
        QCOMPARE(backend->lastRequest().json().value(u"code"_s).toString(),
                 accepted ? u"LATE-CODE"_s : QString());
    }

    void resetAcceptedAfterTheFlowWasLeftStillUpdatesTheSavedPassword()
    {
        const QString token = signIn(Email, u"0ld-Pa55word"_s);
        backend->on("POST", ResetPath, FakeBackend::Reply(FakeBackend::success()).held());
        QObject scope;
        connect(backend, &FakeBackend::requestReceived, &scope, [this, &scope] {
            QTimer::singleShot(0, &scope, [this] {
                QVERIFY(backend->waitForHeld(1));
                auth->resetPasswordResetState();
                backend->releaseHeld();
            });
        });
        SignalLog log(auth);

        auth->resetPassword(Email, secret(Password));

        QVERIFY(log.entries().contains(u"passwordResetSucceeded"_s));
        QCOMPARE(auth->passwordResetState(), AuthHandler::PasswordResetState::Completed);
        // The server has the new password now; a later re-login must use it.
        QCOMPARE(SecureStore::readSecret(u"Auth/password"_s), Password);
        QCOMPARE(auth->authToken(), token);
    }

    void leavingAFlowAlwaysAnnouncesIt()
    {
        SignalLog log(auth);
        auth->resetRegistrationState();
        auth->resetRegistrationState();
        auth->resetPasswordResetState();
        QCOMPARE(log.entries(),
                 (QStringList{ u"registrationStateChanged(0)"_s, u"registrationStateChanged(0)"_s,
                               u"passwordResetStateChanged(0)"_s }));
    }

    void statesReachQmlAsPlainNumbers()
    {
        backend->on("POST", SendCodePath, codeReply(true));
        backend->on("POST", CheckCodePath, codeReply(true));
        auth->sendVerificationCode(Email);
        auth->sendPasswordResetCode(Email);
        auth->verifyPasswordResetCode(Email, secret(u"QML-CODE"_s));

        QQmlEngine engine;
        engine.rootContext()->setContextProperty(u"auth"_s, auth);
        QQmlExpression expression(engine.rootContext(), nullptr,
                                  u"[typeof auth.registrationState, auth.registrationState === 2,"
                                  " auth.passwordResetState === 4]"_s);
        const QVariantList result = expression.evaluate().toList();
        QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString()));
        QCOMPARE(result, (QVariantList{ u"number"_s, true, true }));
    }
};

QTEST_GUILESS_MAIN(TestAuthFlows)
#include "tst_authflows.moc"
