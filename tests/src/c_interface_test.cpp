// The C entry points that may be used before start-up (this process never starts the core).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "constants.hpp"
#include "quillmar_vantic.h"
#include "utils/logger/log_msg.hpp"

namespace {

TEST(SetUtilityVersion, KeepsTheLastValidUtf8Text) {
    set_utility_version("1.4.0");
    EXPECT_EQ(vantic::utility_app_version(), "1.4.0");

    const std::vector<std::string> rejected = {
        "1.\xC0\xAF",          // overlong encoding
        "1.\xED\xA0\x80",      // UTF-16 surrogate
        "1.\xF4\x90\x80\x80",  // beyond U+10FFFF
        "1.\x80",              // lone continuation byte
        "1.\xE2\x82",          // sequence cut short by the end
        "\xFF",
    };
    set_utility_version(nullptr);
    EXPECT_EQ(vantic::utility_app_version(), "1.4.0");
    for (const auto& text : rejected) {
        set_utility_version(text.c_str());
        EXPECT_EQ(vantic::utility_app_version(), "1.4.0") << "accepted a text with invalid UTF-8";
    }

    set_utility_version("2.0.1 \xCE\xB2");  // a second valid call replaces the first
    EXPECT_EQ(vantic::utility_app_version(), "2.0.1 \xCE\xB2");
}

TEST(FreeCString, IgnoresNull) {
    quillmar_vantic_free_cstring(nullptr);
}

TEST(ExportLogsJson, EachCallReturnsAnIndependentCopy) {
    char* first = quillmar_vantic_export_logs_json();
    const std::string first_text = first;
    vantic::log_msg("written between two exports");
    char* second = quillmar_vantic_export_logs_json();

    EXPECT_NE(first, second);
    EXPECT_EQ(std::string(first), first_text);
    EXPECT_EQ(first_text.find("written between two exports"), std::string::npos);
    quillmar_vantic_free_cstring(first);
    // The second text stays intact after the first is released.
    EXPECT_NE(std::string(second).find("written between two exports"), std::string::npos);
    quillmar_vantic_free_cstring(second);
}

bool first_writer(const char*) {
    return true;
}
bool second_writer(const char*) {
    return false;
}

TEST(RegisterWriteTextCallback, RefusesNullAndKeepsTheFirstRegistration) {
    register_write_text_callback(nullptr);
    EXPECT_EQ(vantic::write_text_callback_slot().load(), nullptr);

    register_write_text_callback(first_writer);
    register_write_text_callback(second_writer);
    register_write_text_callback(nullptr);
    EXPECT_EQ(vantic::write_text_callback_slot().load(), &first_writer);
}

}  // namespace
