/*
 * Holds the signed-in session (token, e-mail and password) and runs sign-in, renewal, restoring at
 * start, registration and password reset against the backend. getInstance() makes the handler the
 * authority of Session, which takes the token from here and comes back through renewFor() to have
 * it renewed. A session that starts or ends raises m_sessionGeneration, while a renewed token
 * keeps it; re-login replies are compared with it after the wait, so that one meant for an earlier
 * session changes nothing. Registration and password reset share sendCode() and checkCode(), each
 * with a state of its own, but one m_isLoading serves them and login().
 */
#include "authHandler.h"

#include "core/programObjects.h"
#include "appinfo.h"
#include "auth/authRecords.h"
#include "auth/credentialStore.h"
#include "core/platform.h"
#include "core/secureStore.h"
#include "log.h"
#include "logCategories.h"
#include "network/apiEndpoints.h"
#include "network/backendClock.h"
#include "network/networkHandler.h"
#include "network/session.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString UserInfoFailed = u"Failed to fetch user info"_s;

bool isSuccess(const QString &msg)
{
    return msg == QLatin1StringView(API::SuccessMsg);
}

// The server's own text when it is a usable failure message, else the fixed fallback.
QString serverText(const QString &msg, const QString &fallback)
{
    // A reply can say success and still fail, for instance without a token; its text must not be
    // shown as the reason.
    return msg.isEmpty() || isSuccess(msg) ? fallback : msg;
}

// The text of a failed step of a flow: the server's "msg" when the reply carried one; a 401 or 403
// is the step's own failure (nobody is signed in to have expired), anything else the classified
// user text.
QString failureText(const NetworkError &error, const QString &fallback)
{
    // The server's own words come first, also for a 401 or 403.
    if (error.hasServerMessage())
        return error.message();
    if (error.isAuthError())
        return fallback;
    return error.userText(fallback);
}

// The kind of a failed step of a flow: as failureText reads the error, a 401 or 403 is a refusal.
Failure::Kind failureKind(const NetworkError &error)
{
    return error.isAuthError() ? Failure::Refused : error.kind();
}

// The kind of a reply that is no success: a refusal when it says why, else unknown.
Failure::Kind replyKind(const QString &msg)
{
    return msg.isEmpty() || isSuccess(msg) ? Failure::Unknown : Failure::Refused;
}

// A re-login reply that rejects the password: a JSON object whose "msg" is a real failure text.
bool isRejection(const QJsonDocument &reply)
{
    // A reply that is no JSON object gives an undefined value here and so does not count as a
    // rejection, which would cost the user the saved password.
    const QJsonValue msg = reply.object().value("msg"_L1);
    return msg.isString() && !msg.toString().isEmpty() && !isSuccess(msg.toString());
}

NetworkRequest postRequest(const QString &endpoint, const QJsonObject &body)
{
    NetworkRequest request = NetworkHandler::getDirectInstance()->request();
    request.url(QUrl(endpoint)).body(QJsonDocument(body).toJson(QJsonDocument::Compact));
    return request;
}

NetworkRequest userInfoRequest(const QString &token)
{
    NetworkRequest request = NetworkHandler::getDirectInstance()->request();
    request.url(QUrl(ApiEndpoints::User::Info)).header("Authorization", token.toUtf8());
    return request;
}

// Changes the request it is given and returns it. The parameter is a plain reference, so the
// caller needs a named request that lives until it is sent.
NetworkRequest &addLoginHeaders(NetworkRequest &request)
{
    return request.headers({ { "X-Original-Forwarded-For", Platform::publicIpAddress().toUtf8() },
                             { "User-Agent", Platform::userAgent().toUtf8() },
                             { "Login-Type", "email" } });
}

NetworkRequest loginRequest(const QString &email, const QString &password)
{
    NetworkRequest request = postRequest(ApiEndpoints::Auth::Login,
                                         QJsonObject{ { u"email"_s, email },
                                                      { u"identifier"_s, email },
                                                      { u"password"_s, password } });
    addLoginHeaders(request);
    return request;
}

// Seconds since the epoch from the token's "exp" claim; 0 when it cannot be read.
qint64 jwtExpiresAt(const QString &token)
{
    // A JWT is header.payload.signature. Only the payload is read here, so two parts are enough.
    const QStringList parts = token.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return 0;
    QByteArray payload = parts.at(1).toUtf8();
    // JWTs leave out the Base64 padding. It is filled up to a multiple of four: a payload of 10
    // characters gets two "=".
    while (payload.size() % 4 != 0)
        payload.append('=');
    const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding));
    if (!document.isObject())
        return 0;
    const QJsonValue exp = document.object().value("exp"_L1);
    if (exp.isDouble()) {
        const double value = std::trunc(exp.toDouble());
        // Out of the 64-bit range cannot be converted; such a claim is unreadable.
        if (!(std::abs(value) < 9.2e18))
            return 0;
        return static_cast<qint64>(value);
    }
    // A date written as text counts when it is a whole decimal number: "1700000000" is read,
    // "1.7e9" gives 0.
    if (exp.isString()) {
        bool ok = false;
        const qint64 value = exp.toString().toLongLong(&ok, 10);
        return ok ? value : 0;
    }
    return 0;
}

} // namespace

