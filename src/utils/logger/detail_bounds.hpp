#pragma once
// Bounds on what one log record may hold: a peer that sends huge frames before any key is agreed
// must not make the log keep them.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vantic {

// A text detail longer than this is kept only as its head, with its full length noted.
inline constexpr std::size_t kLongDetailBytes = 64 * 1024;
inline constexpr std::size_t kKeptDetailBytes = 4 * 1024;

// A copy of `context` with every text longer than kLongDetailBytes (a member value, an array
// element or the context itself) cut to its first kKeptDetailBytes at a character boundary and
// followed by " ... (N bytes)"; nothing when no text is that long.
std::optional<nlohmann::json> cut_long_details(const nlohmann::json& context);

// The same cut on a context the caller owns: only the kept heads are copied, so a record queued
// for writing never holds a long text whole.
void cut_long_details_in_place(nlohmann::json& context);

// The text kept of one long detail.
std::string cut_detail_text(std::string_view text);

// `text` as a detail keeps it: whole when short, cut when longer than kLongDetailBytes. For a
// caller that would otherwise copy a long text into a detail only to have it cut.
std::string bounded_detail_text(std::string_view text);

}  // namespace vantic
