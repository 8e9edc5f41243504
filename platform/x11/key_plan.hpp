#pragma once
// Planning a typing run against the live keymap, without X: which keycode (and whether Shift)
// types each keysym, and which keysyms the layout lacks, to go onto spare keycodes
// (spare_keycodes.hpp says which and when).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "us_keysyms.hpp"

namespace quillmar::x11 {

using Keycode = std::uint8_t;

// One keycode of the keymap, in the active group.
struct KeyLevels {
    Keysym plain = 0;    // selected with no modifier; 0 = none
    Keysym shifted = 0;  // selected by Shift alone; 0 = none
    bool bound = false;  // has a keysym in some group or level; unbound keycodes are spare
};

struct KeymapDescription {
    Keycode firstKeycode = 8;
    std::vector<KeyLevels> keys;  // firstKeycode, firstKeycode + 1, ...
    bool shiftAvailable = true;   // some keycode carries the Shift modifier
};

struct PlannedKey {
    Keycode keycode = 0;
    bool shift = false;
    bool operator==(const PlannedKey&) const = default;
};

struct TypingPlan {
    std::vector<std::optional<PlannedKey>> keys;  // one per keysym: its key on the layout
    std::vector<std::optional<Keysym>> onSpare;   // one per keysym: one the layout lacks
    std::vector<Keysym> spareKeysyms;             // those of onSpare, each once, in order
};

// `keysyms` holds one entry per stroke of the run, nothing for a stroke with no character.
// `shiftWanted` (one per stroke, or empty: none) names the strokes whose own key holds Shift;
// where the layout has the keysym on both levels of different keys, that level is taken.
TypingPlan planTyping(std::span<const std::optional<Keysym>> keysyms,
                      const KeymapDescription& keymap, std::span<const bool> shiftWanted = {});

}  // namespace quillmar::x11
