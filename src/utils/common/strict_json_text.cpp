// The strict JSON reader on the text itself: positions, arrays and objects, typed values, and
// values skipped whole or kept as their text.

#include "utils/common/strict_json.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "utils/common/strict_json_internal.hpp"

namespace vantic::strict_json {
namespace {

using Code = TextReader::Code;

// A refusal raised in the middle of a read, kept while the reader finishes the enclosing array
// or object: that refusal wins over anything the closing step reports.
class PendingFailure {
  public:
    // Runs the body and keeps only the first DecodeFailure it catches; a later one is dropped, and
    // any other exception still propagates.
    template <class Body>
    void run(Body&& body) {
        try {
            body();
        } catch (DecodeFailure& failure) {
            if (!failure_) {
                failure_ = std::move(failure);
            }
        }
    }
    std::optional<DecodeFailure>& get() { return failure_; }

  private:
    std::optional<DecodeFailure> failure_;
};

}  // namespace

// ---- TextReader: positions and low-level reads ----

std::optional<unsigned char> TextReader::peek() const {
    if (index_ < text_.size()) {
        return static_cast<unsigned char>(text_[index_]);
    }
    return std::nullopt;
}

std::optional<unsigned char> TextReader::next() {
    if (index_ < text_.size()) {
        return static_cast<unsigned char>(text_[index_++]);
    }
    return std::nullopt;
}

// Gives '\0' at the end of the text, which no case in peek_invalid_type matches, so the end of
// text falls to its default branch.
unsigned char TextReader::peek_or_null() const {
    return peek().value_or('\0');
}

TextReader::Position TextReader::position_of(std::size_t index) const {
    Position position{1, 0};
    for (std::size_t i = 0; i < index; ++i) {
        if (text_[i] == '\n') {
            ++position.line;
            position.column = 0;
        } else {
            ++position.column;
        }
    }
    return position;
}

// Columns are 1-based: a refusal about the byte just read points at that byte, one about the
// byte ahead points at the byte ahead.
void TextReader::error(Code code) const {
    const Position at = position_of(index_);
    throw DecodeFailure(JsonError{std::string(message_of(code)), at.line, at.column});
}

void TextReader::peek_error(Code code) const {
    // Points one byte further than error(); at the end of the text the index is capped, so both
    // give the same position.
    const Position at = position_of(std::min(text_.size(), index_ + 1));
    throw DecodeFailure(JsonError{std::string(message_of(code)), at.line, at.column});
}

template <class Body>
auto TextReader::with_position(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (DecodeFailure& failure) {
        if (failure.error().line == 0) {
            const Position at = position_of(index_);
            failure.error().line = at.line;
            failure.error().column = at.column;
        }
        throw;
    }
}

// Consumes spaces, tabs, CR and LF and returns the first other byte without consuming it, or
// nullopt at the end of the text.
std::optional<unsigned char> TextReader::parse_whitespace() {
    for (;;) {
        const std::optional<unsigned char> c = peek();
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            eat();
        } else {
            return c;
        }
    }
}

void TextReader::enter_nested() {
    // The decrement happens before the test, so the open that brings the count to zero is the one
    // refused.
    if (--remaining_depth_ == 0) {
        peek_error(Code::RecursionLimitExceeded);
    }
}

// The caller has already eaten the first letter; this checks the rest of the literal byte by byte.
void TextReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        const std::optional<unsigned char> c = next();
        if (!c) {
            error(Code::EofWhileParsingValue);
        }
        if (*c != static_cast<unsigned char>(expected)) {
            error(Code::ExpectedSomeIdent);
        }
    }
}

void TextReader::parse_object_colon() {
    const std::optional<unsigned char> c = parse_whitespace();
    if (c == ':') {
        eat();
        return;
    }
    peek_error(c ? Code::ExpectedColon : Code::EofWhileParsingObject);
}

void TextReader::end_seq() {
    const std::optional<unsigned char> c = parse_whitespace();
    if (c == ']') {
        eat();
        return;
    }
    if (c == ',') {
        eat();
        // A comma followed by the closing bracket is a trailing comma; a comma followed by
        // anything else is an extra element the reader did not take.
        peek_error(parse_whitespace() == ']' ? Code::TrailingComma : Code::TrailingCharacters);
    }
    peek_error(c ? Code::TrailingCharacters : Code::EofWhileParsingList);
}

