#pragma once
// Planning a typing run against the live keymap, without X: which keycode (and whether Shift)
// types each keysym, and which characters the layout lacks go onto spare keycodes, in segments
// when there are more of them than spare keycodes.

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

// A spare keycode given `keysym` on both levels.
struct SpareBinding {
    Keycode keycode = 0;
    Keysym keysym = 0;
    bool operator==(const SpareBinding&) const = default;
};

// Bindings that take effect right before the key-down of key `firstKey`.
struct PlanSegment {
    std::size_t firstKey = 0;
    std::vector<SpareBinding> bindings;
    bool operator==(const PlanSegment&) const = default;
};

struct TypingPlan {
    std::vector<std::optional<PlannedKey>> keys;  // one per keysym; nothing = no keycode to be had
    std::vector<PlanSegment> segments;            // empty when the layout has every keysym
    std::vector<Keycode> restore;                 // spare keycodes to unbind when the run ends
};

// `keysyms` holds one entry per stroke of the run, nothing for a stroke with no character.
// `shiftWanted` (one per stroke, or empty: none) names the strokes whose own key holds Shift;
// where the layout has the keysym on both levels of different keys, that level is taken.
TypingPlan planTyping(std::span<const std::optional<Keysym>> keysyms,
                      const KeymapDescription& keymap, std::span<const bool> shiftWanted = {});

}  // namespace quillmar::x11
