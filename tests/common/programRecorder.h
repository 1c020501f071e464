#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// A stand-in for a program the client starts (xdg-open, pkexec, sudo): a script that records the
// environment it was started with, and the environment a user starts the client with.
namespace ProgramRecorder {
// The platform settings the client sets in its own environment for its window.
inline constexpr const char *WindowSettings[]
        = { "QT_QUICK_CONTROLS_STYLE", "QT_QPA_UPDATE_IDLE_TIME", "QT_XCB_NO_MITSHM" };

using Variables = QMap<QString, QString>;

// Writes an executable script at path that records its environment in the file record (whole
// once it is there) and ends with status 0.
inline bool write(const QString &path, const QString &record)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(QStringLiteral("#!/bin/sh\nenv > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(record)
                         .toUtf8());
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                 | QFileDevice::ExeOwner);
}

// NAME=value lines as a map.
inline Variables variables(const QByteArray &lines)
{
    Variables map;
    for (const QByteArray &line : lines.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            map.insert(QString::fromLocal8Bit(line.left(equals)),
                       QString::fromLocal8Bit(line.mid(equals + 1)));
    }
    return map;
}

// What the script recorded; empty before it ran.
inline Variables recorded(const QString &record)
{
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? variables(file.readAll()) : Variables();
}

// This process's environment as a user would start the client with it: the window's settings
// only where user names them.
inline QProcessEnvironment userEnvironment(const Variables &user)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : WindowSettings)
        environment.remove(QString::fromLatin1(name));
    for (auto it = user.cbegin(); it != user.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

// The first of the window's settings that got does not hold as user has it (absent where the
// user has none), as "NAME: value instead of value"; empty when every one matches.
inline QString differingSetting(const Variables &got, const Variables &user)
{
    for (const char *setting : WindowSettings) {
        const QString name = QString::fromLatin1(setting);
        if (got.contains(name) != user.contains(name) || got.value(name) != user.value(name))
            return name + QStringLiteral(": ")
                    + (got.contains(name) ? got.value(name) : QStringLiteral("(none)"))
                    + QStringLiteral(" instead of ")
                    + (user.contains(name) ? user.value(name) : QStringLiteral("(none)"));
    }
    return {};
}

// This test executable started again as the client, with environment, and run to its end.
struct Run
{
    bool succeeded = false; // ended by itself with status 0
    QByteArray output;
    QByteArray errors;
};

inline Run runClient(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess client;
    client.setProcessEnvironment(environment);
    client.start(QCoreApplication::applicationFilePath(), arguments);
    const bool ended = client.waitForFinished(60000);
    return { ended && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
             client.readAllStandardOutput(), client.readAllStandardError() };
}

// Rows of a data-driven test, two for each route (a "route" column, as the test names its ways to
// start a program): the user set none of the window's settings, or values of the user's own
// ("user").
inline void addRows(const QStringList &routes)
{
    const Variables own{ { QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Fusion") },
                         { QStringLiteral("QT_QPA_UPDATE_IDLE_TIME"), QStringLiteral("7") },
                         { QStringLiteral("QT_XCB_NO_MITSHM"), QStringLiteral("0") } };
    QTest::addColumn<QString>("route");
    QTest::addColumn<Variables>("user");
    for (const QString &route : routes) {
        QTest::addRow("%s, none set by the user", qPrintable(route)) << route << Variables();
        QTest::addRow("%s, the user's own values", qPrintable(route)) << route << own;
    }
}
} // namespace ProgramRecorder
