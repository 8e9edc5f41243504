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

}  // namespace

TypingPlan planTyping(std::span<const std::optional<Keysym>> keysyms,
                      const KeymapDescription& keymap, std::span<const bool> shiftWanted) {
    TypingPlan plan;
    plan.keys.reserve(keysyms.size());
    plan.onSpare.reserve(keysyms.size());
    std::map<std::pair<Keysym, bool>, std::optional<PlannedKey>> onLayout;
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        if (!keysyms[i]) {
            plan.keys.emplace_back();
            plan.onSpare.emplace_back();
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
        plan.keys.push_back(found->second);
        plan.onSpare.push_back(found->second ? std::nullopt : std::optional(keysym));
        if (!found->second && std::find(plan.spareKeysyms.begin(), plan.spareKeysyms.end(),
                                        keysym) == plan.spareKeysyms.end())
            plan.spareKeysyms.push_back(keysym);
    }
    return plan;
}

}  // namespace quillmar::x11
