#pragma once

#include <functional>

// How the process leaves on a road that does not come back through main's own end: a library
// that calls exit() (Xlib or Qt's X11 plugin once the display's connection is lost, Qt's fatal
// paths), a lost X11 display, a worker that outlives the end's bound. Such an end runs the last
// steps every end takes (workers stopped, the database closed) on the window's thread within a
// bound, then leaves with _exit: the static destructors never run while a thread of the program
// still works. With glibc the executable's own exit() takes every library's call before libc's;
// an exit hook stays behind it for any other.
namespace ProgramEnd {

// How long a thread that leaves waits for the window's thread to take the last steps.
constexpr int kLeaveBoundMs = 3000;

// From now on an exit() from anywhere in this process, and a lost X11 display, leave through
// leave().
// lastSteps runs on the window's thread, once. Called again (as the program makes more of its
// objects), its hook goes ahead of the static destructors registered since.
void watch(std::function<void()> lastSteps);

// main's own end begins: it takes the last steps in its own order.
void ending();

// main's own end is done: an exit() from here on is the ordinary one.
void ended();

// Leaves the process with status (the first one asked for, where several threads leave), saying
// why: on the window's thread after the last steps, on another once the window's thread has taken
// them or the bound is over. Never returns.
[[noreturn]] void leave(int status, const char *why);

} // namespace ProgramEnd
