#pragma once

#include <functional>

// The objects that live as long as the program: the handlers and what they share, one of each
// kind. Each is made by whoever first asks for it (start-up asks in the order it sets, each after
// what it uses) and kept here; end() ends them all, the last made first, before the application
// object, so that none is left to the static destructors. Where nobody calls end() (a test), the
// application object's destruction does.
namespace ProgramObjects {

// Keeps what ends one object: it runs in end().
void keep(std::function<void()> ending);

// Ends the objects kept, the last made first. An object asked for afterwards is made anew.
void end();

// The one object of T: made by make (a new T) at the first call, until end().
template<typename T, typename Make>
T *one(Make make)
{
    static T *made = nullptr;
    if (!made) {
        made = make();
        keep([] {
            // Asked for while it ends, it is still this one.
            delete made;
            made = nullptr;
        });
    }
    return made;
}

} // namespace ProgramObjects
