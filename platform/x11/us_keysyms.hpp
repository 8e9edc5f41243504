#pragma once
// What a stroke of the ANSI keyboard types under the US layout, as an X keysym. Kept apart from
// the input services' character table on purpose: this is the reverse direction (key → character)
// and only the X backend needs it.

#include <cstdint>
#include <optional>

#include "input_backends.hpp"

namespace quillmar::x11 {

using Keysym = std::uint32_t;

inline constexpr Keysym kKeysymBackSpace = 0xff08;
inline constexpr Keysym kKeysymTab = 0xff09;
inline constexpr Keysym kKeysymReturn = 0xff0d;

// The keysym of the US layout's character on that key and level; nothing for a key code the
// ANSI table has no character for (or no shifted character).
std::optional<Keysym> usKeysymFor(const input::KeyStroke& stroke);

}  // namespace quillmar::x11
