#pragma once

#include "models/keyedListModel.h"
#include "network/networkError.h"
#include "network/requestFrame.h"
#include "network/session.h"

#include <QJsonObject>

#include <optional>

// The blocking calls of the ticket and announcement handlers, bound to the session they were
// made in.
namespace SessionCall {

// Sends call and waits. Meanwhile the handler is busy and list, when given, is loading. Gives the
// reply while the session is unchanged; a failure under the unchanged session lowers the busy
// flag, fails the list and is reported. A call whose session ended while it waited gives nothing
// and touches nothing: the login change already lowered what it raised, and what the next account
// raised since is not its to lower.
template<typename Handler>
std::optional<QJsonObject> send(RequestFrame<Handler> &frame, KeyedListModel *list,
                                const Session::Call &call)
{
    const quint64 sentIn = frame.session();
    frame.setLoading(true);
    if (list)
        list->setLoading();
    try {
        QJsonObject reply = Session::send(call);
        if (sentIn == frame.session())
            return reply;
    } catch (const NetworkError &error) {
        if (sentIn == frame.session()) {
            frame.setLoading(false);
            if (list)
                list->setFailed(error.userText(), error.kind());
            frame.reportFailure(error);
        }
    }
    return std::nullopt;
}

} // namespace SessionCall