void TextReader::end_map() {
    const std::optional<unsigned char> c = parse_whitespace();
    if (c == '}') {
        eat();
        return;
    }
    if (c == ',') {
        // A comma left here was not followed by another key, so the object ends in a trailing
        // comma.
        peek_error(Code::TrailingComma);
    }
    peek_error(c ? Code::TrailingCharacters : Code::EofWhileParsingObject);
}

void TextReader::end() {
    // After the top-level value, only whitespace may remain.
    if (parse_whitespace()) {
        peek_error(Code::TrailingCharacters);
    }
}

// ---- members and elements ----

class TextSeqAccess final : public SeqAccess {
  public:
    explicit TextSeqAccess(TextReader& reader) : reader_(reader) {}

    // Returns the reader itself as the element's source, so the caller must read exactly one value
    // before asking again. A closing bracket returns nullptr without consuming it, and end_seq
    // then eats it.
    ValueSource* next_element() override {
        std::optional<unsigned char> c = reader_.parse_whitespace();
        if (!c) {
            reader_.peek_error(Code::EofWhileParsingList);
        }
        if (*c == ']') {
            return nullptr;
        }
        // A comma is required before every element except the first, and is not allowed before the
        // first.
        if (*c == ',' && !first_) {
            reader_.eat();
            c = reader_.parse_whitespace();
        } else if (first_) {
            first_ = false;
        } else {
            reader_.peek_error(Code::ExpectedListCommaOrEnd);
        }
        if (!c) {
            reader_.peek_error(Code::EofWhileParsingValue);
        }
        // Refuses input such as "[1,]", where a comma is followed directly by the closing bracket.
        if (*c == ']') {
            reader_.peek_error(Code::TrailingComma);
        }
        ++taken_;
        return &reader_;
    }

    // Elements handed out so far.
    std::size_t taken() const { return taken_; }

  private:
    TextReader& reader_;
    bool first_ = true;
    std::size_t taken_ = 0;
};

class TextMapAccess final : public MapAccess {
  public:
    explicit TextMapAccess(TextReader& reader) : reader_(reader) {}

    // Applies the same comma rule as next_element. Keys are decoded with parse_str, and the
    // closing brace is left for end_map.
    std::optional<std::string> next_key() override {
        std::optional<unsigned char> c = reader_.parse_whitespace();
        if (!c) {
            reader_.peek_error(Code::EofWhileParsingObject);
        }
        if (*c == '}') {
            return std::nullopt;
        }
        if (*c == ',' && !first_) {
            reader_.eat();
            c = reader_.parse_whitespace();
        } else if (first_) {
            first_ = false;
        } else {
            reader_.peek_error(Code::ExpectedObjectCommaOrEnd);
        }
        if (!c) {
            reader_.peek_error(Code::EofWhileParsingValue);
        }
        if (*c == '"') {
            reader_.eat();
            return reader_.parse_str();
        }
        // After a comma, '}' means a trailing comma, as in {"a":1,}; any other byte, such as the 1
        // in {1, cannot start a key.
        reader_.peek_error(*c == '}' ? Code::TrailingComma : Code::KeyMustBeAString);
    }

    // Consumes the colon, then hands out the reader to read the member's value.
    ValueSource& next_value() override {
        reader_.parse_object_colon();
        return reader_;
    }

  private:
    TextReader& reader_;
    bool first_ = true;
};

// ---- typed reads ----

void TextReader::peek_invalid_type(std::string_view expected) {
    // Consumes a scalar so the message can name it (its literal, its decoded string or its
    // number), but only names an array or object without reading it. The position is taken after
    // that consumption.
    std::string unexpected;
    const unsigned char c = peek_or_null();
    switch (c) {
        case 'n':
            eat();
            parse_ident("ull");
            unexpected = "null";
            break;
        case 't':
            eat();
            parse_ident("rue");
            unexpected = "boolean `true`";
            break;
        case 'f':
            eat();
            parse_ident("alse");
            unexpected = "boolean `false`";
            break;
        case '"':
            eat();
            unexpected = "string " + quoted(parse_str());
            break;
        case '[':
            unexpected = "sequence";
            break;
        case '{':
            unexpected = "map";
            break;
        default: {
            // Only a minus sign or a digit can start a number; any other byte cannot start a value
            // at all.
            if (c != '-' && (c < '0' || c > '9')) {
                peek_error(Code::ExpectedSomeValue);
            }
            if (c == '-') {
                eat();
            }
            // The sign has already been eaten, so only a flag for it is passed on.
            const Number number = parse_integer(c != '-');
            switch (number.kind) {
                case NumberKind::Unsigned:
                    unexpected = fmt::format("integer `{}`", number.unsigned_value);
                    break;
                case NumberKind::Signed:
                    unexpected = fmt::format("integer `{}`", number.signed_value);
                    break;
                case NumberKind::Float:
                    unexpected =
                        fmt::format("floating point `{}`", plain_decimal(number.float_value));
                    break;
            }
        }
    }
    const Position at = position_of(index_);
    throw DecodeFailure(JsonError{invalid_type_message(unexpected, expected), at.line, at.column});
}

