#pragma once

// Signing in through the real session against the fake backend's login route.

#include "auth/authHandler.h"
#include "fakeBackend.h"
#include "subscriptions/subscribeHandler.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QString>
#include <QTest>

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

// Runs a fetch of the account's subscriptions to its end: its failure text, "" when it
// succeeded.
inline QString fetchToEnd(int timeoutMs = 20000)
{
    SubscribeHandler *handler = SubscribeHandler::getInstance();
    QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
    QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
    if (!handler->fetchNodes())
        return QStringLiteral("not started");
    if (!QTest::qWaitFor([&] { return fetched.size() + failed.size() > 0; }, timeoutMs))
        return QStringLiteral("no answer");
    return failed.isEmpty() ? QString() : failed.first().first().toString();
}

// Signs in as signIn does and fetches the account's subscriptions into the store.
inline bool signInAndFetch(FakeBackend &backend, const QString &email, const QString &password,
                           const QString &token)
{
    return signIn(backend, email, password, token) && fetchToEnd().isEmpty();
}

} // namespace TestSupport
