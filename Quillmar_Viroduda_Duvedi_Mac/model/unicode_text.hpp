#pragma once
// Text helpers that work on Unicode scalars rather than bytes: UTF-8 validation, the
// locale-independent default lower-case mapping and white-space trimming.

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

}  // namespace quillmar
