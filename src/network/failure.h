#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What kind of failure a handler's failure signal reports, beside its text. Pages decide by the
// kind; the text is for display.
namespace Failure {
Q_NAMESPACE
QML_ELEMENT

enum Kind {
    Unknown, // an unreadable or malformed reply, a local refusal
    ExpiredLogin, // the backend no longer accepts the session's token
    Network, // no connection to the backend
    Timeout, // the backend did not answer in time
    Refused, // the backend answered with its own failure message
    Clock, // this computer's clock is too far off for the backend's certificate
};
Q_ENUM_NS(Kind)
} // namespace Failure
