#pragma once
// Writing a JSON string without a JSON document: the escaping of the JSON library's compact
// writer for valid UTF-8 text.

#include <string>
#include <string_view>

namespace vantic {

// Appends `text` escaped as the inside of a JSON string (no quotes around it): quote,
// backslash and control characters escaped, everything else as it is. `text` must be valid
// UTF-8; the JSON library replaces other bytes, which this does not.
void append_json_string_body(std::string_view text, std::string& out);

}  // namespace vantic