AuthHandler *AuthHandler::getInstance()
{
    return ProgramObjects::one<AuthHandler>([] {
        auto *handler = new AuthHandler;
        // These functions keep the bare pointer to the handler, so they must not outlive it; the
        // connection to destroyed() below takes them back.
        Session::setAuthority({
                [handler] { return handler->authToken(); },
                [handler] { return handler->sessionGeneration(); },
                [handler](const QString &failedToken, std::function<void(bool)> done) {
                    handler->renewFor(failedToken, std::move(done));
                },
        });
        // The session has no authority once it is gone.
        connect(handler, &QObject::destroyed, [] { Session::setAuthority({}); });
        return handler;
    });
}

AuthHandler::AuthHandler() = default;

AuthHandler::~AuthHandler() = default;

// ---- Session ------------------------------------------------------------------------------

void AuthHandler::setAuthToken(const QString &token)
{
    m_authToken = token;
    // The token and its expiry have to change together, since tokenIsExpired() looks at the expiry
    // alone. A token without a readable date gets 0.
    m_tokenExpiresAt = jwtExpiresAt(token);
    const QString expiry = m_tokenExpiresAt > 0
            ? QDateTime::fromSecsSinceEpoch(m_tokenExpiresAt, QTimeZone::UTC).toString(Qt::ISODate)
            : u"(unknown)"_s;
    qCDebug(lcAuth).noquote().nospace() << "[AuthHandler] Auth token expiry: " << expiry;
}

// An unknown expiry (0) never counts as expired; the backend's refusal then decides. The clock is
// cut to whole seconds: with an expiry of 1000, 999999 ms is still valid and 1000000 ms is not.
bool AuthHandler::tokenIsExpired() const
{
    // By the backend's clock: a computer clock set ahead does not end the login early.
    return m_tokenExpiresAt > 0 && BackendClock::nowMsecs() / 1000 >= m_tokenExpiresAt;
}

void AuthHandler::setLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void AuthHandler::setInitializing(bool initializing)
{
    m_isInitializing = initializing;
    emit isInitializingChanged();
}

// Signs in and returns once the backend has answered; the outcome is both returned and signalled.
// Loading ends before any outcome is signalled, so a slot that reacts to the signal finds the
// handler idle. A 401 or 403 means wrong credentials here, not an expired session.
bool AuthHandler::login(const QString &email, const QString &password)
{
    setLoading(true);
    try {
        const QJsonDocument reply = loginRequest(email, password).post();
        const auto response = API::fromJson<API::LoginResponse>(reply.object());
        setLoading(false);
        // A success without a token is no session.
        if (!isSuccess(response.msg) || response.token.isEmpty()) {
            emit loginFailed(serverText(response.msg, u"Login failed."_s), replyKind(response.msg));
            return false;
        }
        // The whole session is in place before the first signal, because slots may read the token
        // and the e-mail at once.
        startSession(response.token, email, password);
        emit isLoggedInChanged();
        emit userEmailChanged();
        emit loginSucceeded();
        return true;
    } catch (const NetworkError &error) {
        setLoading(false);
        emit loginFailed(error.isAuthError() ? u"Invalid email or password"_s
                                             : error.userText(u"Login failed."_s),
                         failureKind(error));
        return false;
    }
}

// Takes over a new session for login() and registerAccount(), which emit the signals about it
// themselves. The new generation makes re-login replies for the session before it stale. A failed
// save does not undo the sign-in: the session goes on in memory, and credentialsNotSaved() says
// that it will not be there at the next start.
void AuthHandler::startSession(const QString &token, const QString &email, const QString &password)
{
    setAuthToken(token);
    m_userEmail = email;
    m_savedPassword = password;
    ++m_sessionGeneration;
    if (saveCredentials())
        return;
    const CredentialStore::SaveFailure failure = CredentialStore::saveFailure();
    // The cause is the index, so the order here must follow the enum of
    // CredentialStore::SaveFailure. The empty first entry stands for a cause that is not known:
    // nothing more is logged, but the signal is still sent.
    static constexpr const char *causes[] = { "", "readOnly", "full" };
    const QString cause = QString::fromLatin1(causes[failure.cause]);
    if (!cause.isEmpty())
        qCWarning(lcAuth).noquote()
                << "[AuthHandler] The sign-in was not saved:" << failure.folder
                << (failure.cause == CredentialStore::SaveFailure::Full ? "is on a full disk"
                                                                        : "is read-only");
    emit credentialsNotSaved(cause, failure.folder);
}

