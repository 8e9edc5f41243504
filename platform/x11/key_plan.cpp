#include "key_plan.hpp"

#include <algorithm>
#include <map>

namespace quillmar::x11 {
namespace {

// Level 1 wins over the Shift level, a lower keycode over a higher one.
std::optional<PlannedKey> findOnLayout(Keysym keysym, const KeymapDescription& keymap) {
    std::optional<PlannedKey> shifted;
    for (std::size_t i = 0; i < keymap.keys.size(); ++i) {
        const auto keycode = static_cast<Keycode>(keymap.firstKeycode + i);
        if (keymap.keys[i].plain == keysym)
            return PlannedKey{keycode, false};
        if (!shifted && keymap.shiftAvailable && keymap.keys[i].shifted == keysym)
            shifted = PlannedKey{keycode, true};
    }
    return shifted;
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
                      const KeymapDescription& keymap) {
    TypingPlan plan;
    plan.keys.reserve(keysyms.size());
    const std::vector<Keycode> spares = spareKeycodes(keymap);
    std::map<Keysym, std::optional<PlannedKey>> onLayout;
    std::map<Keysym, Keycode> bound;  // spare bindings in force in the current segment
    std::size_t sparesUsed = 0;

    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        if (!keysyms[i]) {
            plan.keys.emplace_back();
            continue;
        }
        const Keysym keysym = *keysyms[i];
        auto found = onLayout.find(keysym);
        if (found == onLayout.end())
            found = onLayout.emplace(keysym, findOnLayout(keysym, keymap)).first;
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
