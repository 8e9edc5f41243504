// Numbers in the text, read exactly as far as refusal positions and value descriptions need:
// integers stay exact up to 64 bits, anything else becomes a double.

#include "utils/common/strict_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "utils/common/strict_json_internal.hpp"

namespace vantic::strict_json {
namespace {

using Code = TextReader::Code;

// An empty optional, the end of the text, counts as no digit, so every digit loop stops there.
bool is_digit(std::optional<unsigned char> c) {
    return c && *c >= '0' && *c <= '9';
}

// Would `value * 10 + digit` exceed `limit`?
template <class T>
bool overflows(T value, T digit, T limit) {
    // Checked before multiplying so nothing wraps: for 64 bits limit / 10 is 1844674407370955161
    // and limit % 10 is 5, so that value followed by 5 still fits and followed by 6 does not.
    return value >= limit / 10 && (value > limit / 10 || digit > limit % 10);
}

// 1e0 to 1e308, each exactly as the nearest double.
const std::array<double, 309>& powers_of_ten() {
    // Built once, on first use, from the text of each literal 1e0 to 1e308, so no entry comes from
    // repeated multiplication by ten.
    static const std::array<double, 309> table = [] {
        std::array<double, 309> powers{};
        for (std::size_t i = 0; i < powers.size(); ++i) {
            const std::string literal = fmt::format("1e{}", i);
            powers[i] = std::strtod(literal.c_str(), nullptr);
        }
        return powers;
    }();
    return table;
}

}  // namespace

// ---- numbers ----

TextReader::Number TextReader::parse_integer(bool positive) {
    const std::optional<unsigned char> c = next();
    if (!c) {
        error(Code::EofWhileParsingValue);
    }
    // A 0 ends the integer part at once; a digit right after it, as in 01, is refused.
    if (*c == '0') {
        // There can be only one leading zero.
        if (is_digit(peek())) {
            peek_error(Code::InvalidNumber);
        }
        return parse_number(positive, 0);
    }
    if (*c < '1' || *c > '9') {
        error(Code::InvalidNumber);
    }
    std::uint64_t significand = *c - '0';
    for (;;) {
        const std::optional<unsigned char> ahead = peek();
        if (!is_digit(ahead)) {
            return parse_number(positive, significand);
        }
        const std::uint64_t digit = *ahead - '0';
        // The next digit would overflow 64 bits, so the value goes on as a double: for
        // 18446744073709551616 the significand stops at 1844674407370955161 and parse_long_integer
        // counts the remaining 6 as one power of ten.
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            return Number{NumberKind::Float, 0, 0, parse_long_integer(positive, significand)};
        }
        eat();
        significand = significand * 10 + digit;
    }
}

TextReader::Number TextReader::parse_number(bool positive, std::uint64_t significand) {
    // A point or an exponent makes a float; otherwise the integer stays exact.
    const unsigned char c = peek_or_null();
    if (c == '.') {
        return Number{NumberKind::Float, 0, 0, parse_decimal(positive, significand, 0)};
    }
    if (c == 'e' || c == 'E') {
        return Number{NumberKind::Float, 0, 0, parse_exponent(positive, significand, 0)};
    }
    if (positive) {
        return Number{NumberKind::Unsigned, significand};
    }
    // Negates in unsigned arithmetic: 9223372036854775808 turns into the smallest int64 and stays
    // Signed, while 0 and 9223372036854775809 give a value of 0 or above and fall to floating
    // point.
    const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - significand);
    if (negated >= 0) {
        // -0 and values below the smallest integer become floating point.
        return Number{NumberKind::Float, 0, 0, -static_cast<double>(significand)};
    }
    return Number{NumberKind::Signed, 0, negated};
}

double TextReader::parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent) {
    // Consumes the point; each fraction digit then lowers the exponent by one, so 1.25 reaches
    // f64_from_parts as 125 and -2.
    eat();
    // The exponent may already count digits of a long integer part, so whether the fraction
    // has a digit is tracked on its own.
    bool any_digit = false;
    while (is_digit(peek())) {
        const std::uint64_t digit = *peek() - '0';
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            return parse_decimal_overflow(positive, significand, exponent);
        }
        eat();
        any_digit = true;
        significand = significand * 10 + digit;
        --exponent;
    }
    if (!any_digit) {
        // A point with no digit after it: "1.x" is an invalid number, "1." at the end of the text
        // an end-of-text refusal.
        peek_error(peek() ? Code::InvalidNumber : Code::EofWhileParsingValue);
    }
    const unsigned char c = peek_or_null();
    if (c == 'e' || c == 'E') {
        return parse_exponent(positive, significand, exponent);
    }
    return f64_from_parts(positive, significand, exponent);
}