bool AuthHandler::saveCredentials()
{
    qCDebug(lcAuth).noquote().nospace()
            << "[AuthHandler] Saving credentials to: " << CredentialStore::fileName();
    if (!CredentialStore::save({ m_authToken, m_userEmail, m_savedPassword, m_tokenExpiresAt })) {
        qCWarning(lcAuth) << "[AuthHandler] Credentials could not be saved";
        return false;
    }
    qCDebug(lcAuth) << "[AuthHandler] Credentials saved";
    return true;
}

// Replaces the session's values in memory without any signal; initializeSession() emits them once
// it knows whether the session holds.
void AuthHandler::loadCredentials()
{
    qCDebug(lcAuth).noquote().nospace()
            << "[AuthHandler] Loading credentials from: " << CredentialStore::fileName();
    const SavedCredentials saved = CredentialStore::load();
    m_authToken = saved.token;
    m_userEmail = saved.email;
    m_savedPassword = saved.password;
    m_tokenExpiresAt = saved.tokenExpiresAt;
    // Credentials saved without a usable expiry get it from the token itself.
    if (!m_authToken.isEmpty() && m_tokenExpiresAt < 1)
        m_tokenExpiresAt = jwtExpiresAt(m_authToken);
    qCDebug(lcAuth).noquote().nospace()
            << "[AuthHandler] Token loaded: " << (m_authToken.isEmpty() ? "empty" : "exists");
}

void AuthHandler::clearCredentials()
{
    qCDebug(lcAuth) << "[AuthHandler] Clearing credentials";
    if (!CredentialStore::clear()) {
        // What cannot be removed from the file must not be readable at the next start.
        qCWarning(lcAuth)
                << "[AuthHandler] Saved credentials could not be removed; forgetting their key";
        SecureStore::forgetKey();
    }
}

// Clears what belongs to the session in memory, but neither m_savedPassword nor the stored
// credentials: initializeSession() keeps those when the backend could not be reached. The
// user-information marks go as well, or a request of the old session could hold up the first one
// of the next. It emits nothing, so callers can finish clearing before any slot runs.
void AuthHandler::resetSessionState()
{
    m_authToken.clear();
    m_userEmail.clear();
    m_tokenExpiresAt = 0;
    m_userInfoInFlight = false;
    m_userInfoAgain = false;
    m_inFlightToken.clear();
    m_userBalance = 0;
    m_userGiftAmount = 0;
    m_userReferCode.clear();
    ++m_sessionGeneration;
}

void AuthHandler::emitSessionCleared()
{
    emit isLoggedInChanged();
    emit userEmailChanged();
    emit userBalanceChanged();
    emit userGiftAmountChanged();
    emit userReferCodeChanged();
}

// Ends a session whose renewal was refused: forgets the saved password and stored credentials.
void AuthHandler::endExpiredSession()
{
    resetSessionState();
    m_savedPassword.clear();
    clearCredentials();
    emitSessionCleared();
    // sessionExpired() is also sent at a start with nothing saved; sessionRefused() adds that a
    // saved sign-in was turned down or could not be renewed.
    emit sessionExpired();
    emit sessionRefused();
}

// Renews the token with the saved password and waits for the answer. True means renewed; false
// with authFailed set means the backend rejected the login; false without it covers the rest, from
// missing credentials to a failed connection. Nothing is cleared here: whether a rejection ends
// the session is up to the caller.
bool AuthHandler::reauthenticateWithSavedPassword(bool *authFailed)
{
    if (authFailed)
        *authFailed = false;
    if (!canReauthenticate())
        return false;
    // Taken before the request and compared after it, since a sign-out or another sign-in may
    // happen during the wait.
    const quint64 generation = m_sessionGeneration;
    try {
        const QJsonDocument reply = loginRequest(m_userEmail, m_savedPassword).post();
        return takeReloginReply(generation, reply, authFailed);
    } catch (const NetworkError &error) {
        takeReloginError(generation, error, authFailed);
        return false;
    }
}

void AuthHandler::reauthenticateAsync(std::function<void(bool renewed, bool authFailed)> done)
{
    // With no saved credentials done runs before this method returns, so callers must have their
    // own state ready before the call.
    if (!canReauthenticate()) {
        done(false, false);
        return;
    }
    const quint64 generation = m_sessionGeneration;
    loginRequest(m_userEmail, m_savedPassword)
            .postAsync(
                    this,
                    [this, generation, done](const QJsonDocument &reply) {
                        bool authFailed = false;
                        const bool renewed = takeReloginReply(generation, reply, &authFailed);
                        done(renewed, authFailed);
                    },
                    [this, generation, done](const NetworkError &error) {
                        bool authFailed = false;
                        takeReloginError(generation, error, &authFailed);
                        done(false, authFailed);
                    });
}

