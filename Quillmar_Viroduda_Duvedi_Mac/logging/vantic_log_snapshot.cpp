// Decoding of the core library's log snapshot: a JSON array of flat records. The snapshot holds
// up to 20,000 records and is decoded on every export, so it is read by a small strict JSON
// reader that fills the records directly instead of building a JSON tree first. Any text that
// is not valid JSON, or a record that lacks a required member or has one of the wrong type,
// makes the whole snapshot undecodable.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "log_export.hpp"

namespace quillmar {
namespace {

enum class Field { source, timestamp, level, message, file, lineno, object, unknown };

constexpr unsigned bit(Field field) {
    return 1u << static_cast<unsigned>(field);
}

constexpr unsigned kRequired = bit(Field::source) | bit(Field::timestamp) | bit(Field::level) |
                               bit(Field::message) | bit(Field::file) | bit(Field::lineno);

constexpr std::uint64_t kMaxLine = std::numeric_limits<std::uint32_t>::max();

// Values of unknown members may nest; deeper nesting than this is refused.
constexpr int kMaxDepth = 512;

Field fieldNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Field> kFields[] = {
        {"source", Field::source},   {"timestamp", Field::timestamp}, {"level", Field::level},
        {"message", Field::message}, {"file", Field::file},           {"lineno", Field::lineno},
        {"object", Field::object},
    };
    for (const auto& [text, field] : kFields) {
        if (text == name) {
            return field;
        }
    }
    return Field::unknown;
}

void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// A JSON number as the line number needs it.
struct Number {
    bool negative = false;
    bool integral = true;         // no fraction and no exponent
    std::uint64_t magnitude = 0;  // of an integral number; saturates
    double value = 0;             // of a number with fraction or exponent
    bool outOfRange = false;      // too large (or too small) for a double
};

class SnapshotParser {
  public:
    explicit SnapshotParser(std::string_view text) : p_(text.data()), end_(p_ + text.size()) {}

    bool parse(std::vector<VanticExportLogEntry>& entries) {
        skipWhitespace();
        if (!consume('[')) {
            return false;
        }
        skipWhitespace();
        if (!consume(']')) {
            do {
                skipWhitespace();
                if (!parseRecord(entries.emplace_back())) {
                    return false;
                }
                skipWhitespace();
            } while (consume(','));
            if (!consume(']')) {
                return false;
            }
        }
        skipWhitespace();
        return p_ == end_;
    }

