#include "key_plan.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace quillmar::x11 {
namespace {

// The level the stroke itself uses wins, then the other level, then a lower keycode: under a
// US map '<' stays Shift and comma, not the unshifted key an ISO keyboard adds.
std::optional<PlannedKey> findOnLayout(Keysym keysym, bool preferShift,
                                       const KeymapDescription& keymap) {
    std::optional<PlannedKey> plain;
    std::optional<PlannedKey> shifted;
    for (std::size_t i = 0; i < keymap.keys.size(); ++i) {
        const auto keycode = static_cast<Keycode>(keymap.firstKeycode + i);
        if (!plain && keymap.keys[i].plain == keysym)
            plain = PlannedKey{keycode, false};
        if (!shifted && keymap.shiftAvailable && keymap.keys[i].shifted == keysym &&
            keymap.keys[i].plain != keysym)
            shifted = PlannedKey{keycode, true};
    }
    if (preferShift && shifted)
        return shifted;
    return plain ? plain : shifted;
}

std::vector<Keycode> spareKeycodes(const KeymapDescription& keymap) {
    std::vector<Keycode> spares;
    for (std::size_t i = 0; i < keymap.keys.size(); ++i) {
        if (!keymap.keys[i].bound)
            spares.push_back(static_cast<Keycode>(keymap.firstKeycode + i));
    }
    return spares;
}

}  // namespace

TypingPlan planTyping(std::span<const std::optional<Keysym>> keysyms,
                      const KeymapDescription& keymap, std::span<const bool> shiftWanted) {
    TypingPlan plan;
    plan.keys.reserve(keysyms.size());
    const std::vector<Keycode> spares = spareKeycodes(keymap);
    std::map<std::pair<Keysym, bool>, std::optional<PlannedKey>> onLayout;
    std::map<Keysym, Keycode> bound;  // spare bindings in force in the current segment
    std::size_t sparesUsed = 0;

    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        if (!keysyms[i]) {
            plan.keys.emplace_back();
            continue;
        }
        const Keysym keysym = *keysyms[i];
        const bool preferShift = i < shiftWanted.size() && shiftWanted[i];
        auto found = onLayout.find({keysym, preferShift});
        if (found == onLayout.end()) {
            found = onLayout
                        .emplace(std::pair{keysym, preferShift},
                                 findOnLayout(keysym, preferShift, keymap))
                        .first;
        }
        if (found->second || spares.empty()) {
            plan.keys.push_back(found->second);
            continue;
        }
        if (const auto it = bound.find(keysym); it != bound.end()) {
            plan.keys.push_back(PlannedKey{it->second, false});
            continue;
        }
        if (plan.segments.empty()) {
            plan.segments.push_back(PlanSegment{0, {}});
        } else if (bound.size() == spares.size()) {
            plan.segments.push_back(PlanSegment{i, {}});
            bound.clear();
        }
        const Keycode keycode = spares[bound.size()];
        bound.emplace(keysym, keycode);
        plan.segments.back().bindings.push_back(SpareBinding{keycode, keysym});
        sparesUsed = std::max(sparesUsed, bound.size());
        plan.keys.push_back(PlannedKey{keycode, false});
    }
    plan.restore.assign(spares.begin(), spares.begin() + static_cast<std::ptrdiff_t>(sparesUsed));
    return plan;
}

}  // namespace quillmar::x11