bool AuthHandler::canReauthenticate() const
{
    if (m_userEmail.isEmpty() || m_savedPassword.isEmpty()) {
        qCDebug(lcAuth) << "[AuthHandler] reauthenticate: missing saved credentials";
        return false;
    }
    qCDebug(lcAuth) << "[AuthHandler] reauthenticate: calling login endpoint";
    return true;
}

// A re-login reply of the session generation: the renewed token is taken, a rejection told
// through authFailed.
bool AuthHandler::takeReloginReply(quint64 generation, const QJsonDocument &reply, bool *authFailed)
{
    // authFailed stays false here, so a late reply to an old login cannot end the session that
    // took its place.
    if (generation != m_sessionGeneration) {
        qCDebug(lcAuth) << "[AuthHandler] reauthenticate: session changed meanwhile; reply dropped";
        return false;
    }
    const auto response = API::fromJson<API::LoginResponse>(reply.object());
    if (isSuccess(response.msg) && !response.token.isEmpty()) {
        // The generation stays the same, as this is still the same session. When the save fails,
        // the renewed token is kept in memory all the same.
        setAuthToken(response.token);
        saveCredentials();
        qCDebug(lcAuth) << "[AuthHandler] reauthenticate: token renewed";
        return true;
    }
    qCDebug(lcAuth) << "[AuthHandler] reauthenticate: login rejected";
    // Only a real rejection forgets the password; an unreadable reply is a passing failure.
    reportCheckFailure(authFailed, isRejection(reply), u"Login failed."_s, Failure::Unknown);
    return false;
}

void AuthHandler::takeReloginError(quint64 generation, const NetworkError &error, bool *authFailed)
{
    qCDebug(lcAuth).noquote().nospace() << "[AuthHandler] reauthenticate error: " << error.message()
                                        << " httpStatus: " << error.httpStatusCode();
    // A late error of an earlier session is dropped without a signal, as the user has moved on
    // from it.
    if (generation != m_sessionGeneration)
        return;
    reportCheckFailure(authFailed, error.isAuthError(), error.userText(u"Login failed."_s),
                       error.kind());
}

// A rejected login or token is told through authFailed; any other failure as
// tokenValidationFailed.
void AuthHandler::reportCheckFailure(bool *authFailed, bool rejected, const QString &text,
                                     Failure::Kind kind)
{
    // A caller that passes no authFailed learns of a rejection only from the false result.
    if (!rejected)
        emit tokenValidationFailed(text, kind);
    else if (authFailed)
        *authFailed = true;
}

// Asks the backend whether the token still holds by fetching the user's information, which is
// applied at the same time. A reply that arrives but is no success counts as a refused token,
// while a failed connection only emits tokenValidationFailed().
bool AuthHandler::validateCurrentToken(bool *authFailed)
{
    if (authFailed)
        *authFailed = false;
    if (m_authToken.isEmpty()) {
        qCDebug(lcAuth) << "[AuthHandler] validateToken: token is empty";
        return false;
    }
    qCDebug(lcAuth).noquote().nospace()
            << "[AuthHandler] validateToken: calling " << ApiEndpoints::User::Info;
    // A copy, because m_authToken may change during the wait; the answer then says nothing about
    // the new token.
    const QString token = m_authToken;
    try {
        const QJsonDocument reply = userInfoRequest(token).get();
        if (token != m_authToken)
            return false; // signed out or renewed meanwhile
        if (applyUserInfoReply(reply))
            return true;
        qCDebug(lcAuth) << "[AuthHandler] validateToken: msg is not 'success'";
        if (authFailed)
            *authFailed = true;
        return false;
    } catch (const NetworkError &error) {
        qCDebug(lcAuth).noquote().nospace()
                << "[AuthHandler] validateToken error: " << error.message()
                << " httpStatus: " << error.httpStatusCode();
        if (token != m_authToken)
            return false;
        reportCheckFailure(authFailed, error.isAuthError(), error.userText(UserInfoFailed),
                           error.kind());
        return false;
    }
}

// Checks the expiry first, which spares a request that is bound to be refused, and then asks the
// backend. The saved password is used only for an expired or refused token: after a passing
// failure the result is false and the session stays.
bool AuthHandler::validateToken()
{
    if (tokenIsExpired()) {
        qCDebug(lcAuth) << "[AuthHandler] validateToken: token expired";
        return reauthenticateWithSavedPassword();
    }
    bool authFailed = false;
    if (validateCurrentToken(&authFailed))
        return true;
    if (!authFailed)
        return false;
    return reauthenticateWithSavedPassword();
}

