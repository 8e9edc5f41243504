/*
 * Checks where bundle information comes from. It can come from a JSON object in QV_BUNDLE_INFO,
 * read on first use, or from the built-in values when the variable is unset or its text is
 * rejected. It can also come from a dictionary set with overrideInfoDictionary. Each environment
 * case runs in a death-test child that sets or clears the variable, reads three keys and exits 0
 * only if all three match.
 */
#include "bundle/bundle_info.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using quillmar::bundle::bundleIdentifier;
using quillmar::bundle::kDisplayNameKey;
using quillmar::bundle::kNameKey;
using quillmar::bundle::kShortVersionKey;
using quillmar::bundle::stringForInfoDictionaryKey;

// What the first use of the bundle information sees for a given QV_BUNDLE_INFO. Each case runs
// in a fresh process (a death-test child), because the variable is read once per process.
struct EnvironmentCase {
    // name labels the case in failure output through SCOPED_TRACE. variable is the QV_BUNDLE_INFO
    // text, or nullopt to unset it. The other three are the expected results, where nullopt means
    // the key reads as missing.
    const char* name;
    std::optional<std::string> variable;
    std::optional<std::string> identifier;
    std::optional<std::string> displayName;
    std::optional<std::string> shortVersion;
};

// An object the identifier would come from, with a member nested far past the JSON cap.
std::string tooDeepDictionary() {
    // 100000 opening brackets followed by as many closing ones keep the text well-formed JSON, so
    // only the depth can cause it to be rejected.
    const std::size_t depth = 100000;
    return R"({"CFBundleIdentifier":"org.example.deep","x":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
}

// In the built-in rows the version is whatever QV_EXPECTED_SHORT_VERSION expands to at build time.
// The replacement row shows that a dictionary lacking the version key yields nullopt rather than
// falling back to the built-in version.
const EnvironmentCase kEnvironmentCases[] = {
    {"built-in values", std::nullopt, "com.quillmar.autofillassist", "Quillmar Viroduda Duvedi",
     QV_EXPECTED_SHORT_VERSION},
    {"replacement dictionary",
     R"({"CFBundleIdentifier":"org.example.test","CFBundleDisplayName":"My App"})",
     "org.example.test", "My App", std::nullopt},
    {"values that are not strings count as missing",
     R"({"CFBundleIdentifier":42,"CFBundleDisplayName":null,"CFBundleShortVersionString":"2.1"})",
     std::nullopt, std::nullopt, "2.1"},
    {"text that is not a JSON object is ignored", R"(["not", "an", "object"])",
     "com.quillmar.autofillassist", "Quillmar Viroduda Duvedi", QV_EXPECTED_SHORT_VERSION},
    {"malformed JSON is ignored", "{", "com.quillmar.autofillassist", "Quillmar Viroduda Duvedi",
     QV_EXPECTED_SHORT_VERSION},
    {"an object nested past the cap is ignored", tooDeepDictionary(), "com.quillmar.autofillassist",
     "Quillmar Viroduda Duvedi", QV_EXPECTED_SHORT_VERSION},
};

TEST(BundleInfoTest, FirstUseReadsTheEnvironmentOverrideOrTheBuiltInValues) {
    // The threadsafe style re-runs the binary for each child instead of forking, so the child does
    // not inherit state the parent may already hold.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : kEnvironmentCases) {
        SCOPED_TRACE(c.name);
        // The empty matcher accepts any error output; only the exit code decides the case.
        EXPECT_EXIT(
            {
                if (c.variable) {
                    setenv("QV_BUNDLE_INFO", c.variable->c_str(), 1);
                } else {
                    unsetenv("QV_BUNDLE_INFO");
                }
                const bool matches = bundleIdentifier() == c.identifier &&
                                     stringForInfoDictionaryKey(kDisplayNameKey) == c.displayName &&
                                     stringForInfoDictionaryKey(kShortVersionKey) == c.shortVersion;
                std::exit(matches ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(BundleInfoTest, OverrideReplacesTheWholeDictionary) {
    // An object without the identifier and display-name keys makes both read as missing, and
    // objectForInfoDictionaryKey gives a JSON null for the missing key.
    quillmar::bundle::overrideInfoDictionary({{"CFBundleName", "Only Name"}});
    EXPECT_EQ(bundleIdentifier(), std::nullopt);
    EXPECT_EQ(stringForInfoDictionaryKey(kDisplayNameKey), std::nullopt);
    EXPECT_EQ(stringForInfoDictionaryKey(kNameKey), "Only Name");
    EXPECT_TRUE(quillmar::bundle::objectForInfoDictionaryKey(kDisplayNameKey).is_null());

    // A non-object replacement leaves the dictionary empty. The environment path behaves
    // differently: there, such text falls back to the built-in values.
    quillmar::bundle::overrideInfoDictionary("not an object");
    EXPECT_TRUE(quillmar::bundle::infoDictionary().empty());
}

}  // namespace
