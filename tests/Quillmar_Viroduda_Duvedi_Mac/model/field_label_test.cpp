#include "field_label.hpp"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(FieldLabel, SpacesCapitalsThenCapitalisesEachWord) {
    const struct {
        const char* title;
        const char* label;
    } cases[] = {
        {"userName", "User Name"},
        {"password", "Password"},
        {"URL", " U R L"},  // no trimming: a leading capital keeps its space
        {"Title", " Title"},
        {"homeURL", "Home U R L"},
        {"e-mail address", "E-mail Address"},
        {"zip\tcode", "Zip\tCode"},
        {"", ""},
        {"straße", "Straße"},
        {"ÉCOLE", "É C O L E"},  // only ASCII capitals get a space
        {"ßig", "SSig"},         // full upper-case mapping of a word's first character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prettifyLabel(c.title), c.label) << c.title;
    }
}

}  // namespace
}  // namespace quillmar