bool AuthHandler::recoverFromAuthFailure(const QString &failedToken)
{
    // Through the request layer's one renewal guard.
    return Session::renew(failedToken);
}

// Renews the login for a request that was refused with failedToken. If that request went out with
// token A and the session already holds B, done(true) comes at once and no second login is made.
void AuthHandler::renewFor(const QString &failedToken, std::function<void(bool)> done)
{
    // A renewed login answers for the older token; when signed out there is nothing renewed.
    if (!failedToken.isEmpty() && !m_authToken.isEmpty() && failedToken != m_authToken) {
        qCDebug(lcAuth) << "[AuthHandler] Auth failure was for an older token; using renewed token";
        done(true);
        return;
    }
    // Nobody is signed in and no e-mail is known, so there is nothing to renew. With an e-mail but
    // no token the login is still tried.
    if (failedToken.isEmpty() && m_authToken.isEmpty() && m_userEmail.isEmpty()) {
        done(false);
        return;
    }
    qCDebug(lcAuth) << "[AuthHandler] Recovering from auth failure with saved credentials";
    // A refused re-login ends the session, as a refused user-information renewal does.
    const quint64 generation = m_sessionGeneration;
    reauthenticateAsync([this, generation, done](bool renewed, bool authFailed) {
        // A refused session is ended before done runs, so the waiting caller already finds it
        // gone.
        if (!renewed)
            endRefusedSession(generation, authFailed);
        done(renewed);
    });
}

// Restores the saved session at start. A token whose date still holds is taken without asking the
// backend; a missing or expired one is replaced through the saved password, which waits for the
// network. initializing is put back to false on each way out, before the signals that tell the
// result.
void AuthHandler::initializeSession()
{
    qCDebug(lcAuth) << "[AuthHandler] initializeSession() called";
    setInitializing(true);

    loadCredentials();
    qCDebug(lcAuth).noquote().nospace()
            << "[AuthHandler] Loaded token: " << (m_authToken.isEmpty() ? "(empty)" : "(exists)");

    if (m_authToken.isEmpty()) {
        qCDebug(lcAuth) << "[AuthHandler] No token found, emitting sessionExpired";
        bool authFailed = false;
        // On success m_authToken holds the new token and the method goes on below as if it had
        // been loaded.
        if (!reauthenticateWithSavedPassword(&authFailed)) {
            if (authFailed) {
                // Only a rejected password is forgotten. When the backend cannot be reached the
                // saved credentials stay for the next start.
                m_savedPassword.clear();
                clearCredentials();
            }
            setInitializing(false);
            emit sessionExpired();
            if (authFailed)
                emit sessionRefused();
            return;
        }
    }

    if (tokenIsExpired()) {
        qCDebug(lcAuth) << "[AuthHandler] Stored token expired; re-authenticating";
        bool authFailed = false;
        if (!reauthenticateWithSavedPassword(&authFailed)) {
            // A backend that cannot be reached keeps the credentials for the next start; a saved
            // sign-in that cannot renew (no e-mail or no password) ends, and the user is told.
            const bool ends = authFailed || !canRenew();
            // Worked out before the password is cleared, since it reads it. A rejected login ends
            // and is told; a password without an e-mail ends and is told; a missing password ends
            // without sessionRefused(); a failed connection with both saved does neither.
            const bool told = authFailed || (ends && !m_savedPassword.isEmpty());
            // The session in memory goes in each of these cases, so the user is signed out for
            // this run even when the stored credentials stay.
            resetSessionState();
            if (ends) {
                m_savedPassword.clear();
                clearCredentials();
            }
            setInitializing(false);
            emitSessionCleared();
            emit sessionExpired();
            if (told)
                emit sessionRefused();
            return;
        }
    }

    qCDebug(lcAuth) << "[AuthHandler] Restoring cached session";
    // Counts the restored session as a new one.
    ++m_sessionGeneration;
    setInitializing(false);
    emit isLoggedInChanged();
    emit userEmailChanged();
    emit sessionRestored();
    // A sign-in saved without its e-mail (an older version was stopped between its saves) is the
    // account's all the same: the account's information names the e-mail, which is saved with it.
    if (m_userEmail.isEmpty())
        refreshUserInfoAsync();
}

// Signs out on this computer only, with no request to the backend. Everything is cleared before
// the first signal, the password among it, so a slot cannot start a renewal that would sign the
// user in again. A registration in progress is dropped too; the password reset keeps its state.
void AuthHandler::logout()
{
    resetSessionState();
    m_savedPassword.clear();
    m_registrationState = RegistrationState::Idle;
    m_regCode.clear();
    clearCredentials();
    emitSessionCleared();
    emit registrationStateChanged();
}

// ---- User information ---------------------------------------------------------------------

