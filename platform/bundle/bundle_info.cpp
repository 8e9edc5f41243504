/*
 * Holds one process-wide info dictionary behind a mutex and answers lookups of it by key. On first
 * use, the dictionary is seeded from a JSON object in an environment variable. If that variable is
 * unset, unparsable or not an object, the generated built-in values are used instead. Each reader
 * copies the value it returns while holding the lock, and overrideInfoDictionary replaces the
 * whole dictionary under the same lock.
 */
#include "bundle/bundle_info.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "bundle/bundle_info_values.hpp"
#include "utils/common/json_sax.hpp"

namespace quillmar::bundle {
namespace {

nlohmann::json builtInDictionary() {
    return {{std::string(kIdentifierKey), generated::kIdentifier},
            {std::string(kDisplayNameKey), generated::kDisplayName},
            {std::string(kNameKey), generated::kName},
            {std::string(kShortVersionKey), generated::kShortVersion}};
}

nlohmann::json initialDictionary() {
    const char* text = std::getenv(std::string(kOverrideVariable).c_str());
    if (text != nullptr) {
        // Parsing stops at the shared nesting limit, so deeply nested override text is rejected
        // rather than parsed.
        auto parsed = vantic::json_sax::parse_tree(text, vantic::json_sax::kMaxNestingDepth);
        if (parsed && parsed.value().is_object()) {
            return std::move(parsed).value();
        }
    }
    return builtInDictionary();
}

struct State {
    std::mutex mutex;
    nlohmann::json dictionary = initialDictionary();
};

// Never destroyed: any thread may read the bundle information while the process exits.
State& state() {
    static State* const instance = new State;
    return *instance;
}

}  // namespace

nlohmann::json infoDictionary() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.dictionary;
}

nlohmann::json objectForInfoDictionaryKey(std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto found = s.dictionary.find(key);
    // An absent key yields JSON null, which stringForInfoDictionaryKey then treats like any other
    // non-string value and returns nullopt.
    return found == s.dictionary.end() ? nlohmann::json() : *found;
}

std::optional<std::string> stringForInfoDictionaryKey(std::string_view key) {
    const nlohmann::json value = objectForInfoDictionaryKey(key);
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::optional<std::string> bundleIdentifier() {
    return stringForInfoDictionaryKey(kIdentifierKey);
}

std::string bundleIdentifierOrFallback() {
    std::string identifier = bundleIdentifier().value_or("");
    // A missing identifier, a non-string one and an empty one all yield the fallback.
    return identifier.empty() ? std::string(kFallbackIdentifier) : identifier;
}

void overrideInfoDictionary(nlohmann::json dictionary) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A non-object is stored as an empty object, keeping the dictionary an object as
    // initialDictionary also does.
    s.dictionary = dictionary.is_object() ? std::move(dictionary) : nlohmann::json::object();
}

}  // namespace quillmar::bundle
