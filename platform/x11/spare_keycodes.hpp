#pragma once
// The spare keycodes that type characters the layout lacks, without X: which spare types a
// keysym and when a spare's binding may change. A client translates a key with the keymap it
// holds when it reads the event, not when the key was pressed, and a busy client reads late; so
// a spare keeps its binding until its last key has been up for kSpareBindingHold, also past the
// end of the run. Spares are taken least recently used first, which makes such a wait rare.

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "key_plan.hpp"

namespace quillmar::x11 {

using SpareTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kSpareBindingHold{1000};

class SpareKeycodes {
  public:
    // Takes in the live keymap at a run's start. Keycodes it shows unbound join as free spares.
    // Spares bound here that still carry their keysym stay bound, and are shown unbound in
    // `keymap` so that planning takes them for spares, not for keys of the layout. A spare the
    // keymap shows bound to anything else has been taken by someone else and is forgotten.
    void adopt(KeymapDescription& keymap);

    struct Choice {
        Keycode keycode = 0;
        bool rebind = false;  // the spare is to be bound to the keysym first...
        SpareTime notBefore;  // ...which may happen from then on
        bool operator==(const Choice&) const = default;
    };
    // The spare for `keysym`: the one bound to it, else the least recently used one (a spare
    // never pressed first, then free before bound, then the lower keycode). Nothing when there
    // is no spare that is not down.
    std::optional<Choice> choose(Keysym keysym) const;

    // What the poster did: a spare bound to `keysym` (nothing: unbound), pressed, released.
    void bound(Keycode keycode, std::optional<Keysym> keysym);
    void pressed(Keycode keycode);
    void released(Keycode keycode, SpareTime at);

    // Bound spares whose binding may go at `now`, but for those bound to a keysym of `keep`.
    std::vector<Keycode> releasable(SpareTime now, std::span<const Keysym> keep = {}) const;
    // When the next of those may go; nothing when none is bound.
    std::optional<SpareTime> nextRelease(std::span<const Keysym> keep = {}) const;
    // Every bound spare, whenever it was last pressed.
    std::vector<Keycode> boundSpares() const;

  private:
    struct Spare {
        Keycode keycode = 0;
        std::optional<Keysym> keysym;
        std::optional<SpareTime> lastUp;
        bool down = false;
    };
    // When the spare's binding may change.
    static SpareTime changeAllowed(const Spare& spare);
    Spare* find(Keycode keycode);

    std::vector<Spare> spares_;  // by keycode
};

}  // namespace quillmar::x11
