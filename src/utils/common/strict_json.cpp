// Refusal texts and value descriptions.

#include "utils/common/strict_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "utils/common/strict_json_internal.hpp"

namespace vantic::strict_json {

// Gives the bare refusal text of a syntax code; no position is part of it.
std::string_view message_of(TextReader::Code code) {
    using Code = TextReader::Code;
    switch (code) {
        case Code::EofWhileParsingList:
            return "EOF while parsing a list";
        case Code::EofWhileParsingObject:
            return "EOF while parsing an object";
        case Code::EofWhileParsingString:
            return "EOF while parsing a string";
        case Code::EofWhileParsingValue:
            return "EOF while parsing a value";
        case Code::ExpectedColon:
            return "expected `:`";
        case Code::ExpectedListCommaOrEnd:
            return "expected `,` or `]`";
        case Code::ExpectedObjectCommaOrEnd:
            return "expected `,` or `}`";
        case Code::ExpectedSomeIdent:
            return "expected ident";
        case Code::ExpectedSomeValue:
            return "expected value";
        case Code::InvalidEscape:
            return "invalid escape";
        case Code::InvalidNumber:
            return "invalid number";
        case Code::NumberOutOfRange:
            return "number out of range";
        case Code::InvalidUnicodeCodePoint:
            return "invalid unicode code point";
        case Code::ControlCharacterWhileParsingString:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case Code::KeyMustBeAString:
            return "key must be a string";
        case Code::LoneLeadingSurrogateInHexEscape:
            return "lone leading surrogate in hex escape";
        case Code::TrailingComma:
            return "trailing comma";
        case Code::TrailingCharacters:
            return "trailing characters";
        case Code::UnexpectedEndOfHexEscape:
            return "unexpected end of hex escape";
        case Code::RecursionLimitExceeded:
            return "recursion limit exceeded";
    }
    // Reached only by a value that matches no enumerator, since each of the twenty enumerators
    // returns above.
    return "invalid JSON";
}

// A text as a quoted, escaped literal: "a\"b\n".
std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Switches on the byte as unsigned so that bytes from 0x80 up compare as large values, not
        // negative ones.
        switch (c) {
            // NUL has its own short form, \0, unlike the other control characters.
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else if (c == 0xC2 && i + 1 < text.size() &&
                           static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                    // C1 control characters are not printable either.
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
                    ++i;
                } else {
                    // Printable ASCII and all other bytes from 0x80 up are copied as they are.
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
    return out;
}

// A double in plain decimal notation with the fewest digits that read back to the same value:
// 1.5, 100, 0.0000001.
std::string plain_decimal(double value) {
    // Zero of either sign is answered directly; -0.0 keeps its sign as "-0".
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    std::array<char, 64> buffer{};
    // Scientific form with no precision gives the shortest digits that read back to the same
    // double: 1.5 as 1.5e+00, 100 as 1e+02, 1e-7 as 1e-07.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), result.ptr);
    const std::size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    int exponent = 0;
    // Skips a '+' after the e, which std::from_chars does not accept for integers; a '-' it reads
    // itself.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    // Joins the mantissa digits without the point: 1.5e+00 gives 15, 1e-07 gives 1.
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    // The count of digits before the decimal point: one more than the exponent.
    const long whole_digits = exponent + 1L;
    const auto count = static_cast<long>(digits.size());
    // 1e-07: exponent -7, whole_digits -6, so six zeros follow "0." and then 1: 0.0000001.
    if (whole_digits <= 0) {
        return sign + "0." + std::string(static_cast<std::size_t>(-whole_digits), '0') + digits;
    }
    // 100 from 1e+02: digits "1", whole_digits 3, so two zeros are appended.
    if (whole_digits >= count) {
        return sign + digits + std::string(static_cast<std::size_t>(whole_digits - count), '0');
    }
    // 1.5 from 1.5e+00: whole_digits 1 splits "15" into "1" and "5".
    return sign + digits.substr(0, static_cast<std::size_t>(whole_digits)) + "." +
           digits.substr(static_cast<std::size_t>(whole_digits));
}

std::string invalid_type_message(std::string_view unexpected, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string JsonError::display() const {
    if (line == 0) {
        return message;
    }
    return fmt::format("{} at line {} column {}", message, line, column);
}

void fail(std::string message) {
    // Raises the refusal with line and column at 0; only the message is known here.
    throw DecodeFailure(JsonError{std::move(message)});
}

void fail_missing_field(std::string_view name) {
    fail(fmt::format("missing field `{}`", name));
}

void fail_duplicate_field(std::string_view name) {
    fail(fmt::format("duplicate field `{}`", name));
}

void fail_invalid_length(std::size_t length, std::string_view expected) {
    fail(fmt::format("invalid length {}, expected {}", length, expected));
}

namespace {

// One name gives `a`, two give `a` or `b`, more give one of `a`, `b`, `c`; an empty list leaves
// "one of " followed by nothing.
[[noreturn]] void fail_unknown_variant(std::string_view name,
                                       std::span<const std::string_view> names) {
    std::string expected;
    if (names.size() == 1) {
        expected = fmt::format("`{}`", names[0]);
    } else if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        expected = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            expected += fmt::format("{}`{}`", i > 0 ? ", " : "", names[i]);
        }
    }
    fail(fmt::format("unknown variant `{}`, expected {}", name, expected));
}

}  // namespace

std::size_t match_variant(std::string_view name, std::span<const std::string_view> names) {
    // Compares names exactly, case included; with a name listed twice the first index wins.
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        fail_unknown_variant(name, names);
    }
    return static_cast<std::size_t>(found - names.begin());
}

}  // namespace vantic::strict_json