void AuthHandler::refreshUserInfo()
{
    if (tokenIsExpired()) {
        qCDebug(lcAuth) << "[AuthHandler] refreshUserInfo: token expired";
        if (!recoverFromAuthFailure(m_authToken))
            return;
    }
    refreshUserInfoAsync();
}

// Through the session like every other call: a refused token is renewed once, shared with every
// call that meets the same renewal, and the request sent again; a refused renewal ends the session
// (and the call), a failed or second refusal changes nothing.
void AuthHandler::refreshUserInfoAsync()
{
    if (m_authToken.isEmpty())
        return;
    // The request in flight was asked for before this one: its answer may be older than what
    // this one asks for, so it is dropped and the request sent again when it comes.
    if (m_userInfoInFlight && m_inFlightToken == m_authToken) {
        m_userInfoAgain = true;
        return;
    }
    // A request under an earlier token does not hold this one up: the mark moves on to the new
    // token, and the old answer, finding another token in m_inFlightToken, leaves it alone.
    m_userInfoInFlight = true;
    m_inFlightToken = m_authToken;
    const QString token = m_authToken;
    // The token the answer was sent with: the renewed one after a resend.
    const auto sentWith = std::make_shared<QString>();
    qCDebug(lcAuth).noquote().nospace()
            << "[AuthHandler] refreshUserInfoAsync: calling " << ApiEndpoints::User::Info;
    // The first function builds the request for each sending and notes its token. Both answers
    // read that note after this method has returned, hence the shared pointer.
    Session::sendAsync(
            this,
            { [sentWith](const QString &sent) {
                 *sentWith = sent;
                 return userInfoRequest(sent);
             },
              QByteArrayLiteral("GET"), Session::Renewal::OnAnyRefusal },
            [this, token, sentWith](const QJsonObject &reply) {
                if (!takeUserInfoReply(token, *sentWith)
                    || applyUserInfoReply(QJsonDocument(reply)))
                    return;
                qCDebug(lcAuth) << "[AuthHandler] refreshUserInfoAsync: msg is not 'success'";
            },
            [this, token, sentWith](const NetworkError &error) {
                if (!takeUserInfoReply(token, *sentWith))
                    return;
                qCDebug(lcAuth).noquote().nospace()
                        << "[AuthHandler] refreshUserInfoAsync error: " << error.message()
                        << " httpStatus: " << error.httpStatusCode();
                // A refusal has already been through the renewal, so only other failures are told
                // here.
                if (!error.isAuthError())
                    emit tokenValidationFailed(error.userText(UserInfoFailed), error.kind());
            });
}

// Clears the in-flight mark of the request's first token; true when the token the answer was
// sent with is still the session's and no later refresh was asked for meanwhile (that one is sent
// now instead).
bool AuthHandler::takeUserInfoReply(const QString &requestToken, const QString &answeredToken)
{
    if (requestToken == m_inFlightToken) {
        m_userInfoInFlight = false;
        m_inFlightToken.clear();
        // The in-flight mark has to be cleared before this call, or refreshUserInfoAsync() would
        // only ask for another round and send nothing.
        if (std::exchange(m_userInfoAgain, false)) {
            refreshUserInfoAsync();
            return false;
        }
    }
    // The token of the last sending counts, not the first: a request begun with A and sent again
    // with the renewed B is accepted while the session holds B. It is empty when nothing was sent.
    return !answeredToken.isEmpty() && answeredToken == m_authToken;
}

// After a failed re-login of generation: when it was refused, or the saved sign-in cannot renew
// (no e-mail or no password saved), the session ends. A passing failure keeps it.
void AuthHandler::endRefusedSession(quint64 generation, bool authFailed)
{
    // The generation keeps a late answer from ending a newer session, and isLoggedIn() keeps a
    // user who has signed out from being told that the session expired.
    if (generation == m_sessionGeneration && isLoggedIn() && (authFailed || !canRenew()))
        endExpiredSession();
}

bool AuthHandler::canRenew() const
{
    return !m_userEmail.isEmpty() && !m_savedPassword.isEmpty();
}

// Applies a user-information reply; false when it is not a success.
bool AuthHandler::applyUserInfoReply(const QJsonDocument &reply)
{
    const QJsonObject object = reply.object();
    if (!isSuccess(object.value("msg"_L1).toString()))
        return false;
    // A success without "data" still confirms the token; the balance and the other values stay as
    // they were.
    if (object.contains("data"_L1))
        applyUserInfo(API::fromJson<API::User>(object.value("data"_L1).toObject()));
    return true;
}

