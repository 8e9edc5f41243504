#pragma once
// A strict JSON reader for the records of the utility channel.
//
// A text holds exactly one value; object members may come in any order, unknown members are
// read and skipped, a member that occurs twice is refused, a record is also accepted as an array
// of its members in declared order, and arrays and objects may nest at most 127 deep. A refused
// text yields a message such as "missing field `ext`" with the 1-based line and column where
// reading stopped ("... at line 1 column 80").
//
// Why a lexer of its own instead of the shared parse (json_sax.hpp): the refusals of the wire
// contract are pinned word for word with their line and column ("missing field `ext` at line 1
// column 80", "expected `,` or `}` at ..."), and the peer's own reader writes exactly these.
// Text from outside that has no such contract goes through json_sax.
//
// Records describe their members in a table (see `RecordShape`) and read them through
// `ValueSource`. A member that can only be understood once a later member has been read is
// skipped (and so checked) and kept as its raw text, then read from that text (`read_raw`):
// holding a tree of its values instead would cost dozens of times its text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_error.hpp"

namespace vantic::strict_json {

// A refused text: the message and, once known, the position where reading stopped.
struct JsonError {
    std::string message;
    std::size_t line = 0;  // 0 while the position is not known yet
    std::size_t column = 0;

    // "{message} at line {line} column {column}", or the message alone without a position.
    std::string display() const;
};

// Raised while reading; `decode` turns it into a JsonError value.
class DecodeFailure : public std::exception {
  public:
    explicit DecodeFailure(JsonError error) : error_(std::move(error)) {}
    const char* what() const noexcept override { return error_.message.c_str(); }
    const JsonError& error() const { return error_; }
    JsonError& error() { return error_; }

  private:
    JsonError error_;
};

// Refusals raised by records; the reader adds the position.
[[noreturn]] void fail(std::string message);
[[noreturn]] void fail_missing_field(std::string_view name);
[[noreturn]] void fail_duplicate_field(std::string_view name);
[[noreturn]] void fail_invalid_length(std::size_t length, std::string_view expected);

// What the standard value kinds are expected as, in refusals.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectSequence = "a sequence";

class StructVisitor;

// One value, read as the kind the caller expects. `expected` names that kind in a refusal.
class ValueSource {
  public:
    virtual std::string read_string(std::string_view expected) = 0;
    virtual bool read_bool(std::string_view expected) = 0;
    // A string naming one of `names`; its index. Any other name is an unknown variant.
    virtual std::size_t read_variant(std::string_view expected,
                                     std::span<const std::string_view> names) = 0;
    // For an optional value: true (and the null consumed) when the value is null.
    virtual bool read_null_as_absent() = 0;
    virtual std::vector<std::string> read_string_list() = 0;
    // An object (members through visit_map) or an array (members through visit_seq).
    virtual void read_struct(std::string_view expected, StructVisitor& visitor) = 0;
    virtual void skip() = 0;
    // Skips the value and returns its text (checked as strictly as a read), for read_raw.
    virtual std::string_view skip_raw() = 0;

  protected:
    ~ValueSource() = default;
};

class MapAccess {
  public:
    // The next member's name, or nothing after the last member. Each name must be followed by
    // exactly one next_value().
    virtual std::optional<std::string> next_key() = 0;
    virtual ValueSource& next_value() = 0;

  protected:
    ~MapAccess() = default;
};

class SeqAccess {
  public:
    // The next element, or null after the last one. Each element is read before the next call.
    virtual ValueSource* next_element() = 0;

  protected:
    ~SeqAccess() = default;
};

class StructVisitor {
  public:
    virtual void visit_map(MapAccess& map) = 0;
    virtual void visit_seq(SeqAccess& seq) = 0;

  protected:
    ~StructVisitor() = default;
};

class TextSeqAccess;

// Reads straight from a text, tracking the position for refusals.
class TextReader final : public ValueSource {
  public:
    explicit TextReader(std::string_view text) : text_(text) {}

    std::string read_string(std::string_view expected) override;
    bool read_bool(std::string_view expected) override;
    std::size_t read_variant(std::string_view expected,
                             std::span<const std::string_view> names) override;
    bool read_null_as_absent() override;
    std::vector<std::string> read_string_list() override;
    void read_struct(std::string_view expected, StructVisitor& visitor) override;
    void skip() override;
    std::string_view skip_raw() override;

    // Refuses anything but whitespace after the value.
    void end();

    // The kinds of syntax refusal, with their messages in the source.
    enum class Code : std::uint8_t;

  private:
    friend class TextMapAccess;
    friend class TextSeqAccess;

