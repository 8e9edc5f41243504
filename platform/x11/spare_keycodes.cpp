#include "spare_keycodes.hpp"

#include <algorithm>
#include <tuple>

namespace quillmar::x11 {

void SpareKeycodes::adopt(KeymapDescription& keymap) {
    std::vector<Spare> spares;
    for (std::size_t i = 0; i < keymap.keys.size(); ++i) {
        const auto keycode = static_cast<Keycode>(keymap.firstKeycode + i);
        KeyLevels& levels = keymap.keys[i];
        const Spare* known = find(keycode);
        if (!levels.bound) {
            Spare spare = known ? *known : Spare{keycode, std::nullopt, std::nullopt, false};
            spare.keysym.reset();  // unbound meanwhile, or never bound
            spares.push_back(spare);
        } else if (known && known->keysym && levels.plain == *known->keysym) {
            spares.push_back(*known);
            levels = KeyLevels{};
        }
    }
    spares_ = std::move(spares);
}

std::optional<SpareKeycodes::Choice> SpareKeycodes::choose(Keysym keysym) const {
    const auto match = std::find_if(spares_.begin(), spares_.end(),
                                    [&](const Spare& spare) { return spare.keysym == keysym; });
    if (match != spares_.end())
        return Choice{match->keycode, false, {}};
    const Spare* oldest = nullptr;
    const auto order = [](const Spare& spare) {
        return std::tuple(changeAllowed(spare), spare.keysym.has_value(), spare.keycode);
    };
    for (const Spare& spare : spares_) {
        if (!spare.down && (!oldest || order(spare) < order(*oldest)))
            oldest = &spare;
    }
    if (!oldest)
        return std::nullopt;
    return Choice{oldest->keycode, true, changeAllowed(*oldest)};
}

void SpareKeycodes::bound(Keycode keycode, std::optional<Keysym> keysym) {
    if (Spare* spare = find(keycode))
        spare->keysym = keysym;
}

void SpareKeycodes::pressed(Keycode keycode) {
    if (Spare* spare = find(keycode))
        spare->down = true;
}

void SpareKeycodes::released(Keycode keycode, SpareTime at) {
    if (Spare* spare = find(keycode)) {
        spare->down = false;
        spare->lastUp = at;
    }
}

std::vector<Keycode> SpareKeycodes::releasable(SpareTime now, std::span<const Keysym> keep) const {
    std::vector<Keycode> out;
    for (const Spare& spare : spares_) {
        if (spare.keysym && !spare.down && changeAllowed(spare) <= now &&
            std::find(keep.begin(), keep.end(), *spare.keysym) == keep.end())
            out.push_back(spare.keycode);
    }
    return out;
}

std::optional<SpareTime> SpareKeycodes::nextRelease(std::span<const Keysym> keep) const {
    std::optional<SpareTime> next;
    for (const Spare& spare : spares_) {
        if (spare.keysym && !spare.down &&
            std::find(keep.begin(), keep.end(), *spare.keysym) == keep.end())
            next = std::min(next.value_or(SpareTime::max()), changeAllowed(spare));
    }
    return next;
}

std::vector<Keycode> SpareKeycodes::boundSpares() const {
    std::vector<Keycode> out;
    for (const Spare& spare : spares_) {
        if (spare.keysym)
            out.push_back(spare.keycode);
    }
    return out;
}

SpareTime SpareKeycodes::changeAllowed(const Spare& spare) {
    return spare.lastUp ? *spare.lastUp + kSpareBindingHold : SpareTime::min();
}

SpareKeycodes::Spare* SpareKeycodes::find(Keycode keycode) {
    const auto it = std::find_if(spares_.begin(), spares_.end(),
                                 [&](const Spare& spare) { return spare.keycode == keycode; });
    return it == spares_.end() ? nullptr : &*it;
}

}  // namespace quillmar::x11
