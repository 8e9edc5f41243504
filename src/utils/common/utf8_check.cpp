#include "utils/common/utf8_check.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>

namespace vantic {
namespace {

bool is_continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes a sequence starting with `lead` takes; 0 for a byte that cannot start one.
int sequence_width(std::uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The allowed range of the second byte excludes overlong forms, surrogates and code points
// above U+10FFFF.
bool second_byte_fits(std::uint8_t lead, std::uint8_t second) {
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;
        case 0xED:
            return second >= 0x80 && second <= 0x9F;
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;
        default:
            return is_continuation(second);
    }
}

// The sequence at `index` as far as it keeps the rules: its width from the lead byte (0 when
// the byte cannot lead one) and how many of its bytes fit before the first that does not (all
// `width` of them for a well-formed sequence; fewer when it is broken or cut short).
struct SequenceCheck {
    int width = 0;
    int fitting = 0;
};

SequenceCheck check_sequence(std::string_view bytes, std::size_t index) {
    const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte_at(index);
    const int width = sequence_width(lead);
    for (int k = 1; k < width; ++k) {
        if (index + k >= bytes.size()) {
            return {width, k};
        }
        const std::uint8_t next = byte_at(index + k);
        const bool fits = k == 1 ? second_byte_fits(lead, next) : is_continuation(next);
        if (!fits) {
            return {width, k};
        }
    }
    return {width, width};
}

// Where the run of ASCII bytes from `index` ends, looked at eight bytes at a time: plain ASCII
// dominates the texts checked.
std::size_t skip_ascii(std::string_view bytes, std::size_t index) {
    while (bytes.size() - index >= 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, bytes.data() + index, sizeof chunk);
        if ((chunk & 0x8080808080808080ULL) != 0) {
            break;
        }
        index += 8;
    }
    return index;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    return !utf8_error(bytes).has_value();
}

std::optional<std::string> utf8_error(std::string_view bytes) {
    std::size_t index = 0;
    while ((index = skip_ascii(bytes, index)) < bytes.size()) {
        const SequenceCheck sequence = check_sequence(bytes, index);
        if (sequence.width == 0) {
            return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", index);
        }
        if (sequence.fitting < sequence.width) {
            if (index + static_cast<std::size_t>(sequence.fitting) >= bytes.size()) {
                return fmt::format("incomplete utf-8 byte sequence from index {}", index);
            }
            return fmt::format("invalid utf-8 sequence of {} bytes from index {}", sequence.fitting,
                               index);
        }
        index += static_cast<std::size_t>(sequence.width);
    }
    return std::nullopt;
}

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t index) {
    if (index >= bytes.size()) {
        return 0;
    }
    const SequenceCheck sequence = check_sequence(bytes, index);
    return sequence.fitting == sequence.width ? static_cast<std::size_t>(sequence.width) : 0;
}

}  // namespace vantic