    struct Position {
        std::size_t line;
        std::size_t column;
    };
    enum class NumberKind : std::uint8_t { Unsigned, Signed, Float };
    struct Number {
        NumberKind kind;
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value = 0;
        double float_value = 0;
    };

    std::optional<unsigned char> peek() const;
    void eat() { ++index_; }
    std::optional<unsigned char> parse_whitespace();
    void parse_object_colon();
    std::string parse_str();
    [[noreturn]] void error(Code code) const;
    [[noreturn]] void peek_error(Code code) const;
    std::optional<unsigned char> next();
    unsigned char peek_or_null() const;
    Position position_of(std::size_t index) const;

    void enter_nested();
    void leave_nested() { ++remaining_depth_; }
    template <class Body>
    auto with_position(Body&& body) -> decltype(body());

    [[noreturn]] void peek_invalid_type(std::string_view expected);
    void parse_ident(std::string_view rest);
    Number parse_integer(bool positive);
    Number parse_number(bool positive, std::uint64_t significand);
    double parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent);
    double parse_exponent(bool positive, std::uint64_t significand, std::int32_t exponent);
    double parse_long_integer(bool positive, std::uint64_t significand);
    double parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent);
    double parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exponent);
    double f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent);
    void skip_number(bool positive);
    void ignore_integer();
    void ignore_decimal();
    void ignore_exponent();
    void parse_escape(std::string& out);
    std::uint16_t decode_hex_escape();
    void end_seq();
    void end_map();
    void refuse_unread_elements(TextSeqAccess& seq);

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = 128;
    // Reading a value kept by skip_raw: a record given as a longer array than it has members
    // is refused by length, as it always has been for a member read after a later one.
    bool rereading_ = false;

    template <class Read>
    friend auto read_raw(std::string_view raw, Read&& read);
};

// Reads a value kept by skip_raw with `read(ValueSource&)`. Its refusals carry no position
// of their own: the reader of the enclosing text adds where it stopped.
template <class Read>
auto read_raw(std::string_view raw, Read&& read) {
    try {
        TextReader reader(raw);
        reader.rereading_ = true;
        return read(static_cast<ValueSource&>(reader));
    } catch (DecodeFailure& failure) {
        failure.error().line = 0;
        failure.error().column = 0;
        throw;
    }
}

// One declared member of a record: its name, whether it may be absent, and how to read it.
template <class Record>
struct Member {
    std::string_view name;
    bool optional;
    void (*read)(ValueSource& source, Record& record);
};

// A record's name as refusals print it ("struct JsonWebKey") and the same for its array form
// ("struct JsonWebKey with 7 elements"), and its members in declared order.
template <class Record, std::size_t N>
struct RecordShape {
    std::string_view expected;
    std::string_view expected_elements;
    std::array<Member<Record>, N> members;
};

template <class Record, std::size_t N>
class RecordVisitor final : public StructVisitor {
  public:
    explicit RecordVisitor(const RecordShape<Record, N>& shape) : shape_(shape) {}

    void visit_map(MapAccess& map) override {
        std::array<bool, N> seen{};
        while (std::optional<std::string> key = map.next_key()) {
            std::size_t found = N;
            for (std::size_t i = 0; i < N; ++i) {
                if (shape_.members[i].name == *key) {
                    found = i;
                    break;
                }
            }
            if (found == N) {
                map.next_value().skip();
                continue;
            }
            if (seen[found]) {
                fail_duplicate_field(shape_.members[found].name);
            }
            seen[found] = true;
            shape_.members[found].read(map.next_value(), record_);
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && !shape_.members[i].optional) {
                fail_missing_field(shape_.members[i].name);
            }
        }
    }

    void visit_seq(SeqAccess& seq) override {
        for (std::size_t i = 0; i < N; ++i) {
            ValueSource* element = seq.next_element();
            if (element == nullptr) {
                fail_invalid_length(i, shape_.expected_elements);
            }
            shape_.members[i].read(*element, record_);
        }
    }

    Record take() { return std::move(record_); }

  private:
    const RecordShape<Record, N>& shape_;
    Record record_{};
};

template <class Record, std::size_t N>
Record read_record(ValueSource& source, const RecordShape<Record, N>& shape) {
    RecordVisitor<Record, N> visitor(shape);
    source.read_struct(shape.expected, visitor);
    return visitor.take();
}

// Reads exactly one value from `text` with `read(ValueSource&)`, followed by nothing but
// whitespace.
template <class T, class Read>
Result<T, JsonError> decode(std::string_view text, Read&& read) {
    try {
        TextReader reader(text);
        T value = read(static_cast<ValueSource&>(reader));
        reader.end();
        return value;
    } catch (const DecodeFailure& failure) {
        return failure.error();
    }
}

}  // namespace vantic::strict_json
