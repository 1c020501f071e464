// Preloaded into the client by a test: every exec the process asks for calls exit() in its place,
// as a child that fails before its exec may. The exit() it reaches is the one the process's
// symbols give first: the executable's own where it has one.
#include <cstdlib>

namespace {
constexpr int kStatus = 7;
}

extern "C" {
int execve(const char *, char *const[], char *const[])
{
    std::exit(kStatus);
}

int execv(const char *, char *const[])
{
    std::exit(kStatus);
}

int execvp(const char *, char *const[])
{
    std::exit(kStatus);
}

int execvpe(const char *, char *const[], char *const[])
{
    std::exit(kStatus);
}
}
