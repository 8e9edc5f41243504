#pragma once
// One route for JSON text from outside: nlohmann's strict parser run over the whole text, one
// value and nothing after it, with the nesting capped before any tree is built, so no recursion
// ever runs over text nested deeper than the cap.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app_error.hpp"

namespace vantic::json_sax {

using Json = nlohmann::json;
using Handler = nlohmann::json_sax<Json>;

// The cap for text of the application side: records, payloads and stored log details.
inline constexpr std::size_t kMaxNestingDepth = 512;

// Why a text was refused. Never quotes the text itself (it may hold secrets): only byte
// positions and the cap.
struct ParseError {
    std::string description;
    bool too_deep = false;  // refused for its nesting alone, not (yet) for its syntax
    bool operator==(const ParseError&) const = default;
};

// Runs the parser over all of `text` into `handler`: "not valid JSON (at byte N)" for malformed
// text, a NUL byte or trailing content, "nesting deeper than N levels" past `max_depth`, and
// "not valid JSON" when the handler itself stops the parse.
std::optional<ParseError> run(std::string_view text, Handler& handler, std::size_t max_depth);

// Whether all of `text` is one JSON value, at any depth: the parser's own loop does not
// recurse and nothing is built, so depth costs only a bit per level.
bool is_valid(std::string_view text);

// The text as a tree, with the same refusals.
Result<Json, ParseError> parse_tree(std::string_view text, std::size_t max_depth);

}  // namespace vantic::json_sax
