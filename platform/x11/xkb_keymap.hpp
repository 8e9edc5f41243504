#pragma once
// Reads the live keymap of the core keyboard in its active XKB group, as the planner sees it.

#include <X11/Xlib.h>

#include <optional>

#include "key_plan.hpp"

namespace quillmar::x11 {

struct LiveKeymap {
    KeymapDescription description;
    Keycode shiftKeycode = 0;  // a key carrying the Shift modifier; 0 = none
};

// Nothing when the server does not answer with a keymap.
std::optional<LiveKeymap> readLiveKeymap(Display* display);

}  // namespace quillmar::x11
