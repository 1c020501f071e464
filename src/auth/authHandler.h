#pragma once

#include "network/failure.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class NetworkError;
class QJsonDocument;

namespace API {
struct User;
}

// The account session: sign-in, saved credentials, token expiry and re-login, user information,
// and the registration and password-reset flows with e-mail codes.
class AuthHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(bool isInitializing READ isInitializing NOTIFY isInitializingChanged FINAL)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userEmailChanged FINAL)
    Q_PROPERTY(double userBalance READ userBalance NOTIFY userBalanceChanged FINAL)
    Q_PROPERTY(double userGiftAmount READ userGiftAmount NOTIFY userGiftAmountChanged FINAL)
    Q_PROPERTY(QString userReferCode READ userReferCode NOTIFY userReferCodeChanged FINAL)
    Q_PROPERTY(RegistrationState registrationState READ registrationState NOTIFY
                       registrationStateChanged FINAL)
    Q_PROPERTY(PasswordResetState passwordResetState READ passwordResetState NOTIFY
                       passwordResetStateChanged FINAL)

public:
    enum class RegistrationState {
        Idle = 0,
        SendingCode = 1,
        CodeSent = 2,
        VerifyingCode = 3,
        CodeVerified = 4,
        Registering = 5,
        Completed = 6,
    };
    Q_ENUM(RegistrationState)

    enum class PasswordResetState {
        Idle = 0,
        SendingCode = 1,
        CodeSent = 2,
        VerifyingCode = 3,
        CodeVerified = 4,
        Resetting = 5,
        Completed = 6,
    };
    Q_ENUM(PasswordResetState)

    static AuthHandler *getInstance();
    ~AuthHandler() override;

    QString authToken() const { return m_authToken; }
    bool isLoggedIn() const { return !m_authToken.isEmpty(); }
    bool isLoading() const { return m_isLoading; }
    bool isInitializing() const { return m_isInitializing; }
    QString userEmail() const { return m_userEmail; }
    double userBalance() const { return m_userBalance; }
    double userGiftAmount() const { return m_userGiftAmount; }
    QString userReferCode() const { return m_userReferCode; }
    RegistrationState registrationState() const { return m_registrationState; }
    PasswordResetState passwordResetState() const { return m_passwordResetState; }
    // Moves on every login change (sign-in, registration, restore, sign-out, reset): the one
    // session counter that every handler reads through the request layer.
    quint64 sessionGeneration() const { return m_sessionGeneration; }

signals:
    void isLoggedInChanged();
    void isLoadingChanged();
    void isInitializingChanged();
    void userEmailChanged();
    void registrationStateChanged();
    void loginFailed(const QString &error, Failure::Kind kind);
    void loginSucceeded();
    void verificationCodeSent();
    void verificationCodeFailed(const QString &error, Failure::Kind kind);
    void codeVerified();
    void codeVerificationFailed(const QString &error, Failure::Kind kind);
    void registrationSucceeded();
    void registrationFailed(const QString &error, Failure::Kind kind);
    void sessionRestored();
    void sessionExpired();
    // The backend refused the session and its renewal (the password changed elsewhere): the
    // account has to sign in again. Follows sessionExpired.
    void sessionRefused();
    void tokenValidationFailed(const QString &error, Failure::Kind kind);
    void userBalanceChanged();
    void userGiftAmountChanged();
    void userReferCodeChanged();
    void passwordResetStateChanged();
    void passwordResetCodeSent();
    void passwordResetCodeFailed(const QString &error, Failure::Kind kind);
    void passwordResetCodeVerified();
    void passwordResetCodeVerificationFailed(const QString &error, Failure::Kind kind);
    void passwordResetSucceeded();
    void passwordResetFailed(const QString &error, Failure::Kind kind);
    // A sign-in that holds for this run but could not be saved for the next start, and why:
    // cause "readOnly" or "full" with the folder that refused it, or both empty when not known.
    void credentialsNotSaved(const QString &cause, const QString &folder);

public slots:
    bool login(const QString &email, const QString &password);
    void logout();
    void sendVerificationCode(const QString &email);
    void verifyCode(const QString &email, const QString &code);
    void registerAccount(const QString &email, const QString &password,
                         const QString &inviteCode = QString());
    void resetRegistrationState();
    void sendPasswordResetCode(const QString &email);
    void verifyPasswordResetCode(const QString &email, const QString &code);
    void resetPassword(const QString &email, const QString &password);
    void resetPasswordResetState();
    void initializeSession();
    bool validateToken();
    void refreshUserInfo();
    // Signs in again with the saved password unless the login was renewed since failedToken
    // was sent. True when the caller may retry with authToken(). A re-login the backend refuses
    // ends the session; while one runs (the request layer's one guard), another call sends none
    // and waits for its outcome.
    bool recoverFromAuthFailure(const QString &failedToken = QString());

protected:
    // Tests derive stand-ins that control the session start.
    AuthHandler();
    void setInitializing(bool initializing);

private:
    void setAuthToken(const QString &token);
    void startSession(const QString &token, const QString &email, const QString &password);
    bool saveCredentials();
    void loadCredentials();
    void clearCredentials();
    void resetSessionState();
    void emitSessionCleared();
    void endExpiredSession();
    void endRefusedSession(quint64 generation, bool authFailed);
    // The renewal the request layer runs under its guard; done gets whether it renewed.
    void renewFor(const QString &failedToken, std::function<void(bool)> done);
    bool tokenIsExpired() const;
    bool reauthenticateWithSavedPassword(bool *authFailed = nullptr);
    // The re-login without waiting; done gets whether it renewed and whether it was refused.
    void reauthenticateAsync(std::function<void(bool renewed, bool authFailed)> done);
    bool canReauthenticate() const;
    // Whether the saved sign-in can be renewed: its e-mail and password are both saved.
    bool canRenew() const;
    bool takeReloginReply(quint64 generation, const QJsonDocument &reply, bool *authFailed);
    void takeReloginError(quint64 generation, const NetworkError &error, bool *authFailed);
    bool validateCurrentToken(bool *authFailed = nullptr);
    void reportCheckFailure(bool *authFailed, bool rejected, const QString &text,
                            Failure::Kind kind);

    bool applyUserInfoReply(const QJsonDocument &reply);
    void applyUserInfo(const API::User &user);
    void refreshUserInfoAsync();
    bool takeUserInfoReply(const QString &requestToken, const QString &answeredToken);

    void setLoading(bool loading);
    // The two flows share their steps; State (RegistrationState or PasswordResetState) picks the
    // flow.
    void setFlowState(RegistrationState state);
    void setFlowState(PasswordResetState state);
    template<typename State>
    void beginFlowStep(State running);
    template<typename State>
    void sendCode(const QString &email);
    template<typename State>
    void checkCode(const QString &email, const QString &code);

    QString m_authToken;
    QString m_userEmail;
    QString m_savedPassword;
    qint64 m_tokenExpiresAt = 0;
    bool m_isLoading = false;
    bool m_isInitializing = false;
    bool m_userInfoInFlight = false;
    // A refresh was asked for while one was in flight.
    bool m_userInfoAgain = false;
    QString m_inFlightToken;
    RegistrationState m_registrationState = RegistrationState::Idle;
    double m_userBalance = 0;
    double m_userGiftAmount = 0;
    QString m_userReferCode;
    QString m_regCode;
    PasswordResetState m_passwordResetState = PasswordResetState::Idle;
    QString m_resetCode;

    // Bumped whenever the signed-in account changes (sign-in, registration, sign-out, reset),
    // so a re-login reply that arrives afterwards is dropped.
    quint64 m_sessionGeneration = 0;
};