std::string TextReader::read_string(std::string_view expected) {
    const std::optional<unsigned char> c = parse_whitespace();
    if (!c) {
        peek_error(Code::EofWhileParsingValue);
    }
    if (*c != '"') {
        peek_invalid_type(expected);
    }
    eat();
    return parse_str();
}

std::size_t TextReader::read_variant(std::string_view expected,
                                     std::span<const std::string_view> names) {
    // The string is fully read before matching, so a failure from match_variant that has no
    // position is given the position just after the string.
    std::string name = read_string(expected);
    return with_position([&] { return match_variant(name, names); });
}

bool TextReader::read_bool(std::string_view expected) {
    const std::optional<unsigned char> c = parse_whitespace();
    if (!c) {
        peek_error(Code::EofWhileParsingValue);
    }
    if (*c == 't') {
        eat();
        parse_ident("rue");
        return true;
    }
    if (*c == 'f') {
        eat();
        parse_ident("alse");
        return false;
    }
    peek_invalid_type(expected);
}

bool TextReader::read_null_as_absent() {
    // When the value is not null, only whitespace has been consumed and the caller reads the value
    // from there.
    if (parse_whitespace() != 'n') {
        return false;
    }
    eat();
    parse_ident("ull");
    return true;
}

std::vector<std::string> TextReader::read_string_list() {
    const std::optional<unsigned char> c = parse_whitespace();
    if (!c) {
        peek_error(Code::EofWhileParsingValue);
    }
    if (*c != '[') {
        peek_invalid_type(kExpectSequence);
    }
    // The depth check runs while the index is still on '[', so a depth failure points at that
    // bracket.
    enter_nested();
    eat();
    std::vector<std::string> items;
    PendingFailure pending;
    // A failure in an element is held rather than thrown, so the depth count and the closing
    // bracket are still handled before it is reported.
    pending.run([&] {
        TextSeqAccess seq(*this);
        while (ValueSource* element = seq.next_element()) {
            items.push_back(element->read_string(kExpectString));
        }
    });
    leave_nested();
    // The closing bracket is read even after a refusal, which decides the reported position.
    pending.run([&] { end_seq(); });
    if (pending.get()) {
        // A held failure wins over anything end_seq reported; the rethrow gives it the current
        // position if it had none.
        with_position([&] { throw std::move(*pending.get()); });
    }
    return items;
}

// Elements the record left unread are refused by the array's length.
void TextReader::refuse_unread_elements(TextSeqAccess& seq) {
    // Skips and counts the remaining elements. For example, if the visitor read 2 of 4 elements,
    // the length becomes 4 and the message says "2 elements in sequence".
    const std::size_t read = seq.taken();
    std::size_t length = read;
    while (seq.next_element() != nullptr) {
        skip();
        ++length;
    }
    if (length > read) {
        fail_invalid_length(length, read == 1 ? std::string("1 element in sequence")
                                              : fmt::format("{} elements in sequence", read));
    }
}

void TextReader::read_struct(std::string_view expected, StructVisitor& visitor) {
    const std::optional<unsigned char> c = parse_whitespace();
    if (!c) {
        peek_error(Code::EofWhileParsingValue);
    }
    if (*c != '[' && *c != '{') {
        peek_invalid_type(expected);
    }
    // Either form is accepted: an array hands the visitor its elements by position, and an object
    // hands it members by key.
    const bool is_array = *c == '[';
    enter_nested();
    eat();
    PendingFailure pending;
    pending.run([&] {
        if (is_array) {
            TextSeqAccess seq(*this);
            visitor.visit_seq(seq);
            // Only while rereading are elements the visitor did not take refused; otherwise
            // end_seq sees them as trailing characters.
            if (rereading_) {
                refuse_unread_elements(seq);
            }
        } else {
            TextMapAccess map(*this);
            visitor.visit_map(map);
        }
    });
    leave_nested();
    pending.run([&] { is_array ? end_seq() : end_map(); });
    if (pending.get()) {
        with_position([&] { throw std::move(*pending.get()); });
    }
}

