#pragma once

// Signing in through the real session against the fake backend's login route.

#include "auth/authHandler.h"
#include "fakeBackend.h"

#include <QJsonObject>
#include <QString>

namespace TestSupport {

inline const QString LoginPath = QStringLiteral("/v1/auth/login");

inline FakeBackend::Reply loginReply(const QString &token)
{
    return FakeBackend::success(QJsonObject{ { QStringLiteral("token"), token } });
}

// Scripts the login route to answer with token, then signs in; returns AuthHandler's result.
inline bool signIn(FakeBackend &backend, const QString &email, const QString &password,
                   const QString &token)
{
    backend.on("POST", LoginPath, loginReply(token));
    return AuthHandler::getInstance()->login(email, password);
}

} // namespace TestSupport
