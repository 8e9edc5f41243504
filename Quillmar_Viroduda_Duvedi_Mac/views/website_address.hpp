#pragma once
// The web address of a new credential: what the form checks while it is typed and what it
// sends. A scheme-less address gets "https://"; the typed text itself is never rewritten.

#include <optional>
#include <string>
#include <string_view>

namespace quillmar::views {

inline constexpr std::string_view kInvalidWebsiteMessage = "Invalid website URL";

// Trimmed of white space and line breaks, with "https://" in front unless it already starts
// with "http://" or "https://" in any letter case.
std::string normalizedWebsiteAddress(std::string_view text);

// Whether a normalised address is a host name (two or more labels, a top label of letters) or
// a dotted IPv4 address, with an optional port of 1 to 5 digits and an optional path.
bool isValidWebsiteAddress(std::string_view normalized);

// "Invalid website URL" for a typed address that fails the check; nothing when it passes or
// is blank.
std::optional<std::string> websiteError(std::string_view typed);

}  // namespace quillmar::views
