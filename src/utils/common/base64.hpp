#pragma once
// Base64 in the standard and the URL-safe alphabet, with or without "=" padding. Decoding is
// strict: it refuses foreign symbols, misplaced or non-canonical padding, impossible lengths and
// final symbols whose unused bits are not zero, so each byte string has exactly one accepted text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_error.hpp"

namespace vantic::base64 {

enum class Alphabet : std::uint8_t {
    Standard,  // A-Z a-z 0-9 + /
    UrlSafe,   // A-Z a-z 0-9 - _
};

enum class Padding : std::uint8_t {
    Canonical,  // written; required on decoding, exactly as the encoder writes it
    None,       // not written; refused on decoding
};

struct Config {
    Alphabet alphabet;
    Padding padding;
};

inline constexpr Config kStandard{Alphabet::Standard, Padding::Canonical};
inline constexpr Config kUrlSafeNoPad{Alphabet::UrlSafe, Padding::None};

std::string encode(std::span<const std::uint8_t> bytes, Config config);
// Appends the text to `out`.
void encode_append(std::span<const std::uint8_t> bytes, Config config, std::string& out);

// The error texts name the offending byte by its decimal value and its offset in the text:
// "Invalid symbol {}, offset {}.", "Invalid input length: {}",
// "Invalid last symbol {}, offset {}." and "Invalid padding".
Result<std::vector<std::uint8_t>, std::string> decode(std::string_view text, Config config);

}  // namespace vantic::base64
