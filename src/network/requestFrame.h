#pragma once

#include "network/networkError.h"
#include "network/session.h"

#include <QJsonObject>

#include <functional>
#include <optional>
#include <utility>

// What the store, ticket and announcement handlers share around their backend calls: the busy
// flag behind isLoading, the session that tells a reply of an earlier sign-in from a current one,
// and the report of a failed request. Handler declares the signals isLoadingChanged() and
// operationFailed(QString, Failure::Kind).
template<typename Handler>
class RequestFrame
{
public:
    explicit RequestFrame(Handler *handler) : m_handler(handler) { }

    bool isLoading() const { return m_loading; }
    // Emits isLoadingChanged only on a change. The flag belongs to the session that raised it.
    void setLoading(bool loading)
    {
        if (loading)
            m_raisedIn = session();
        if (m_loading == loading)
            return;
        m_loading = loading;
        emit m_handler->isLoadingChanged();
    }
    // Lowers the flag without a signal; true when it was raised, for the caller to announce.
    bool takeLoading() { return std::exchange(m_loading, false); }

    // Moves on every login change; a reply sent under an older value belongs to another session.
    static quint64 session() { return Session::generation(); }

    void reportFailure(const NetworkError &error) const
    {
        emit m_handler->operationFailed(error.userText(), error.kind());
    }

    enum class Report { AfterLowering, BeforeLowering };

    // A blocking call made while busy; its wait runs a nested event loop, in which the login may
    // change. Gives the reply object while the session is unchanged. Otherwise, or when the call
    // threw, lowers the busy flag and gives nothing; a failure under the unchanged session is
    // reported, after lowering the flag unless told otherwise. A call of an earlier session
    // never lowers a flag that a later session raised.
    std::optional<QJsonObject> replyInSession(const std::function<QJsonObject()> &send,
                                              Report report = Report::AfterLowering)
    {
        const quint64 sentIn = session();
        try {
            QJsonObject reply = send();
            if (sentIn == session())
                return reply;
            lowerRaisedIn(sentIn);
        } catch (const NetworkError &error) {
            const bool current = sentIn == session();
            if (current && report == Report::BeforeLowering)
                reportFailure(error);
            lowerRaisedIn(sentIn);
            if (current && report == Report::AfterLowering)
                reportFailure(error);
        }
        return std::nullopt;
    }

private:
    void lowerRaisedIn(quint64 sentIn)
    {
        if (m_raisedIn == sentIn)
            setLoading(false);
    }

    Handler *m_handler;
    bool m_loading = false;
    quint64 m_raisedIn = 0;
};
