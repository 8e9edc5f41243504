#pragma once
// The environment file ".env": KEY=VALUE lines loaded into the process environment at start-up.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantic {

using EnvEntries = std::vector<std::pair<std::string, std::string>>;

// Parses the text of an environment file: blank lines and "#" comments, an optional "export "
// prefix, KEY=VALUE with the value bare (an inline comment follows a blank and "#"), in single
// quotes (taken literally) or in double quotes (escapes \n \r \t \" \\ \$; both quoted forms
// may span lines). Keys are letters, digits, "_" and "." not starting with a digit. Returns
// nothing when any part of the text is malformed or is not UTF-8.
std::optional<EnvEntries> parse_env_text(std::string_view text);

// The nearest ".env" regular file in `start` or one of its parents.
std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start);

// Loads the nearest ".env" from `start` upwards. Variables already set stay as they are; a
// missing, unreadable or malformed file changes nothing. True when a file was applied.
bool load_env_file(const std::filesystem::path& start);

}  // namespace vantic
