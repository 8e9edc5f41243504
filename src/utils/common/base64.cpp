/*
 * Encodes and strictly decodes base64 in two alphabets. Both decode tables are built at compile
 * time by make_table, which maps each symbol byte to its 6-bit value and every other byte to
 * kInvalid. decode converts whole quads in a tight loop, then hands the last 1 to 4 symbols to
 * decode_suffix. decode_suffix checks padding placement, length and zero trailing bits, and
 * appends the final bytes. encode_append sizes the output once and fills it in place.
 */
#include "utils/common/base64.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

namespace vantic::base64 {
namespace {

constexpr std::string_view kStandardSymbols =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeSymbols =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kPad = '=';
constexpr std::uint8_t kInvalid = 0xFF;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable make_table(std::string_view symbols) {
    DecodeTable table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // '=' is not in either alphabet, so it stays kInvalid and is handled apart from the
        // tables.
        table[static_cast<unsigned char>(symbols[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr DecodeTable kStandardTable = make_table(kStandardSymbols);
constexpr DecodeTable kUrlSafeTable = make_table(kUrlSafeSymbols);

std::string invalid_symbol(std::size_t offset, std::uint8_t byte) {
    // fmt prints a uint8_t as a decimal number, so an unprintable or non-UTF-8 byte cannot break
    // the message.
    return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

// Decodes the last 1 to 4 symbols, where padding may appear.
std::optional<std::string> decode_suffix(std::string_view text, std::size_t start,
                                         const DecodeTable& table, Padding padding,
                                         std::vector<std::uint8_t>& out) {
    std::array<std::uint8_t, 4> morsels{};
    std::size_t morsel_count = 0;
    std::size_t padding_count = 0;
    std::size_t first_padding = 0;
    std::uint8_t last_symbol = 0;
    for (std::size_t k = 0; start + k < text.size(); ++k) {
        const auto byte = static_cast<std::uint8_t>(text[start + k]);
        if (byte == kPad) {
            // Padding may only follow at least two symbols of the last quad.
            if (k < 2) {
                return invalid_symbol(start + k, byte);
            }
            if (padding_count == 0) {
                first_padding = k;
            }
            ++padding_count;
            continue;
        }
        // A symbol after padding is refused, reported at the first '=' of the run; e.g. "QQ=A"
        // fails at offset start+2.
        if (padding_count > 0) {
            return invalid_symbol(start + first_padding, kPad);
        }
        last_symbol = byte;
        const std::uint8_t morsel = table[byte];
        if (morsel == kInvalid) {
            return invalid_symbol(start + k, byte);
        }
        morsels[morsel_count++] = morsel;
    }
    // One symbol carries only 6 bits, less than a byte, so at least two are needed. Empty text
    // passes and yields no bytes.
    if (!text.empty() && morsel_count < 2) {
        return fmt::format("Invalid input length: {}", start + morsel_count);
    }
    // Canonical needs the last quad filled to four with '=', so "QQ" alone fails while "QQ=="
    // passes. None refuses any '='.
    if (padding == Padding::Canonical ? (padding_count + morsel_count) % 4 != 0
                                      : padding_count > 0) {
        return std::string("Invalid padding");
    }
    // Each symbol holds 6 bits: 2 symbols give 1 byte, 3 give 2, and 4 give 3.
    const std::size_t byte_count = morsel_count * 6 / 8;
    // Symbols are packed from bit 31 downward, and morsel slots that were not filled stay zero.
    const std::uint32_t bits = (std::uint32_t{morsels[0]} << 26) |
                               (std::uint32_t{morsels[1]} << 20) |
                               (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
    // Bits below the last whole byte must be zero, or two texts would decode to the same bytes.
    const std::uint32_t unused_mask = ~std::uint32_t{0} >> (byte_count * 8);
    // For "QR==", byte_count is 1 and the mask is 0x00FFFFFF. R's low bits are set, so the text is
    // refused, while "QQ==" decodes to 'A'.
    if (byte_count > 0 && (bits & unused_mask) != 0) {
        return fmt::format("Invalid last symbol {}, offset {}.", last_symbol,
                           start + morsel_count - 1);
    }
    for (std::size_t i = 0; i < byte_count; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * i)));
    }
    return std::nullopt;
}

}  // namespace

void encode_append(std::span<const std::uint8_t> bytes, Config config, std::string& out) {
    const std::string_view symbols =
        config.alphabet == Alphabet::Standard ? kStandardSymbols : kUrlSafeSymbols;
    const std::size_t whole = bytes.size() / 3 * 3;
    const std::size_t rest = bytes.size() - whole;
    // Canonical pads the tail to 4 symbols. Unpadded output writes one symbol more than the
    // leftover bytes: 1 byte gives 2 symbols, and 2 give 3.
    const std::size_t tail = rest == 0 ? 0 : (config.padding == Padding::Canonical ? 4 : rest + 1);
    const std::size_t start = out.size();
    // Resizing once lets the loops write through a raw cursor, and starting at the old size keeps
    // what out already held.
    out.resize(start + whole / 3 * 4 + tail);
    char* cursor = out.data() + start;
    for (std::size_t i = 0; i < whole; i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *cursor++ = symbols[(group >> 18) & 0x3F];
        *cursor++ = symbols[(group >> 12) & 0x3F];
        *cursor++ = symbols[(group >> 6) & 0x3F];
        *cursor++ = symbols[group & 0x3F];
    }
    if (rest == 0) {
        return;
    }
    std::uint32_t group = std::uint32_t{bytes[whole]} << 16;
    if (rest == 2) {
        group |= std::uint32_t{bytes[whole + 1]} << 8;
    }
    *cursor++ = symbols[(group >> 18) & 0x3F];
    *cursor++ = symbols[(group >> 12) & 0x3F];
    if (rest == 2) {
        *cursor++ = symbols[(group >> 6) & 0x3F];
    }
    if (config.padding == Padding::Canonical) {
        for (std::size_t i = rest; i < 3; ++i) {
            *cursor++ = kPad;
        }
    }
}

std::string encode(std::span<const std::uint8_t> bytes, Config config) {
    std::string text;
    encode_append(bytes, config, text);
    return text;
}

Result<std::vector<std::uint8_t>, std::string> decode(std::string_view text, Config config) {
    const DecodeTable& table =
        config.alphabet == Alphabet::Standard ? kStandardTable : kUrlSafeTable;
    const std::size_t remainder = text.size() % 4;
    // A single symbol after the last quad is never valid; a stray final byte (a line feed, say)
    // is reported as such rather than as a length error.
    if (remainder == 1) {
        const auto last = static_cast<std::uint8_t>(text.back());
        if (last != kPad && table[last] == kInvalid) {
            return invalid_symbol(text.size() - 1, last);
        }
    }
    // Every quad but the last is decoded here; the last one may carry padding.
    std::size_t body = text.size() - remainder;
    if (remainder == 0) {
        // With no remainder, the last full quad is still held back because it may carry padding;
        // e.g. 8 symbols give a body of 4.
        body = body >= 4 ? body - 4 : 0;
    }
    std::vector<std::uint8_t> out;
    out.reserve(body / 4 * 3 + 3);  // the last quad adds up to three
    // The body bytes go through a cursor into this resized space. decode_suffix then pushes into
    // the reserved rest without reallocating.
    out.resize(body / 4 * 3);
    std::uint8_t* cursor = out.data();
    for (std::size_t i = 0; i < body; i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto byte = static_cast<std::uint8_t>(text[i + k]);
            const std::uint8_t morsel = table[byte];
            if (morsel == kInvalid) {
                return invalid_symbol(i + k, byte);
            }
            group = (group << 6) | morsel;
        }
        *cursor++ = static_cast<std::uint8_t>(group >> 16);
        *cursor++ = static_cast<std::uint8_t>(group >> 8);
        *cursor++ = static_cast<std::uint8_t>(group);
    }
    if (auto error = decode_suffix(text, body, table, config.padding, out)) {
        // On any error the partly filled vector is dropped and only the message is returned.
        return std::move(*error);
    }
    return out;
}

}  // namespace vantic::base64
