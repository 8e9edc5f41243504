#pragma once
// Text helpers that work on Unicode scalars rather than bytes: UTF-8 validation, the
// locale-independent default lower-case mapping and white-space trimming.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmar {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The full default lower-case mapping of every scalar, independent of the user's locale.
// Invalid UTF-8 sequences are copied unchanged.
std::string unicodeLowercased(std::string_view text);

// The text without white space and line breaks (every Unicode space separator, the line and
// paragraph separators, U+0009 to U+000D and U+0085) at either end.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// The text without the space separators and tabs at either end; line breaks stay.
std::string_view trimmingWhitespace(std::string_view text);

// How many scalars the text holds (bytes that do not continue a UTF-8 sequence).
std::size_t unicodeScalarCount(std::string_view text);

}  // namespace quillmar