double TextReader::parse_exponent(bool positive, std::uint64_t significand,
                                  std::int32_t starting_exponent) {
    eat();
    bool positive_exponent = true;
    const unsigned char sign = peek_or_null();
    if (sign == '+' || sign == '-') {
        eat();
        positive_exponent = sign == '+';
    }
    // At least one exponent digit is required: "1e" at the end is an end-of-text refusal, "1e+x"
    // an invalid number.
    const std::optional<unsigned char> first = next();
    if (!first) {
        error(Code::EofWhileParsingValue);
    }
    if (*first < '0' || *first > '9') {
        error(Code::InvalidNumber);
    }
    std::int32_t exponent = *first - '0';
    while (is_digit(peek())) {
        const std::int32_t digit = *peek() - '0';
        eat();
        if (overflows(exponent, digit, std::numeric_limits<std::int32_t>::max())) {
            return parse_exponent_overflow(positive, significand == 0, positive_exponent);
        }
        exponent = exponent * 10 + digit;
    }
    // Adds in 64 bits and clamps into int32, so a large starting exponent cannot overflow: 1.25e3
    // gives -2 + 3 = 1, that is 125 times 10.
    const std::int64_t combined = positive_exponent ? std::int64_t{starting_exponent} + exponent
                                                    : std::int64_t{starting_exponent} - exponent;
    const auto saturated = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(combined, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
    return f64_from_parts(positive, significand, saturated);
}

double TextReader::parse_long_integer(bool positive, std::uint64_t significand) {
    // The significand is full, so each further integer digit only raises the exponent by one; a
    // later point or exponent continues from that count.
    std::int32_t exponent = 0;
    for (;;) {
        const unsigned char c = peek_or_null();
        if (c >= '0' && c <= '9') {
            eat();
            ++exponent;
        } else if (c == '.') {
            return parse_decimal(positive, significand, exponent);
        } else if (c == 'e' || c == 'E') {
            return parse_exponent(positive, significand, exponent);
        } else {
            return f64_from_parts(positive, significand, exponent);
        }
    }
}

double TextReader::parse_decimal_overflow(bool positive, std::uint64_t significand,
                                          std::int32_t exponent) {
    // Further digits cannot change the value any more.
    while (is_digit(peek())) {
        eat();
    }
    const unsigned char c = peek_or_null();
    if (c == 'e' || c == 'E') {
        return parse_exponent(positive, significand, exponent);
    }
    return f64_from_parts(positive, significand, exponent);
}

double TextReader::parse_exponent_overflow(bool positive, bool zero_significand,
                                           bool positive_exponent) {
    // An exponent past int32 range: a nonzero value scaled up cannot be represented; scaled down,
    // or with a zero significand, it becomes zero with the number's sign.
    if (!zero_significand && positive_exponent) {
        error(Code::NumberOutOfRange);
    }
    while (is_digit(peek())) {
        eat();
    }
    return positive ? 0.0 : -0.0;
}

double TextReader::f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent) {
    const std::array<double, 309>& powers = powers_of_ten();
    auto value = static_cast<double>(significand);
    std::int64_t exp = exponent;
    for (;;) {
        const std::uint64_t magnitude = static_cast<std::uint64_t>(exp < 0 ? -exp : exp);
        if (magnitude < powers.size()) {
            if (exp >= 0) {
                value *= powers[magnitude];
                // A product past the largest double is refused: 2e308 gives 2 times 1e308,
                // infinity.
                if (std::isinf(value)) {
                    error(Code::NumberOutOfRange);
                }
            } else {
                value /= powers[magnitude];
            }
            break;
        }
        // A zero significand stays zero whatever the exponent, as in 0e400.
        if (value == 0) {
            break;
        }
        // A nonzero value with an exponent above 308, such as 1e400, cannot fit a double.
        if (exp >= 0) {
            error(Code::NumberOutOfRange);
        }
        // Exponents below -308 are applied in steps of 1e308: for 5e-320, 5 becomes 5e-308 and the
        // remaining -12 comes from the table, giving a subnormal.
        value /= 1e308;
        exp += 308;
    }
    // The sign goes on last, so a negative number that underflows still gives -0.0.
    return positive ? value : -value;
}

void TextReader::skip_number(bool positive) {
    // The syntax is checked first so that a malformed number is refused with the same text
    // wherever it stands; then the value is read like any other, so that a number out of range
    // is refused in a skipped member too.
    const std::size_t start = index_;
    ignore_integer();
    // Rewinds so that parse_integer reads the same bytes again; its value is discarded.
    index_ = start;
    parse_integer(positive);
}

void TextReader::ignore_integer() {
    // The end of the text reads as NUL, which no branch accepts, so it is refused as an invalid
    // number, not with the end-of-text code parse_integer would give.
    const unsigned char c = next().value_or('\0');
    if (c == '0') {
        if (is_digit(peek())) {
            peek_error(Code::InvalidNumber);
        }
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek())) {
            eat();
        }
    } else {
        error(Code::InvalidNumber);
    }
    const unsigned char ahead = peek_or_null();
    if (ahead == '.') {
        ignore_decimal();
    } else if (ahead == 'e' || ahead == 'E') {
        ignore_exponent();
    }
}

void TextReader::ignore_decimal() {
    eat();
    bool any_digit = false;
    while (is_digit(peek())) {
        eat();
        any_digit = true;
    }
    // A point without a following digit is an invalid number, at the end of the text too.
    if (!any_digit) {
        peek_error(Code::InvalidNumber);
    }
    const unsigned char ahead = peek_or_null();
    if (ahead == 'e' || ahead == 'E') {
        ignore_exponent();
    }
}

void TextReader::ignore_exponent() {
    eat();
    const unsigned char sign = peek_or_null();
    if (sign == '+' || sign == '-') {
        eat();
    }
    // An exponent without a digit, end of text included, is an invalid number.
    const unsigned char first = next().value_or('\0');
    if (first < '0' || first > '9') {
        error(Code::InvalidNumber);
    }
    while (is_digit(peek())) {
        eat();
    }
}

}  // namespace vantic::strict_json
