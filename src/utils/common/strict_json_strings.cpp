// Strings in the text: escapes, surrogate pairs, control characters and UTF-8, with a fast path
// over runs of plain bytes.

#include "utils/common/strict_json.hpp"

#include <cstring>

#include "utils/common/strict_json_internal.hpp"
#include "utils/common/utf8_check.hpp"

namespace vantic::strict_json {
namespace {

using Code = TextReader::Code;

// Quotes, backslashes and every byte below 0x20 end a plain run; parse_str has to act on each of
// these, and it copies every other byte unchanged.
bool ends_string_run(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// Skips whole 8-byte words of `text` from `index` that hold no quote, backslash or control
// character, OR-ing their bytes into `seen`; returns where the byte-wise scan must go on.
std::size_t skip_plain_words(std::string_view text, std::size_t index, unsigned char& seen) {
    // Multiplying kOnes by a byte copies that byte into all eight lanes, so kOnes * '"' holds 0x22
    // in each byte of the word.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // A high bit per byte that may be zero; never misses one, may flag bytes after it.
    const auto maybe_zero = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    // Collects every skipped word so that the caller's high-bit test also covers bytes the
    // byte-wise loop never sees.
    std::uint64_t bits = 0;
    // Only whole words are tested here; a tail of fewer than 8 bytes is left to the byte-wise loop
    // in parse_str.
    while (index + sizeof bits <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + index, sizeof word);
        // XOR with a broadcast quote or backslash turns a matching byte into zero so maybe_zero
        // can flag it, and the third term flags lanes below 0x20. A false flag only stops the loop
        // early, because the word is then rescanned byte by byte from the returned index.
        const std::uint64_t special = maybe_zero(word ^ (kOnes * '"')) |
                                      maybe_zero(word ^ (kOnes * '\\')) |
                                      ((word - kOnes * 0x20) & ~word & kHighs);
        // On a flagged word the index stays at that word's start, so its bytes, including the
        // special one, go to the byte-wise scan.
        if (special != 0) {
            break;
        }
        bits |= word;
        index += sizeof word;
    }
    // Folds the eight lanes into one byte: a 0x80 bit in any lane of any skipped word sets the
    // high bit of `seen`.
    for (int shift = 0; shift < 64; shift += 8) {
        seen |= static_cast<unsigned char>(bits >> shift);
    }
    return index;
}

// Returns nullopt for any byte that is not a hex digit in either case, and decode_hex_escape
// refuses that byte.
std::optional<std::uint16_t> hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint16_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint16_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint16_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Encodes one code point as 1 to 4 bytes. For example U+00E9 takes the two-byte branch: 0xC0 |
// (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

}  // namespace

// ---- strings ----

std::string TextReader::parse_str() {
    // Runs after the opening quote has been eaten; raw bytes from `start` are copied in one piece
    // only when an escape or the closing quote is reached.
    std::string out;
    std::size_t start = index_;
    // Every raw byte OR-ed together: a string of ASCII bytes needs no UTF-8 check (escapes
    // always produce valid UTF-8).
    unsigned char seen = 0;
    for (;;) {
        std::size_t i = skip_plain_words(text_, index_, seen);
        unsigned char run = 0;
        for (; i < text_.size(); ++i) {
            const auto c = static_cast<unsigned char>(text_[i]);
            if (ends_string_run(c)) {
                break;
            }
            run |= c;
        }
        index_ = i;
        seen |= run;
        // The text ended before the closing quote.
        if (index_ == text_.size()) {
            error(Code::EofWhileParsingString);
        }
        const char c = text_[index_];
        if (c == '"') {
            // The UTF-8 check runs on the assembled result, and escapes only append valid
            // sequences, so any fault found comes from raw bytes.
            out.append(text_.substr(start, index_ - start));
            ++index_;
            // Skipped when no raw byte had its high bit set: pure ASCII is always valid UTF-8.
            if ((seen & 0x80) != 0 && utf8_error(out)) {
                error(Code::InvalidUnicodeCodePoint);
            }
            return out;
        }
        if (c == '\\') {
            out.append(text_.substr(start, index_ - start));
            ++index_;
            parse_escape(out);
            // The next raw segment begins after the escape that parse_escape just consumed.
            start = index_;
        } else {
            // Stepping past the control byte first makes the reported 1-based column point at that
            // byte; a control byte at the very start of the text gives index_ 1 and column 1.
            ++index_;
            error(Code::ControlCharacterWhileParsingString);
        }
    }
}

std::uint16_t TextReader::decode_hex_escape() {
    // With fewer than 4 bytes left, the error is placed at the end of the text.
    if (index_ + 4 > text_.size()) {
        index_ = text_.size();
        error(Code::EofWhileParsingString);
    }
    std::uint16_t n = 0;
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::uint16_t> digit =
            hex_value(static_cast<unsigned char>(text_[index_]));
        // Advancing before the check makes the reported column point at the bad digit itself.
        ++index_;
        if (!digit) {
            error(Code::InvalidEscape);
        }
        // Builds the value one digit at a time, most significant first: "00e9" gives 0x0, 0x0,
        // 0xE, then 0xE9.
        n = static_cast<std::uint16_t>((n << 4) + *digit);
    }
    return n;
}

// Called with the backslash already consumed; it reads the escape letter and appends the decoded
// bytes to `out`.
void TextReader::parse_escape(std::string& out) {
    const std::optional<unsigned char> c = next();
    if (!c) {
        error(Code::EofWhileParsingString);
    }
    switch (*c) {
        case '"':
            out.push_back('"');
            return;
        case '\\':
            out.push_back('\\');
            return;
        case '/':
            out.push_back('/');
            return;
        case 'b':
            out.push_back('\b');
            return;
        case 'f':
            out.push_back('\f');
            return;
        case 'n':
            out.push_back('\n');
            return;
        case 'r':
            out.push_back('\r');
            return;
        case 't':
            out.push_back('\t');
            return;
        case 'u':
            break;
        default:
            error(Code::InvalidEscape);
    }
    const std::uint16_t first = decode_hex_escape();
    // A value in the trailing range cannot begin a pair, so it is refused here.
    if (first >= 0xDC00 && first <= 0xDFFF) {
        error(Code::LoneLeadingSurrogateInHexEscape);
    }
    // A value outside the surrogate ranges is a code point of its own.
    if (first < 0xD800 || first > 0xDBFF) {
        append_utf8(out, first);
        return;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    for (const char expected : {'\\', 'u'}) {
        const std::optional<unsigned char> ahead = peek();
        if (!ahead) {
            error(Code::EofWhileParsingString);
        }
        // The byte is consumed before the comparison, so a mismatch is reported at the byte that
        // does not fit.
        eat();
        if (*ahead != static_cast<unsigned char>(expected)) {
            error(Code::UnexpectedEndOfHexEscape);
        }
    }
    const std::uint16_t second = decode_hex_escape();
    // The second escape must be a trailing surrogate; any other value is refused.
    if (second < 0xDC00 || second > 0xDFFF) {
        error(Code::LoneLeadingSurrogateInHexEscape);
    }
    append_utf8(out, ((static_cast<std::uint32_t>(first - 0xD800) << 10) |
                      static_cast<std::uint32_t>(second - 0xDC00)) +
                         0x10000);
}

}  // namespace vantic::strict_json
