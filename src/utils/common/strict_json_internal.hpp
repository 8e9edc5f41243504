#pragma once
// Shared by the source files of the strict JSON reader; not for its users.

#include <span>
#include <string>
#include <string_view>

#include "utils/common/strict_json.hpp"

namespace vantic::strict_json {

enum class TextReader::Code : std::uint8_t {
    EofWhileParsingList,
    EofWhileParsingObject,
    EofWhileParsingString,
    EofWhileParsingValue,
    ExpectedColon,
    ExpectedListCommaOrEnd,
    ExpectedObjectCommaOrEnd,
    ExpectedSomeIdent,
    ExpectedSomeValue,
    InvalidEscape,
    InvalidNumber,
    NumberOutOfRange,
    InvalidUnicodeCodePoint,
    ControlCharacterWhileParsingString,
    KeyMustBeAString,
    LoneLeadingSurrogateInHexEscape,
    TrailingComma,
    TrailingCharacters,
    UnexpectedEndOfHexEscape,
    RecursionLimitExceeded,
};

std::string_view message_of(TextReader::Code code);

// How refusals describe values: "string \"a\\n\"", "floating point `1.5`", "map"...
std::string quoted(std::string_view text);
std::string plain_decimal(double value);
std::string invalid_type_message(std::string_view unexpected, std::string_view expected);

// The index of `name` in `names`; any other name is refused as an unknown variant.
std::size_t match_variant(std::string_view name, std::span<const std::string_view> names);

}  // namespace vantic::strict_json
