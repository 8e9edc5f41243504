#pragma once
// Bounds on what one log record may hold: a peer that sends huge frames before any key is agreed
// must not make the log keep them.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantic {

// A text detail longer than this is kept only as its head, with its full length noted.
inline constexpr std::size_t kLongDetailBytes = 64 * 1024;
inline constexpr std::size_t kKeptDetailBytes = 4 * 1024;

// A copy of `context` with every text longer than kLongDetailBytes (a member value, an array
// element or the context itself) cut to its first kKeptDetailBytes at a character boundary and
// followed by " ... (N bytes)"; nothing when no text is that long.
std::optional<nlohmann::json> cut_long_details(const nlohmann::json& context);

// The text kept of one long detail.
std::string cut_detail_text(const std::string& text);

}  // namespace vantic
