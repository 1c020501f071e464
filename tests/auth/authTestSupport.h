#pragma once

// Helpers shared by the account-session tests: tokens, a recorder of AuthHandler's signals in
// emission order, the stored Auth group, a watch on every log line for secrets, and the state
// and checks every suite sets up the same way.

#include "appsettings.h"
#include "auth/authHandler.h"
#include "fakeBackend.h"
#include "log.h"
#include "signInSupport.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

Q_DECLARE_METATYPE(FakeBackend::Reply)

namespace AuthTest {

using namespace Qt::StringLiterals;
using TestSupport::LoginPath;
using TestSupport::loginReply;

inline QString base64Url(const QByteArray &bytes, bool keepPadding = false)
{
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!keepPadding)
        options |= QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(bytes.toBase64(options));
}

// A token with the given payload; each call makes a distinct token.
inline QString tokenWithPayload(const QByteArray &payloadJson, bool keepPadding = false)
{
    static int serial = 0;
    return base64Url(R"({"alg":"HS256","typ":"JWT"})") + u'.' + base64Url(payloadJson, keepPadding)
            + u'.' + base64Url("signature-" + QByteArray::number(++serial));
}

inline QString tokenExpiringAt(qint64 exp)
{
    static int serial = 0;
    return tokenWithPayload(
            QJsonDocument(QJsonObject{ { u"exp"_s, double(exp) }, { u"jti"_s, ++serial } })
                    .toJson(QJsonDocument::Compact));
}

inline qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

inline QString validToken()
{
    return tokenExpiringAt(now() + 3600);
}

inline QString expiredToken()
{
    return tokenExpiringAt(now() - 3600);
}

inline FakeBackend::Reply userInfoReply(double balance, double giftAmount, const QString &referCode)
{
    return FakeBackend::success(QJsonObject{ { u"balance"_s, balance },
                                             { u"gift_amount"_s, giftAmount },
                                             { u"refer_code"_s, referCode } });
}

// The stored value of a key of the Auth group, as the INI file holds it.
inline QVariant stored(const QString &key)
{
    return openAppSettings()->value(u"Auth/"_s + key);
}

inline QStringList storedKeys()
{
    auto settings = openAppSettings();
    settings->beginGroup(u"Auth"_s);
    QStringList keys = settings->childKeys();
    keys.sort();
    return keys;
}

inline void store(const QString &key, const QVariant &value)
{
    auto settings = openAppSettings();
    settings->setValue(u"Auth/"_s + key, value);
    settings->sync();
}

inline void clearSettings()
{
    auto settings = openAppSettings();
    settings->clear();
    settings->sync();
}

