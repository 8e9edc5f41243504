#pragma once
// UTF-8 validation with an error text that says where and how the bytes went wrong.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantic {

// Empty when `bytes` is valid UTF-8; otherwise "invalid utf-8 sequence of {n} bytes from index
// {i}" or, for a sequence cut short by the end of the text, "incomplete utf-8 byte sequence
// from index {i}", where i is the length of the valid prefix.
std::optional<std::string> utf8_error(std::string_view bytes);

// The one check of UTF-8 text: well-formed sequences only (no overlong forms, surrogates or
// code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// By the same rules: how many bytes (1 to 4) the well-formed sequence starting at `index` takes,
// or 0 when the bytes there are not one (including a sequence cut short and `index` past the end).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t index);

}  // namespace vantic
