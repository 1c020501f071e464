#pragma once

#include <QProcessEnvironment>

// The platform settings the client sets in its own environment for its window, and the
// environment of the programs it starts (the link opener and through it the browser or the mail
// program, the elevated restart): the one the user started the client with.
namespace ProgramEnvironment {
// Sets the window's platform settings in this process's environment, remembering the user's
// values; first thing in main, before the application object reads them.
void setWindowSettings();

// This process's environment with the user's values of the window's settings back, and those
// the user did not have removed: for a program the client starts.
QProcessEnvironment forPrograms();

// While it lives, this process's environment holds the user's values of the window's settings,
// for a program started by code that takes no environment (Qt's own way of opening a link).
class UserValues
{
public:
    UserValues();
    ~UserValues();
    UserValues(const UserValues &) = delete;
    UserValues &operator=(const UserValues &) = delete;
};
} // namespace ProgramEnvironment
