// The spare keycodes on plain time points: which spare a keysym takes, when a binding may
// change, what is unbound and when, and what carries over from one run to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "spare_keycodes.hpp"

namespace quillmar::x11 {

void PrintTo(const SpareKeycodes::Choice& choice, std::ostream* out) {
    *out << "keycode " << int{choice.keycode};
    if (choice.rebind)
        *out << ", rebound from " << choice.notBefore.time_since_epoch().count() << " ns";
}

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

const SpareTime kT0 = SpareTime() + 1h;  // a run's first key-down

SpareTime at(Ms offset) {
    return kT0 + offset;
}

// Keycodes 8..15, all bound to layout keys but `spares`.
KeymapDescription keymapWithSpares(std::vector<Keycode> spares) {
    KeymapDescription keymap;
    keymap.firstKeycode = 8;
    for (Keycode keycode = 8; keycode < 16; ++keycode) {
        const bool spare = std::find(spares.begin(), spares.end(), keycode) != spares.end();
        keymap.keys.push_back(
            spare ? KeyLevels{} : KeyLevels{Keysym{'a'} + keycode, Keysym{'A'} + keycode, true});
    }
    return keymap;
}

struct SpareState {
    Keycode keycode;
    std::optional<Keysym> keysym;  // bound to
    std::optional<Ms> up;          // last key-up, from kT0
    bool down = false;
};

SpareKeycodes poolOf(const std::vector<SpareState>& states) {
    std::vector<Keycode> keycodes;
    for (const SpareState& state : states)
        keycodes.push_back(state.keycode);
    SpareKeycodes pool;
    KeymapDescription keymap = keymapWithSpares(keycodes);
    pool.adopt(keymap);
    for (const SpareState& state : states) {
        if (state.up) {
            pool.pressed(state.keycode);
            pool.released(state.keycode, at(*state.up));
        }
        pool.bound(state.keycode, state.keysym);
        if (state.down)
            pool.pressed(state.keycode);
    }
    return pool;
}

SpareKeycodes::Choice rebind(Keycode keycode, std::optional<Ms> notBefore) {
    return {keycode, true, notBefore ? at(*notBefore) : SpareTime::min()};
}

SpareKeycodes::Choice reuse(Keycode keycode) {
    return {keycode, false, {}};
}

TEST(SpareKeycodes, ChoosesTheBoundSpareElseTheLeastRecentlyUsedAndSaysWhenItMayChange) {
    const struct {
        const char* name;
        std::vector<SpareState> spares;
        std::optional<SpareKeycodes::Choice> choice;
    } cases[] = {
        {"free spares never pressed: the lowest keycode, at once",
         {{8, {}, {}}, {9, {}, {}}},
         rebind(8, {})},
        {"one already bound to the keysym: no change, though its key was up a moment ago",
         {{8, {}, {}}, {9, 'q', 990ms}},
         reuse(9)},
        {"a spare never pressed goes before any pressed one",
         {{8, 'x', 0ms}, {9, {}, {}}},
         rebind(9, {})},
        {"least recently used: the older key-up wins, a second after it",
         {{8, 'x', 500ms}, {9, 'j', 100ms}},
         rebind(9, 1100ms)},
        {"a free spare takes no precedence over an older key-up",
         {{8, {}, 600ms}, {9, 'j', 300ms}},
         rebind(9, 1300ms)},
        {"equal key-ups: the free spare", {{8, 'x', 100ms}, {9, {}, 100ms}}, rebind(9, 1100ms)},
        {"a spare whose key is down is not taken",
         {{8, 'x', {}, true}, {9, 'j', 800ms}},
         rebind(9, 1800ms)},
        {"only a spare whose key is down: none", {{8, 'x', {}, true}}, std::nullopt},
        {"no spare keycode: none", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(poolOf(c.spares).choose('q'), c.choice);
    }
}

TEST(SpareKeycodes, ABindingGoesASecondAfterItsLastKeyUpUnlessTheRunTypesIt) {
    const std::vector<Keysym> none;
    const std::vector<Keysym> typingQ{'q'};
    const struct {
        const char* name;
        std::vector<SpareState> spares;
        std::vector<Keysym> keep;
        Ms now;
        std::vector<Keycode> releasable;
        std::optional<SpareTime> nextRelease;
    } cases[] = {
        {"just under a second after the key-up: not yet",
         {{8, 'q', 100ms}},
         none,
         1099ms,
         {},
         at(1100ms)},
        {"a second after it", {{8, 'q', 100ms}}, none, 1100ms, {8}, at(1100ms)},
        {"the run types it: kept", {{8, 'q', 100ms}}, typingQ, 5000ms, {}, std::nullopt},
        {"the others go in their time",
         {{8, 'q', 100ms}, {9, 'x', 300ms}, {10, 'z', 200ms}},
         typingQ,
         1250ms,
         {10},
         at(1200ms)},
        {"bound, never pressed: at once", {{8, 'q', {}}}, none, 0ms, {8}, SpareTime::min()},
        {"free spares have nothing to let go",
         {{8, {}, 100ms}, {9, {}, {}}},
         none,
         5000ms,
         {},
         std::nullopt},
        {"a spare whose key is down waits for its key-up",
         {{8, 'q', {}, true}},
         none,
         5000ms,
         {},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpareKeycodes pool = poolOf(c.spares);
        EXPECT_EQ(pool.releasable(at(c.now), c.keep), c.releasable);
        EXPECT_EQ(pool.nextRelease(c.keep), c.nextRelease);
    }
}

TEST(SpareKeycodes, AdoptingKeepsOwnBindingsHidesThemFromTheLayoutAndForgetsTakenSpares) {
    SpareKeycodes pool = poolOf({{8, 'q', 100ms}, {9, 'x', 200ms}, {10, {}, 300ms}, {11, 'z', {}}});
    KeymapDescription keymap = keymapWithSpares({12, 13});
    keymap.keys[8 - 8] = KeyLevels{'q', 'q', true};    // still ours
    keymap.keys[9 - 8] = KeyLevels{'y', 'Y', true};    // rebound by someone else
    keymap.keys[10 - 8] = KeyLevels{0xffc9, 0, true};  // free, then bound by someone else
    keymap.keys[11 - 8] = KeyLevels{};                 // unbound by someone else
    const KeymapDescription layout = keymap;
    pool.adopt(keymap);

    // Only the spare still ours is hidden; the layout keeps everything else.
    for (std::size_t i = 0; i < keymap.keys.size(); ++i) {
        const bool hidden = i == 8 - 8;
        EXPECT_EQ(keymap.keys[i].bound, !hidden && layout.keys[i].bound) << "keycode " << 8 + i;
        if (!hidden) {
            EXPECT_EQ(keymap.keys[i].plain, layout.keys[i].plain) << "keycode " << 8 + i;
        }
    }
    // Only q's binding is ours to let go, a second after its key-up as before.
    EXPECT_EQ(pool.boundSpares(), std::vector<Keycode>{8});
    EXPECT_EQ(pool.nextRelease(), at(1100ms));
    // q is reused; a new keysym takes a spare never pressed, the lowest first: 11, unbound
    // meanwhile, is free again.
    EXPECT_EQ(pool.choose('q'), reuse(8));
    EXPECT_EQ(pool.choose('v'), rebind(11, {}));
    // 9 and 10 are no spares any more: with 8 pressed, 11, 12 and 13 remain.
    pool.pressed(8);
    pool.pressed(11);
    pool.pressed(12);
    pool.pressed(13);
    EXPECT_EQ(pool.choose('v'), std::nullopt);
}

// Runs of text at the input services' cadence (key-down, 20 ms, key-up, 50 ms) on a layout
// lacking q, j, x, z and v, with the poster's part played here: a key-down waits until its
// spare may change; bindings go once due, but not those the current run types, which go when it
// ends. The outcome lists per run what happened in order: "q8+@70" q on keycode 8, bound then,
// at 70 ms from the first run's start; "j9@140" j on 9 as bound; "-8@1090" 8 unbound.
struct TypedRun {
    Ms start;
    std::string text;
};

std::vector<std::string> simulate(const std::vector<TypedRun>& runs, int spareCount) {
    std::vector<Keycode> keycodes;
    for (int i = 0; i < spareCount; ++i)
        keycodes.push_back(static_cast<Keycode>(8 + i));
    SpareKeycodes pool;
    KeymapDescription keymap = keymapWithSpares(keycodes);
    pool.adopt(keymap);
    const std::string missing = "qjxzv";
    std::vector<Keysym> keep;
    SpareTime keepSince = kT0;  // a binding kept for a run goes once that run has ended
    std::vector<std::string> out;
    std::string events;
    const auto note = [&](const std::string& event, SpareTime when) {
        events += (events.empty() ? "" : " ") + event + "@" +
                  std::to_string(std::chrono::duration_cast<Ms>(when - kT0).count());
    };
    // The delayed unbinding, up to `until`.
    const auto releaseUntil = [&](SpareTime until) {
        for (auto next = pool.nextRelease(keep); next && *next <= until;
             next = pool.nextRelease(keep)) {
            const SpareTime when = std::max(*next, keepSince);
            for (const Keycode keycode : pool.releasable(when, keep)) {
                pool.bound(keycode, std::nullopt);
                note("-" + std::to_string(keycode), when);
            }
        }
    };
    SpareTime now = kT0;
    for (const TypedRun& run : runs) {
        keep.clear();
        releaseUntil(at(run.start));
        keepSince = at(run.start);
        for (const char c : run.text) {
            if (missing.find(c) != std::string::npos)
                keep.push_back(static_cast<Keysym>(c));
        }
        now = at(run.start);
        for (const char c : run.text) {
            releaseUntil(now);
            if (missing.find(c) != std::string::npos) {
                std::optional<SpareKeycodes::Choice> choice = pool.choose(c);
                while (choice && choice->rebind && choice->notBefore > now) {
                    now = choice->notBefore;
                    releaseUntil(now);
                    choice = pool.choose(c);
                }
                if (!choice)
                    return {"no spare for " + std::string(1, c)};
                if (choice->rebind)
                    pool.bound(choice->keycode, static_cast<Keysym>(c));
                note(std::string(1, c) + std::to_string(choice->keycode) +
                         (choice->rebind ? "+" : ""),
                     now);
                pool.pressed(choice->keycode);
                pool.released(choice->keycode, now + 20ms);
            }
            now += 70ms;
        }
        out.push_back(events);
        events.clear();
    }
    keep.clear();
    keepSince = now;
    releaseUntil(SpareTime::max());
    out.push_back(events);
    return out;
}

TEST(SpareKeycodes, RunsWaitOnlyToRebindASpareASecondAfterItsLastKeyUp) {
    const struct {
        const char* name;
        std::vector<TypedRun> runs;
        int spares;
        std::vector<std::string> outcome;  // one per run, then what goes after the last
    } cases[] = {
        {"five missing letters, two spares: x and v wait for their spare's second",
         {{0ms, "aqbjcxdzev"}},
         2,
         {"q8+@70 j9+@210 x8+@1090 z9+@1230 v8+@2110", "-9@2250 -8@3130"}},
        {"as many spares as letters: no key waits",
         {{0ms, "aqbjcxdzev"}},
         5,
         {"q8+@70 j9+@210 x10+@350 z11+@490 v12+@630",
          "-8@1090 -9@1230 -10@1370 -11@1510 -12@1650"}},
        {"repeats stay on their spares: no key waits",
         {{0ms, "qjqjqj"}},
         2,
         {"q8+@0 j9+@70 q8@140 j9@210 q8@280 j9@350", "-8@1300 -9@1370"}},
        {"one spare: each new letter waits for the last one's second",
         {{0ms, "qajaq"}},
         1,
         {"q8+@0 j8+@1020 q8+@2040", "-8@3060"}},
        {"the next run reuses what is still bound and rebinds the least recently used",
         {{0ms, "qjq"}, {710ms, "qx"}},
         2,
         {"q8+@0 j9+@70 q8@140", "q8@710 -9@1090 x9+@1090", "-8@1730 -9@2110"}},
        {"during a run, bindings it does not type go in their time, the others after it",
         {{0ms, "qj"}, {500ms, "jaaaaaaaaaaaaaaaaaaa"}},
         2,
         {"q8+@0 j9+@70", "j9@500 -8@1020", "-9@1900"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simulate(c.runs, c.spares), c.outcome);
    }
}

}  // namespace
}  // namespace quillmar::x11
