// Refusal texts, value descriptions, and reading from values buffered earlier.

#include "utils/common/strict_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "utils/common/strict_json_internal.hpp"

namespace vantic::strict_json {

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
    return "invalid JSON";
}

// A text as a quoted, escaped literal: "a\"b\n".
std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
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
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), result.ptr);
    const std::size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    int exponent = 0;
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    const long whole_digits = exponent + 1L;
    const auto count = static_cast<long>(digits.size());
    if (whole_digits <= 0) {
        return sign + "0." + std::string(static_cast<std::size_t>(-whole_digits), '0') + digits;
    }
    if (whole_digits >= count) {
        return sign + digits + std::string(static_cast<std::size_t>(whole_digits - count), '0');
    }
    return sign + digits.substr(0, static_cast<std::size_t>(whole_digits)) + "." +
           digits.substr(static_cast<std::size_t>(whole_digits));
}

std::string invalid_type_message(std::string_view unexpected, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string describe_value(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return fmt::format("boolean `{}`", value.boolean);
        case Value::Kind::Unsigned:
            return fmt::format("integer `{}`", value.unsigned_number);
        case Value::Kind::Signed:
            return fmt::format("integer `{}`", value.signed_number);
        case Value::Kind::Float:
            return fmt::format("floating point `{}`", plain_decimal(value.float_number));
        case Value::Kind::String:
            return "string " + quoted(value.text);
        case Value::Kind::Array:
            return "sequence";
        case Value::Kind::Object:
            return "map";
    }
    return "value";
}

std::string JsonError::display() const {
    if (line == 0) {
        return message;
    }
    return fmt::format("{} at line {} column {}", message, line, column);
}

void fail(std::string message) {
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
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        fail_unknown_variant(name, names);
    }
    return static_cast<std::size_t>(found - names.begin());
}

// ---- BufferedSource ----

namespace {

class BufferedSeqAccess final : public SeqAccess {
  public:
    explicit BufferedSeqAccess(std::vector<Value>& items) : items_(items) {}

    ValueSource* next_element() override {
        if (next_ == items_.size()) {
            return nullptr;
        }
        current_.emplace(items_[next_++]);
        return &*current_;
    }

    // Elements the reader left unread are refused: the array was longer than the record.
    void finish() const {
        if (next_ < items_.size()) {
            fail_invalid_length(items_.size(), next_ == 1
                                                   ? std::string("1 element in sequence")
                                                   : fmt::format("{} elements in sequence", next_));
        }
    }

  private:
    std::vector<Value>& items_;
    std::size_t next_ = 0;
    std::optional<BufferedSource> current_;
};

class BufferedMapAccess final : public MapAccess {
  public:
    explicit BufferedMapAccess(Value& object) : object_(object) {}

    std::optional<std::string> next_key() override {
        if (next_ == object_.keys.size()) {
            return std::nullopt;
        }
        return object_.keys[next_];
    }

    ValueSource& next_value() override {
        current_.emplace(object_.items[next_++]);
        return *current_;
    }

    void finish() const {
        if (next_ < object_.keys.size()) {
            fail_invalid_length(object_.keys.size(),
                                next_ == 1 ? std::string("1 element in map")
                                           : fmt::format("{} elements in map", next_));
        }
    }

  private:
    Value& object_;
    std::size_t next_ = 0;
    std::optional<BufferedSource> current_;
};

}  // namespace

void BufferedSource::invalid_type(std::string_view expected) const {
    fail(invalid_type_message(describe_value(value_), expected));
}

std::string BufferedSource::read_string(std::string_view expected) {
    if (value_.kind != Value::Kind::String) {
        invalid_type(expected);
    }
    return std::move(value_.text);
}

bool BufferedSource::read_bool(std::string_view expected) {
    if (value_.kind != Value::Kind::Bool) {
        invalid_type(expected);
    }
    return value_.boolean;
}

std::size_t BufferedSource::read_variant(std::string_view expected,
                                         std::span<const std::string_view> names) {
    return match_variant(read_string(expected), names);
}

bool BufferedSource::read_null_as_absent() {
    return value_.kind == Value::Kind::Null;
}

std::vector<std::string> BufferedSource::read_string_list() {
    if (value_.kind != Value::Kind::Array) {
        invalid_type(kExpectSequence);
    }
    std::vector<std::string> items;
    items.reserve(value_.items.size());
    for (Value& item : value_.items) {
        items.push_back(BufferedSource(item).read_string(kExpectString));
    }
    return items;
}

void BufferedSource::read_struct(std::string_view expected, StructVisitor& visitor) {
    if (value_.kind == Value::Kind::Array) {
        BufferedSeqAccess seq(value_.items);
        visitor.visit_seq(seq);
        seq.finish();
    } else if (value_.kind == Value::Kind::Object) {
        BufferedMapAccess map(value_);
        visitor.visit_map(map);
        map.finish();
    } else {
        invalid_type(expected);
    }
}

}  // namespace vantic::strict_json
