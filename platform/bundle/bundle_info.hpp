#pragma once
// The main bundle's information dictionary: identifier, names and version of the application.
//
// The values are fixed at build time. A test or a packaged run can replace the whole dictionary,
// either with overrideInfoDictionary() or with the environment variable QV_BUNDLE_INFO holding a
// JSON object (read once, on first use; a value that is not a JSON object, or one nested past
// the JSON depth cap, is ignored). Keys left out of a replacement are missing, just like a bundle
// that lacks them.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::bundle {

inline constexpr std::string_view kIdentifierKey = "CFBundleIdentifier";
inline constexpr std::string_view kDisplayNameKey = "CFBundleDisplayName";
inline constexpr std::string_view kNameKey = "CFBundleName";
inline constexpr std::string_view kShortVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view kOverrideVariable = "QV_BUNDLE_INFO";

// A copy of the whole dictionary (a JSON object).
nlohmann::json infoDictionary();

// The value under `key`, or null when the key is missing.
nlohmann::json objectForInfoDictionaryKey(std::string_view key);

// The value under `key` when it is a string.
std::optional<std::string> stringForInfoDictionaryKey(std::string_view key);

// "CFBundleIdentifier" when it is a string.
std::optional<std::string> bundleIdentifier();

// The identifier that names the application's files when the bundle has none.
inline constexpr std::string_view kFallbackIdentifier = "com.quillmar.autofillassist";

// bundleIdentifier() when it is a non-empty string, else kFallbackIdentifier.
std::string bundleIdentifierOrFallback();

// Replaces the dictionary for the rest of the process (or until the next call). A value that is
// not a JSON object gives an empty dictionary.
void overrideInfoDictionary(nlohmann::json dictionary);

}  // namespace quillmar::bundle
