#include "xkb_keymap.hpp"

#include <X11/XKBlib.h>

#include <memory>

namespace quillmar::x11 {
namespace {

struct KeyboardFree {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};

struct ModifiersFree {
    void operator()(XModifierKeymap* map) const { XFreeModifiermap(map); }
};

// The level the key type selects for exactly `modifiers` held (0 when no entry matches).
int levelFor(const XkbKeyTypeRec& type, unsigned modifiers) {
    modifiers &= type.mods.mask;
    for (int i = 0; i < type.map_count; ++i) {
        const XkbKTMapEntryRec& entry = type.map[i];
        if (entry.active && entry.mods.mask == modifiers)
            return entry.level;
    }
    return 0;
}

// The key's group for the active group, by the key's out-of-range rule.
int effectiveGroup(XkbDescPtr xkb, int keycode, int group) {
    const int groups = XkbKeyNumGroups(xkb, keycode);
    if (group < groups)
        return group;
    const unsigned char info = XkbKeyGroupInfo(xkb, keycode);
    switch (XkbOutOfRangeGroupAction(info)) {
        case XkbClampIntoRange:
            return groups - 1;
        case XkbRedirectIntoRange: {
            const int target = XkbOutOfRangeGroupNumber(info);
            return target < groups ? target : 0;
        }
        default:
            return group % groups;
    }
}

Keysym keysymAt(XkbDescPtr xkb, int keycode, int group, int level) {
    if (level >= XkbKeyGroupWidth(xkb, keycode, group))
        return 0;
    return static_cast<Keysym>(XkbKeySymEntry(xkb, keycode, level, group));
}

KeyLevels levelsOf(XkbDescPtr xkb, int keycode, int activeGroup) {
    KeyLevels levels;
    const int symbols = XkbKeyNumSyms(xkb, keycode);
    const KeySym* syms = XkbKeySymsPtr(xkb, keycode);
    for (int i = 0; i < symbols; ++i)
        levels.bound = levels.bound || syms[i] != NoSymbol;
    if (!levels.bound || XkbKeyNumGroups(xkb, keycode) == 0)
        return levels;
    const int group = effectiveGroup(xkb, keycode, activeGroup);
    const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb, keycode, group);
    levels.plain = keysymAt(xkb, keycode, group, levelFor(type, 0));
    levels.shifted = keysymAt(xkb, keycode, group, levelFor(type, ShiftMask));
    return levels;
}

Keycode shiftKeycodeOf(Display* display) {
    const std::unique_ptr<XModifierKeymap, ModifiersFree> map(XGetModifierMapping(display));
    if (!map)
        return 0;
    for (int i = 0; i < map->max_keypermod; ++i) {
        const KeyCode keycode = map->modifiermap[ShiftMapIndex * map->max_keypermod + i];
        if (keycode != 0)
            return keycode;
    }
    return 0;
}

}  // namespace

std::optional<LiveKeymap> readLiveKeymap(Display* display) {
    const std::unique_ptr<XkbDescRec, KeyboardFree> xkb(
        XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    XkbStateRec state{};
    if (!xkb || XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    LiveKeymap live;
    live.description.firstKeycode = xkb->min_key_code;
    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode)
        live.description.keys.push_back(levelsOf(xkb.get(), keycode, state.group));
    live.shiftKeycode = shiftKeycodeOf(display);
    live.description.shiftAvailable = live.shiftKeycode != 0;
    return live;
}

}  // namespace quillmar::x11
