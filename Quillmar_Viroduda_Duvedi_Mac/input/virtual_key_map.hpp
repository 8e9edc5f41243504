#pragma once
// The key table of typing: one user-perceived character (an extended grapheme cluster) to the
// ANSI keyboard key that the US layout gives it, and whether Shift is held. Pure: no state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_backends.hpp"
#include "logger_protocol.hpp"

namespace quillmar {

class VirtualKeyMap {
  public:
    static constexpr std::uint16_t kReturnKeyCode = 36;

    // The key of `character`, or nothing for a character outside the table. Canonically
    // equivalent spellings count as the same character (U+212A KELVIN SIGN is K). Any thread.
    static std::optional<input::KeyStroke> lookup(std::string_view character);

    // The same, logging "Unsupported character in VirtualKeyMap" (warning) when there is none.
    static std::optional<input::KeyStroke> keyCode(std::string_view character,
                                                   LoggerProtocol& logger);

    // The extended grapheme clusters of UTF-8 `text`, in order (ill-formed bytes become
    // U+FFFD, which no key types).
    static std::vector<std::string> characters(std::string_view text);
};

}  // namespace quillmar