void AuthHandler::applyUserInfo(const API::User &user)
{
    // Fills in only a missing e-mail, from the first e-mail method that names one. It is saved at
    // once because a renewal needs it.
    if (m_userEmail.isEmpty()) {
        for (const API::UserAuthMethod &method : user.auth_methods) {
            if (method.auth_type != "email"_L1 || method.auth_identifier.isEmpty())
                continue;
            m_userEmail = method.auth_identifier;
            emit userEmailChanged();
            saveCredentials();
            break;
        }
    }
    // The backend counts in hundredths: 1250 becomes 12.5. The same amount gives the same
    // quotient, so comparing with != signals real changes only.
    const double balance = user.balance / 100.0;
    if (balance != m_userBalance) {
        m_userBalance = balance;
        emit userBalanceChanged();
    }
    const double giftAmount = user.gift_amount / 100.0;
    if (giftAmount != m_userGiftAmount) {
        m_userGiftAmount = giftAmount;
        emit userGiftAmountChanged();
    }
    if (user.refer_code != m_userReferCode) {
        m_userReferCode = user.refer_code;
        emit userReferCodeChanged();
    }
}

// ---- Registration and password reset ------------------------------------------------------

void AuthHandler::setFlowState(RegistrationState state)
{
    m_registrationState = state;
    emit registrationStateChanged();
}

void AuthHandler::setFlowState(PasswordResetState state)
{
    m_passwordResetState = state;
    emit passwordResetStateChanged();
}

// Starts a step of a flow. Its outcome applies when the backend answers, also when the flow was
// left meanwhile: the view then shows that outcome at its next visit.
template<typename State>
void AuthHandler::beginFlowStep(State running)
{
    // Loading and the flow's state are both set before either signal, so a slot of one does not
    // read the old value of the other.
    m_isLoading = true;
    if constexpr (std::is_same_v<State, RegistrationState>)
        m_registrationState = running;
    else
        m_passwordResetState = running;
    emit isLoadingChanged();
    if constexpr (std::is_same_v<State, RegistrationState>)
        emit registrationStateChanged();
    else
        emit passwordResetStateChanged();
}

void AuthHandler::sendVerificationCode(const QString &email)
{
    sendCode<RegistrationState>(email);
}

void AuthHandler::sendPasswordResetCode(const QString &email)
{
    sendCode<PasswordResetState>(email);
}

void AuthHandler::verifyCode(const QString &email, const QString &code)
{
    checkCode<RegistrationState>(email, code);
}

void AuthHandler::verifyPasswordResetCode(const QString &email, const QString &code)
{
    checkCode<PasswordResetState>(email, code);
}

// Asks the backend to send a code, for registration (type 1) or password reset (type 2). The state
// parameter picks the flow, its state member and its signals.
template<typename State>
void AuthHandler::sendCode(const QString &email)
{
    constexpr bool registration = std::is_same_v<State, RegistrationState>;
    const auto failed = [this](const QString &text, Failure::Kind kind) {
        // Back to Idle, from where a code can be asked for again. The state changes before the
        // failure is signalled, so the slot can start the next try.
        setFlowState(State::Idle);
        if (registration)
            emit verificationCodeFailed(text, kind);
        else
            emit passwordResetCodeFailed(text, kind);
    };
    const QString fallback = u"Failed to send code"_s;
    beginFlowStep(State::SendingCode);
    try {
        const QJsonDocument reply = postRequest(ApiEndpoints::Common::SendCode,
                                                QJsonObject{ { u"email"_s, email },
                                                             { u"type"_s, registration ? 1 : 2 } })
                                            .post();
        setLoading(false);
        const auto response = API::fromJson<API::SendCodeResponse>(reply.object());
        // Both have to agree: a reply that says success with a false status is a failure and gets
        // the fallback text.
        if (!isSuccess(response.msg) || !response.status) {
            failed(serverText(response.msg, fallback), replyKind(response.msg));
            return;
        }
        setFlowState(State::CodeSent);
        if (registration)
            emit verificationCodeSent();
        else
            emit passwordResetCodeSent();
    } catch (const NetworkError &error) {
        setLoading(false);
        failed(failureText(error, fallback), failureKind(error));
    }
}