inline QByteArray iniText()
{
    QFile file(openAppSettings()->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records AuthHandler's signals as "name" or "name(argument)" in emission order; state signals
// carry the state they announce, e.g. "registrationStateChanged(2)".
class SignalLog : public QObject
{
public:
    explicit SignalLog(AuthHandler *auth) : m_auth(auth)
    {
        const auto plain = [this](const char *name) {
            return [this, name] { m_entries << QString::fromLatin1(name); };
        };
        const auto text = [this](const char *name) {
            return [this, name](const QString &argument) {
                m_entries << QString::fromLatin1(name) + u'(' + argument + u')';
            };
        };
        connect(auth, &AuthHandler::isLoggedInChanged, this, plain("isLoggedInChanged"));
        connect(auth, &AuthHandler::isLoadingChanged, this,
                [this] { m_entries << u"isLoadingChanged(%1)"_s.arg(m_auth->isLoading()); });
        connect(auth, &AuthHandler::isInitializingChanged, this, [this] {
            m_entries << u"isInitializingChanged(%1)"_s.arg(m_auth->isInitializing());
        });
        connect(auth, &AuthHandler::userEmailChanged, this, plain("userEmailChanged"));
        connect(auth, &AuthHandler::registrationStateChanged, this, [this] {
            m_entries << u"registrationStateChanged(%1)"_s.arg(int(m_auth->registrationState()));
        });
        connect(auth, &AuthHandler::loginFailed, this, text("loginFailed"));
        connect(auth, &AuthHandler::loginSucceeded, this, plain("loginSucceeded"));
        connect(auth, &AuthHandler::verificationCodeSent, this, plain("verificationCodeSent"));
        connect(auth, &AuthHandler::verificationCodeFailed, this, text("verificationCodeFailed"));
        connect(auth, &AuthHandler::codeVerified, this, plain("codeVerified"));
        connect(auth, &AuthHandler::codeVerificationFailed, this, text("codeVerificationFailed"));
        connect(auth, &AuthHandler::registrationSucceeded, this, plain("registrationSucceeded"));
        connect(auth, &AuthHandler::registrationFailed, this, text("registrationFailed"));
        connect(auth, &AuthHandler::sessionRestored, this, plain("sessionRestored"));
        connect(auth, &AuthHandler::sessionExpired, this, plain("sessionExpired"));
        connect(auth, &AuthHandler::tokenValidationFailed, this, text("tokenValidationFailed"));
        connect(auth, &AuthHandler::userBalanceChanged, this, plain("userBalanceChanged"));
        connect(auth, &AuthHandler::userGiftAmountChanged, this, plain("userGiftAmountChanged"));
        connect(auth, &AuthHandler::userReferCodeChanged, this, plain("userReferCodeChanged"));
        connect(auth, &AuthHandler::passwordResetStateChanged, this, [this] {
            m_entries << u"passwordResetStateChanged(%1)"_s.arg(int(m_auth->passwordResetState()));
        });
        connect(auth, &AuthHandler::passwordResetCodeSent, this, plain("passwordResetCodeSent"));
        connect(auth, &AuthHandler::passwordResetCodeFailed, this, text("passwordResetCodeFailed"));
        connect(auth, &AuthHandler::passwordResetCodeVerified, this,
                plain("passwordResetCodeVerified"));
        connect(auth, &AuthHandler::passwordResetCodeVerificationFailed, this,
                text("passwordResetCodeVerificationFailed"));
        connect(auth, &AuthHandler::passwordResetSucceeded, this, plain("passwordResetSucceeded"));
        connect(auth, &AuthHandler::passwordResetFailed, this, text("passwordResetFailed"));
    }

    QStringList entries() const { return m_entries; }
    // The entries without the given signal names.
    QStringList without(const QStringList &names) const
    {
        QStringList kept;
        for (const QString &entry : m_entries) {
            if (!names.contains(entry.section(u'(', 0, 0)))
                kept << entry;
        }
        return kept;
    }
    void clear() { m_entries.clear(); }

private:
    AuthHandler *m_auth;
    QStringList m_entries;
};

// Captures every debug line and, through the log file, every request log line, so a test can
// check that none of them carries a secret.
class LogWatch
{
public:
    static void install() { s_previous = qInstallMessageHandler(&LogWatch::handle); }
    static void reset()
    {
        s_lines.clear();
        QFile::remove(logFile());
    }
    // The lines, debug output and log file together, that contain the secret.
    static QStringList linesContaining(const QString &secret)
    {
        QStringList lines = s_lines;
        QFile file(logFile());
        if (file.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(file.readAll()).split(u'\n');
        QStringList found;
        for (const QString &line : std::as_const(lines)) {
            if (line.contains(secret))
                found << line;
        }
        return found;
    }

private:
    static QString logFile()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/log.txt"_s;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// The handler, the loopback backend and the values no log line may carry, as each suite holds
// them; the suites' init() and cleanup() call resetSession() and verifyNoSecretLogged().
class Suite : public QObject
{
protected:
    AuthHandler *auth = AuthHandler::getInstance();
    FakeBackend *backend = nullptr;
    QStringList secrets;

    void setUpSuite()
    {
        QCoreApplication::setOrganizationName(u"dravelmont"_s);
        QCoreApplication::setApplicationName(u"dravelmont"_s);
        TestSupport::trustTestCertificate();
        LogWatch::install();
        backend = new FakeBackend(-1, this);
    }

    // Remembers a value that no log line may carry.
    QString secret(const QString &value)
    {
        secrets << value;
        return value;
    }

    // Signs in with a fresh token through the backend; returns the token.
    QString signIn(const QString &email, const QString &password,
                   const QString &token = validToken())
    {
        secret(token);
        [&] { QVERIFY(TestSupport::signIn(*backend, email, secret(password), token)); }();
        backend->clearRequests();
        return token;
    }

    void resetSession()
    {
        backend->clearRoutes();
        auth->logout();
        auth->resetPasswordResetState();
        clearSettings();
        backend->clearRequests();
        LogWatch::reset();
        secrets.clear();
    }

    void verifyNoSecretLogged()
    {
        backend->releaseHeld();
        for (const QString &value : std::as_const(secrets)) {
            if (value.isEmpty())
                continue;
            const QStringList lines = LogWatch::linesContaining(value);
            QVERIFY2(lines.isEmpty(), qPrintable(u"secret in log: "_s + lines.join(u'\n')));
        }
    }
};

} // namespace AuthTest