void TextReader::skip() {
    // Iterative, with an explicit stack of the open arrays and objects.
    std::string frames;
    // Holds the opening byte of the innermost open container; `frames` holds the outer ones, and
    // it is pushed there only when a new container opens inside it.
    std::optional<unsigned char> enclosing;
    for (;;) {
        const std::optional<unsigned char> c = parse_whitespace();
        if (!c) {
            peek_error(Code::EofWhileParsingValue);
        }
        std::optional<unsigned char> opened;
        switch (*c) {
            case 'n':
                eat();
                parse_ident("ull");
                break;
            case 't':
                eat();
                parse_ident("rue");
                break;
            case 'f':
                eat();
                parse_ident("alse");
                break;
            case '-':
                eat();
                skip_number(false);
                break;
            case '"':
                eat();
                parse_str();  // decoded and dropped: a skipped text is checked like a read one
                break;
            case '[':
            case '{':
                if (enclosing) {
                    frames.push_back(static_cast<char>(*enclosing));
                    enclosing.reset();
                }
                // Skipped values obey the same nesting limit as the ones that are read.
                if (static_cast<int>(frames.size()) + 1 >= remaining_depth_) {
                    peek_error(Code::RecursionLimitExceeded);
                }
                eat();
                opened = *c;
                break;
            default:
                if (*c < '0' || *c > '9') {
                    peek_error(Code::ExpectedSomeValue);
                }
                skip_number(true);
        }

        // After each value the inner loop either eats a comma or closes containers. Right after an
        // opener no comma is accepted, because the container is empty or its first value comes
        // next.
        bool accept_comma = true;
        unsigned char frame = 0;
        if (opened) {
            accept_comma = false;
            frame = *opened;
        } else if (enclosing) {
            frame = *enclosing;
            enclosing.reset();
        } else if (!frames.empty()) {
            frame = static_cast<unsigned char>(frames.back());
            frames.pop_back();
        } else {
            return;
        }

        for (;;) {
            const std::optional<unsigned char> ahead = parse_whitespace();
            if (ahead == ',' && accept_comma) {
                eat();
                break;
            }
            const bool closes = (ahead == ']' && frame == '[') || (ahead == '}' && frame == '{');
            if (!closes) {
                if (!ahead) {
                    peek_error(frame == '[' ? Code::EofWhileParsingList
                                            : Code::EofWhileParsingObject);
                }
                if (accept_comma) {
                    peek_error(frame == '[' ? Code::ExpectedListCommaOrEnd
                                            : Code::ExpectedObjectCommaOrEnd);
                }
                // Reached only just after an opener whose next byte does not close it; nothing is
                // consumed, and the first member or element is read next.
                break;
            }
            eat();
            // Closing the outermost container ends the skipped value.
            if (frames.empty()) {
                return;
            }
            frame = static_cast<unsigned char>(frames.back());
            frames.pop_back();
            accept_comma = true;
        }

        // Inside an object, the key and colon are consumed here so the next pass through the loop
        // reads the member's value.
        if (frame == '{') {
            std::optional<unsigned char> ahead = parse_whitespace();
            if (ahead != '"') {
                peek_error(ahead ? Code::KeyMustBeAString : Code::EofWhileParsingObject);
            }
            eat();
            parse_str();
            ahead = parse_whitespace();
            if (ahead != ':') {
                peek_error(ahead ? Code::ExpectedColon : Code::EofWhileParsingObject);
            }
            eat();
        }
        // The container left open becomes the one enclosing the next value.
        enclosing = frame;
    }
}

std::string_view TextReader::skip_raw() {
    // Leading whitespace is consumed first, so it is not part of the returned slice; the slice is
    // a view into the reader's text.
    parse_whitespace();
    const std::size_t start = index_;
    skip();
    return text_.substr(start, index_ - start);
}

}  // namespace vantic::strict_json