// Has the backend check the code the user typed. A code that passes is kept in m_regCode or
// m_resetCode, because registerAccount() and resetPassword() have to send it again.
template<typename State>
void AuthHandler::checkCode(const QString &email, const QString &code)
{
    constexpr bool registration = std::is_same_v<State, RegistrationState>;
    const auto failed = [this](const QString &text, Failure::Kind kind) {
        // Back to CodeSent, not Idle: the code already sent may still be right, and the user can
        // type it again.
        setFlowState(State::CodeSent);
        if (registration)
            emit codeVerificationFailed(text, kind);
        else
            emit passwordResetCodeVerificationFailed(text, kind);
    };
    const QString fallback = u"Invalid code"_s;
    beginFlowStep(State::VerifyingCode);
    try {
        const QJsonDocument reply = postRequest(ApiEndpoints::Common::CheckCode,
                                                QJsonObject{ { u"method"_s, u"email"_s },
                                                             { u"account"_s, email },
                                                             { u"code"_s, code },
                                                             { u"type"_s, registration ? 1 : 2 } })
                                            .post();
        setLoading(false);
        const auto response = API::fromJson<API::CheckCodeResponse>(reply.object());
        if (!isSuccess(response.msg) || !response.status) {
            failed(serverText(response.msg, fallback), replyKind(response.msg));
            return;
        }
        (registration ? m_regCode : m_resetCode) = code;
        setFlowState(State::CodeVerified);
        if (registration)
            emit codeVerified();
        else
            emit passwordResetCodeVerified();
    } catch (const NetworkError &error) {
        setLoading(false);
        failed(failureText(error, fallback), failureKind(error));
    }
}

// Creates the account and signs in with it. The code goes out as checkCode() left it in m_regCode,
// so that step has to succeed first; it is not checked again here.
void AuthHandler::registerAccount(const QString &email, const QString &password,
                                  const QString &inviteCode)
{
    const auto failed = [this](const QString &text, Failure::Kind kind) {
        // The code stays verified and kept, so the user can try again, for instance with another
        // password, without a new code.
        setFlowState(RegistrationState::CodeVerified);
        emit registrationFailed(text, kind);
    };
    const QString fallback = u"Registration failed"_s;
    QJsonObject body{ { u"email"_s, email },
                      { u"identifier"_s, email },
                      { u"password"_s, password },
                      { u"domain"_s, QString::fromLatin1(AppInfo::DisplayName) },
                      { u"code"_s, m_regCode } };
    // The key is left out when there is no invitation, not sent empty.
    if (!inviteCode.isEmpty())
        body.insert(u"invite"_s, inviteCode);

    beginFlowStep(RegistrationState::Registering);
    try {
        NetworkRequest request = postRequest(ApiEndpoints::Auth::Register, body);
        const QJsonDocument reply = addLoginHeaders(request).post();
        setLoading(false);
        const auto response = API::fromJson<API::LoginResponse>(reply.object());
        // A success without a token is no session.
        if (!isSuccess(response.msg) || response.token.isEmpty()) {
            failed(serverText(response.msg, fallback), replyKind(response.msg));
            return;
        }
        // The reply carries a token as a login's does, so the new account is signed in without a
        // second request.
        startSession(response.token, email, password);
        m_registrationState = RegistrationState::Completed;
        emit registrationStateChanged();
        emit isLoggedInChanged();
        emit userEmailChanged();
        emit registrationSucceeded();
    } catch (const NetworkError &error) {
        setLoading(false);
        failed(failureText(error, fallback), failureKind(error));
    }
}

// Sets a new password with the code checkCode() kept in m_resetCode. The reply brings no session:
// a user who is signed out stays so and signs in with the new password.
void AuthHandler::resetPassword(const QString &email, const QString &password)
{
    const QString fallback = u"Failed to reset password"_s;
    beginFlowStep(PasswordResetState::Resetting);
    try {
        const QJsonDocument reply = postRequest(ApiEndpoints::Auth::ResetPassword,
                                                QJsonObject{ { u"email"_s, email },
                                                             { u"identifier"_s, email },
                                                             { u"password"_s, password },
                                                             { u"code"_s, m_resetCode } })
                                            .post();
        setLoading(false);
        const QString msg = reply.object().value("msg"_L1).toString();
        if (!isSuccess(msg)) {
            // As after a failed registration, the verified code stays usable for another try.
            setFlowState(PasswordResetState::CodeVerified);
            emit passwordResetFailed(serverText(msg, fallback), replyKind(msg));
            return;
        }
        // When the signed-in account changes its own password, the saved copy has to follow. With
        // the old one the next renewal would be rejected and end the session. Case is ignored, as
        // the address may be typed differently than at sign-in.
        if (isLoggedIn() && email.compare(m_userEmail, Qt::CaseInsensitive) == 0) {
            m_savedPassword = password;
            saveCredentials();
        }
        setFlowState(PasswordResetState::Completed);
        emit passwordResetSucceeded();
    } catch (const NetworkError &error) {
        setLoading(false);
        setFlowState(PasswordResetState::CodeVerified);
        emit passwordResetFailed(failureText(error, fallback), failureKind(error));
    }
}

void AuthHandler::resetRegistrationState()
{
    m_registrationState = RegistrationState::Idle;
    // Without this a later registerAccount() could send the code of an earlier visit.
    m_regCode.clear();
    emit registrationStateChanged();
}

void AuthHandler::resetPasswordResetState()
{
    m_passwordResetState = PasswordResetState::Idle;
    m_resetCode.clear();
    emit passwordResetStateChanged();
}
