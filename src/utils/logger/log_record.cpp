/*
 * Maps each CoreLogLevel to its record name and console tag through one table indexed by the
 * level's value, and formats local-time record timestamps.
 */
#include "utils/logger/log_record.hpp"

#include "utils/common/local_time_text.hpp"

#include <array>
#include <string>

namespace vantic {
namespace {

struct LevelText {
    std::string_view name;
    std::string_view tag;
};

constexpr std::array<LevelText, 6> kLevelTexts{{
    {"info", "[INFO]    "},
    {"error", "[ERROR]   "},
    {"warning", "[WARNING] "},
    {"success", "[SUCCESS] "},
    {"debug", "[DEBUG]   "},
    {"trace", "[TRACE]   "},
}};

const LevelText& texts_of(CoreLogLevel level) {
    const auto index = static_cast<std::size_t>(level);
    // Entries follow the enum's numeric order; a value of 6 or more falls back to entry 0, "info".
    return kLevelTexts[index < kLevelTexts.size() ? index : 0];
}

}  // namespace

std::string_view level_name(CoreLogLevel level) {
    return texts_of(level).name;
}

std::string_view level_tag(CoreLogLevel level) {
    return texts_of(level).tag;
}

std::string format_local_timestamp(std::chrono::system_clock::time_point when) {
    return local_time_text_millis(when);
}

}  // namespace vantic
