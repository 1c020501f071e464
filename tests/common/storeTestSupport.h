#pragma once

#include "auth/authHandler.h"
#include "fakeBackend.h"
#include "signInSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Helpers shared by the store, ticket and announcement tests: signing in through the real
// session against the fake backend's login route.
namespace StoreTest {

inline const QString kLoginPath = TestSupport::LoginPath;

// Makes the next re-login with the saved password answer with a new token.
inline void scriptRelogin(FakeBackend &backend, const QString &renewedToken)
{
    backend.on("POST", kLoginPath, TestSupport::loginReply(renewedToken));
}

// Signs in as email; the fake login route answers with token. Returns AuthHandler's result.
inline bool signIn(FakeBackend &backend, const QString &email, const QString &token)
{
    return TestSupport::signIn(backend, email, QStringLiteral("secret"), token);
}

inline void signOut()
{
    if (AuthHandler::getInstance()->isLoggedIn())
        AuthHandler::getInstance()->logout();
}

inline qsizetype loginCount(const FakeBackend &backend)
{
    return backend.requests("POST", kLoginPath).size();
}

} // namespace StoreTest

Q_DECLARE_METATYPE(FakeBackend::Reply)
