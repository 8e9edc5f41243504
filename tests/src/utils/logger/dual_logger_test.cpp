// DualLogger and its console logger, driven directly (no logger is installed in this process).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log_test_support.hpp"
#include "utils/logger/dual_logger.hpp"

namespace vantic {
namespace {

using facade::Level;
using facade::LevelFilter;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Constructing this namespace-scope PlainConsole sets NO_COLOR before any test runs, so the
// console lines matched below carry no colour codes.
const test::PlainConsole plain_console;

// Sets the facade's process-wide max level for one scope and puts the previous level back on
// destruction, so one case's threshold never leaks into the next case or test.
class ThresholdGuard {
  public:
    explicit ThresholdGuard(LevelFilter filter) : saved_(facade::max_level()) {
        facade::set_max_level(filter);
    }
    ~ThresholdGuard() { facade::set_max_level(saved_); }

  private:
    LevelFilter saved_;
};

struct Output {
    std::string out;
    std::string err;
};

// Both captures must start before the call, because the record is written to the streams and the
// ring before log returns. The tests read the ring right after this call, with nothing to wait
// for.
Output log_through(DualLogger& logger, const facade::Record& record) {
    CaptureStdout();
    CaptureStderr();
    logger.log(record);
    return {GetCapturedStdout(), GetCapturedStderr()};
}

// At an Error threshold the record passes both filters. Stderr gets two lines. One is the console
// logger's own line, with a bracketed UTC timestamp, the level and the full target. The other is
// the core log's console line, with a local timestamp, the padded tag and the bracketed prefix.
// Nothing goes to stdout.
TEST(DualLogger, ErrorRecordIsWrittenTwiceOnStderrAndOnceInTheRing) {
    ThresholdGuard threshold(LevelFilter::Error);
    DualLogger logger(build_core_console_logger());
    const auto output = log_through(logger, {Level::Error, "quilmar_all_vantic::utils::x",
                                             std::nullopt, std::nullopt, "disk on fire"});

    const auto lines = test::lines_containing(output.err, "disk on fire");
    ASSERT_EQ(lines.size(), 2u) << output.err;
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                              R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ERROR )"
                              R"(quilmar_all_vantic::utils::x\] disk on fire)"));
    EXPECT_THAT(lines[1], ::testing::MatchesRegex(std::string(test::kLocalTimestampPattern) +
                                                  R"( \[ERROR\]   \[quilmar_all_vantic\] )"
                                                  "disk on fire"));
    EXPECT_EQ(output.out, "");

    // The ring message carries the "[quilmar_all_vantic] " prefix. The rows with other targets in
    // the next test show that this prefix stays the same whatever the target is.
    const auto records = test::records_with_message("[quilmar_all_vantic] disk on fire");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, "error");
    // The record has no file or line, so the ring gets "unknown" and 0.
    EXPECT_EQ(records[0].file, "unknown");
    EXPECT_EQ(records[0].lineno, 0u);
    EXPECT_EQ(records[0].object, std::nullopt);
}

// core_level is the level name expected in the ring, or none when the facade threshold drops the
// record. console_line says whether the console logger also printed its own line.
struct FacadeCase {
    LevelFilter threshold;
    Level level;
    std::string target;
    std::optional<std::string> core_level;  // none: nothing recorded
    bool console_line;                      // the console logger's own line on stderr
};

// Reading the table: an Off threshold drops even Error. An Error threshold drops Warn and Info.
// Under Trace every level reaches the ring under its core name, such as Warn as "warning". Targets
// from other crates are recorded too.
TEST(DualLogger, ThresholdLevelMappingAndConsoleFilters) {
    const std::vector<FacadeCase> cases = {
        {LevelFilter::Off, Level::Error, "quilmar_all_vantic", std::nullopt, false},
        {LevelFilter::Error, Level::Error, "quilmar_all_vantic", "error", true},
        {LevelFilter::Error, Level::Warn, "quilmar_all_vantic", std::nullopt, false},
        {LevelFilter::Error, Level::Info, "quilmar_all_vantic", std::nullopt, false},
        // Below the console logger's own error filter only the core log gets the record.
        {LevelFilter::Trace, Level::Warn, "quilmar_all_vantic", "warning", false},
        {LevelFilter::Trace, Level::Info, "quilmar_all_vantic", "info", false},
        {LevelFilter::Trace, Level::Debug, "quilmar_all_vantic", "debug", false},
        {LevelFilter::Trace, Level::Trace, "quilmar_all_vantic", "trace", false},
        {LevelFilter::Trace, Level::Warn, "reqwest::connect", "warning", false},
        {LevelFilter::Trace, Level::Error, "tokio-tungstenite", "error", true},
    };
    // One logger serves all cases. Each message is numbered, so each case finds only its own
    // record, even though the ring still holds the records of earlier cases.
    DualLogger logger(build_core_console_logger());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        ThresholdGuard threshold(c.threshold);
        const std::string message = "facade case " + std::to_string(i);
        const auto output = log_through(logger, {c.level, c.target, "src/utils/x", 31, message});

        const auto records = test::records_with_message("[quilmar_all_vantic] " + message);
        if (c.core_level) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].level, *c.core_level);
            EXPECT_EQ(records[0].file, "src/utils/x");
            EXPECT_EQ(records[0].lineno, 31u);
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(output.out + output.err, "");
        }
        // The search does not tell the two lines apart. For the Error rows both stderr lines
        // match. The rows expecting false rely on no stderr line containing "] " followed by the
        // message.
        const bool env_line = output.err.find("] " + message) != std::string::npos;
        EXPECT_EQ(env_line, c.console_line) << output.err;
    }
}

// Worked through: "noisy_module" starts with "noisy" as plain text, so the Error filter rules it
// and Warn is off. "noisy::useful::x" matches the longer "noisy::useful" prefix, so Debug is on.
// "app" matches no module, so the default Info applies.
TEST(EnvConsoleLogger, LongestModulePrefixDecides) {
    const EnvConsoleLogger console(
        LevelFilter::Info, {{"noisy", LevelFilter::Error}, {"noisy::useful", LevelFilter::Debug}});
    struct Case {
        Level level;
        std::string target;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {Level::Info, "app", true},
        {Level::Debug, "app", false},
        {Level::Warn, "noisy", false},
        {Level::Error, "noisy::deep", true},
        {Level::Warn, "noisy_module", false},
        {Level::Debug, "noisy::useful::x", true},
        {Level::Trace, "noisy::useful", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console.enabled(c.level, c.target), c.enabled) << c.target;
    }
}

}  // namespace
}  // namespace vantic