  private:
    bool consume(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    void skipWhitespace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    bool parseRecord(VanticExportLogEntry& entry) {
        if (!consume('{')) {
            return false;
        }
        unsigned seen = 0;
        skipWhitespace();
        if (!consume('}')) {
            do {
                skipWhitespace();
                key_.clear();
                if (!parseString(key_)) {
                    return false;
                }
                skipWhitespace();
                if (!consume(':')) {
                    return false;
                }
                skipWhitespace();
                const Field field = fieldNamed(key_);
                if (!parseMember(field, entry)) {
                    return false;
                }
                seen |= bit(field);
                skipWhitespace();
            } while (consume(','));
            if (!consume('}')) {
                return false;
            }
        }
        return (seen & kRequired) == kRequired;
    }

    bool parseMember(Field field, VanticExportLogEntry& entry) {
        std::string* text = nullptr;
        switch (field) {
            case Field::source:
                text = &entry.source;
                break;
            case Field::timestamp:
                text = &entry.timestamp;
                break;
            case Field::level:
                text = &entry.level;
                break;
            case Field::message:
                text = &entry.message;
                break;
            case Field::file:
                text = &entry.file;
                break;
            case Field::lineno:
                return parseLineNumber(entry.lineno);
            case Field::object:
                if (matchLiteral("null")) {
                    entry.object.reset();
                    return true;
                }
                entry.object.emplace();
                return parseString(*entry.object);
            case Field::unknown:
                return skipValue(0);
        }
        text->clear();
        return parseString(*text);
    }

    bool parseLineNumber(std::uint32_t& line) {
        Number number;
        if (!parseNumber(number)) {
            return false;
        }
        if (number.integral) {
            if (number.negative && number.magnitude != 0) {
                return false;
            }
            if (number.magnitude > kMaxLine) {
                return false;
            }
            line = static_cast<std::uint32_t>(number.magnitude);
            return true;
        }
        // A whole number written with a fraction or an exponent still names a line.
        const double value = number.value;
        if (number.outOfRange || !(value >= 0 && value <= static_cast<double>(kMaxLine)) ||
            static_cast<double>(static_cast<std::uint64_t>(value)) != value) {
            return false;
        }
        line = static_cast<std::uint32_t>(value);
        return true;
    }

    bool matchLiteral(std::string_view literal) {
        if (static_cast<std::size_t>(end_ - p_) >= literal.size() &&
            std::string_view(p_, literal.size()) == literal) {
            p_ += literal.size();
            return true;
        }
        return false;
    }

    // Any JSON value, checked and dropped.
    bool skipValue(int depth) {
        if (p_ == end_ || depth > kMaxDepth) {
            return false;
        }
        switch (*p_) {
            case '"':
                scratch_.clear();
                return parseString(scratch_);
            case '{': {
                ++p_;
                skipWhitespace();
                if (consume('}')) {
                    return true;
                }
                do {
                    skipWhitespace();
                    scratch_.clear();
                    if (!parseString(scratch_)) {
                        return false;
                    }
                    skipWhitespace();
                    if (!consume(':')) {
                        return false;
                    }
                    skipWhitespace();
                    if (!skipValue(depth + 1)) {
                        return false;
                    }
                    skipWhitespace();
                } while (consume(','));
                return consume('}');
            }
            case '[': {
                ++p_;
                skipWhitespace();
                if (consume(']')) {
                    return true;
                }
                do {
                    skipWhitespace();
                    if (!skipValue(depth + 1)) {
                        return false;
                    }
                    skipWhitespace();
                } while (consume(','));
                return consume(']');
            }
            case 't':
                return matchLiteral("true");
            case 'f':
                return matchLiteral("false");
            case 'n':
                return matchLiteral("null");
            default: {
                Number ignored;
                return parseNumber(ignored);
            }
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool parseNumber(Number& number) {
        const char* start = p_;
        number.negative = consume('-');
        if (p_ == end_ || *p_ < '0' || *p_ > '9') {
            return false;
        }
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
                const std::uint64_t digit = static_cast<std::uint64_t>(*p_ - '0');
                number.magnitude = number.magnitude > (UINT64_MAX - digit) / 10
                                       ? UINT64_MAX
                                       : number.magnitude * 10 + digit;
                ++p_;
            }
        }
        if (consume('.')) {
            number.integral = false;
            if (!skipDigits()) {
                return false;
            }
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            number.integral = false;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (!skipDigits()) {
                return false;
            }
        }
        if (!number.integral) {
            const auto [rest, error] = std::from_chars(start, p_, number.value);
            if (rest != p_ || (error != std::errc() && error != std::errc::result_out_of_range)) {
                return false;
            }
            number.outOfRange = error == std::errc::result_out_of_range;
        }
        return true;
    }

    bool skipDigits() {
        const char* first = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            ++p_;
        }
        return p_ != first;
    }

    // A JSON string at the cursor, appended to `out` decoded. Its text must be UTF-8.
    bool parseString(std::string& out) {
        if (!consume('"')) {
            return false;
        }
        for (;;) {
            const char* run = p_;
            while (p_ < end_) {
                const auto byte = static_cast<unsigned char>(*p_);
                if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) {
                    break;
                }
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) {
                return false;
            }
            const auto byte = static_cast<unsigned char>(*p_);
            if (byte == '"') {
                ++p_;
                return true;
            }
            if (byte < 0x20) {
                return false;  // control characters must be escaped
            }
            if (byte >= 0x80) {
                if (!copyUtf8Sequence(out)) {
                    return false;
                }
                continue;
            }
            ++p_;  // the backslash
            if (!parseEscape(out)) {
                return false;
            }
        }
    }

    bool parseEscape(std::string& out) {
        if (p_ == end_) {
            return false;
        }
        const char c = *p_++;
        switch (c) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        std::uint32_t unit = 0;
        if (!readHex4(unit)) {
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;  // a low surrogate without its high one
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!matchLiteral("\\u") || !readHex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, unit);
        return true;
    }

    bool readHex4(std::uint32_t& value) {
        if (end_ - p_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            std::uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            value = value * 16 + digit;
        }
        return true;
    }

    // One well-formed UTF-8 sequence (no overlong forms, surrogates or values past U+10FFFF).
    bool copyUtf8Sequence(std::string& out) {
        const auto lead = static_cast<unsigned char>(*p_);
        int length;
        std::uint32_t codePoint;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (end_ - p_ < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(p_[i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
            return false;
        }
        out.append(p_, static_cast<std::size_t>(length));
        p_ += length;
        return true;
    }

    const char* p_;
    const char* const end_;
    std::string key_;
    std::string scratch_;
};

}  // namespace

std::optional<std::vector<VanticExportLogEntry>> decodeVanticExportLogEntries(
    std::string_view text) {
    std::vector<VanticExportLogEntry> entries;
    if (!SnapshotParser(text).parse(entries)) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace quillmar
