#include "programEnvironment.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace {
struct Setting
{
    const char *name;
    QByteArray window; // what the window uses
    std::optional<QByteArray> user; // what the user started the client with
};

QList<Setting> &changed()
{
    static QList<Setting> settings;
    return settings;
}

void set(const char *name, const QByteArray &value, bool overUsers)
{
    std::optional<QByteArray> user;
    if (qEnvironmentVariableIsSet(name))
        user = qgetenv(name);
    if (user && !overUsers)
        return;
    changed().append({ name, value, user });
    qputenv(name, value);
}
} // namespace

namespace ProgramEnvironment {

void setWindowSettings()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    set("QT_QUICK_CONTROLS_STYLE", "Basic", true);
    // Platform settings for a window that is mostly at rest, each unless the user set it. A
    // frame asked for is drawn in the same pass of the event loop rather than after a 5 ms timer
    // (a second wake-up for each drift step). On X11 the software renderer's picture goes
    // through the socket rather than shared memory: shared memory makes each repaint of the same
    // place wait for a round trip to the X server first (the GUI thread and the X reader thread
    // woken once more per frame).
    set("QT_QPA_UPDATE_IDLE_TIME", "0", false);
    set("QT_XCB_NO_MITSHM", "1", false);
}

QProcessEnvironment forPrograms()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const Setting &setting : std::as_const(changed())) {
        const QString name = QString::fromLatin1(setting.name);
        if (setting.user)
            environment.insert(name, QString::fromLocal8Bit(*setting.user));
        else
            environment.remove(name);
    }
    return environment;
}

UserValues::UserValues()
{
    for (const Setting &setting : std::as_const(changed())) {
        if (setting.user)
            qputenv(setting.name, *setting.user);
        else
            qunsetenv(setting.name);
    }
}

UserValues::~UserValues()
{
    for (const Setting &setting : std::as_const(changed()))
        qputenv(setting.name, setting.window);
}

} // namespace ProgramEnvironment
