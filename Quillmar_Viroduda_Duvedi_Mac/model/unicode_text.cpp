#include "unicode_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <optional>

#include "utils/common/utf8_check.hpp"

namespace quillmar {
namespace {

struct Scalar {
    char32_t value;
    std::size_t length;  // bytes taken by the sequence
};

// Decodes the sequence at `pos`; nothing when it is not well-formed UTF-8 (the one validator's
// rules decide that, and how long the sequence is).
std::optional<Scalar> decodeScalar(std::string_view bytes, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byteAt(pos);
    if (lead < 0x80) {
        return Scalar{lead, 1};
    }
    const std::size_t length = vantic::utf8_sequence_length(bytes, pos);
    if (length == 0) {
        return std::nullopt;
    }
    // The payload bits of the lead byte for each sequence length.
    static constexpr std::uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = lead & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (byteAt(pos + i) & 0x3F);
    }
    return Scalar{value, length};
}

void appendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

// glibc's built-in C.UTF-8 locale carries the Unicode case tables whatever the user's locale
// is. Created once and never freed: lookups may run on any thread until the process ends.
locale_t unicodeCaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

bool isWhitespaceOrNewline(char32_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    return vantic::is_valid_utf8(bytes);
}

std::string unicodeLowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const locale_t locale = unicodeCaseLocale();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto scalar = decodeScalar(text, pos);
        if (!scalar) {
            out.push_back(text[pos]);
            ++pos;
            continue;
        }
        pos += scalar->length;
        const char32_t c = scalar->value;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        } else if (c == 0x0130) {
            // The one unconditional full mapping longer than a scalar: I with dot above becomes
            // i followed by a combining dot above.
            out.append("i\xCC\x87");
        } else if (locale != static_cast<locale_t>(0)) {
            appendUtf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale)));
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

namespace {

template <class Predicate>
std::string_view trimming(std::string_view text, Predicate trimmed) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto scalar = decodeScalar(text, begin);
        if (!scalar || !trimmed(scalar->value)) {
            break;
        }
        begin += scalar->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last scalar (at most four bytes).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto scalar = decodeScalar(text, start);
        if (!scalar || start + scalar->length != end || !trimmed(scalar->value)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    return trimming(text, isWhitespaceOrNewline);
}

std::string_view trimmingWhitespace(std::string_view text) {
    return trimming(text, [](char32_t c) {
        return isWhitespaceOrNewline(c) &&
               (c == 0x0009 || !(c <= 0x000D || c == 0x0085 || c == 0x2028 || c == 0x2029));
    });
}

std::size_t unicodeScalarCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        count += (static_cast<std::uint8_t>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace quillmar
