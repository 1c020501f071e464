#pragma once

// The fonts bundled in the resources (":/fonts"). At start the small faces are registered and
// the application's font names every bundled family, the Chinese one first; the large faces
// (the CJK ones, whose registration costs a fontconfig scan of their characters) are
// registered by registerDeferred() once the first frame shows, and the window lays out its
// text again in them.
namespace BundledFonts {

void registerAtStart();
// How many faces it registered.
int registerDeferred();

} // namespace BundledFonts
