// The launchd agent layer: its property list read back by Python's plistlib, texts XML cannot
// carry, and launchctl runs against stand-in programs (status 0 or 3, missing, very talkative).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "bundle/bundle_info.hpp"
#include "launch_agent.hpp"
#include "logging_test_support.hpp"
#include "shell_commands_test_support.hpp"
#include "start_at_login.hpp"

namespace {

namespace fs = std::filesystem;
using quillmar::LaunchAgentLayer;
using quillmar::StartAtLogin;
using quillmar::testing::readFile;
using quillmar::testing::runCommand;
using quillmar::testing::shellQuote;
using quillmar::testing::TemporaryFolder;
using quillmar::testing::writeFile;

// Before every test, SetUp hands bundle_info an empty JSON object as its info dictionary, and all
// files live under one TemporaryFolder.
class LaunchAgentTest : public ::testing::Test {
  protected:
    void SetUp() override { quillmar::bundle::overrideInfoDictionary(nlohmann::json::object()); }

    // The agents folder lies inside the temporary folder and is the first field of Settings, so no
    // real LaunchAgents folder is touched.
    fs::path agents() const { return folder_.path() / "Library" / "LaunchAgents"; }
    fs::path plist() const { return agents() / "com.quillmar.autofillassist.loginitem.plist"; }
    // The fake launchctl appends a line here on each call; if the file is missing, launchctl never
    // ran.
    fs::path calls() const { return folder_.path() / "launchctl-calls"; }

    // A launchctl that appends its arguments to calls() and then runs `tail`.
    fs::path fakeLaunchctl(const std::string& tail) {
        // Every call writes the same path, so the latest tail replaces the earlier script.
        const fs::path program = folder_.path() / "launchctl";
        // "$*" joins the arguments with spaces, so a recorded line reads, for example, "bootstrap
        // gui/501 <plist path>".
        writeFile(program,
                  "#!/bin/sh\necho \"$*\" >> " + shellQuote(calls().string()) + "\n" + tail + "\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    LaunchAgentLayer::Settings settings(fs::path launchctl, std::string bundlePath = "/Apps/QV") {
        // 501 is the user id handed to the layer; it shows up as "gui/501" in the recorded calls.
        return {agents(), std::move(bundlePath), std::move(launchctl), 501};
    }

    TemporaryFolder folder_;
    qv_test::RecordingAlerts alerts_;
    qv_test::RecordingLogger logger_;
};

// The property list as Python's plistlib reads it, as JSON.
nlohmann::json readPropertyList(const fs::path& file) {
    // plistlib reads the file on its own and json.dumps turns it into JSON. With exceptions turned
    // off, bad output parses to a discarded value, so the comparison fails instead of throwing.
    const auto result = runCommand(
        "python3 -c 'import json, plistlib, sys; "
        "print(json.dumps(plistlib.load(open(sys.argv[1], \"rb\"))))' " +
        shellQuote(file.string()));
    EXPECT_EQ(result.exitCode, 0);
    return nlohmann::json::parse(result.output, nullptr, false);
}

TEST_F(LaunchAgentTest, PropertyListHasExactlyTheFiveKeys) {
    // Holds XML markup characters, both kinds of quote, CR, LF and tab, non-ASCII text, an emoji
    // and "]]>"; each must come back from plistlib unchanged.
    const std::string bundlePath = "/Apps/<Q&V> \"x\" 'y'\r\n\tnaïve 😀]]>";
    StartAtLogin startAtLogin(
        std::make_unique<LaunchAgentLayer>(settings(fakeLaunchctl("exit 0"), bundlePath), logger_),
        alerts_, logger_);
    // From the off state the first toggle enables, which is shown as a single "Enabled" alert.
    startAtLogin.toggleStartAtLogin({});

    ASSERT_EQ(alerts_.alerts.size(), 1u);
    EXPECT_EQ(alerts_.alerts[0].title, "Enabled");
    EXPECT_EQ(readPropertyList(plist()),
              (nlohmann::json{
                  {"Label", "com.quillmar.autofillassist.loginitem"},
                  {"ProgramArguments", {"/usr/bin/open", "-a", bundlePath}},
                  {"RunAtLoad", true},
                  {"KeepAlive", false},
                  {"ProcessType", "Interactive"},
              }));
}

TEST_F(LaunchAgentTest, TextXmlCannotCarryIsASerialisationError) {
    const struct {
        const char* name;
        std::string bundlePath;
    } cases[] = {
        {"control character", "/Apps/Q\x01V"}, {"form feed", "/Apps/Q\fV"},
        {"U+FFFE", "/Apps/Q\xEF\xBF\xBEV"},    {"not UTF-8", "/Apps/Q\xC3V"},
        {"NUL", std::string("/Apps/Q\0V", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts_.alerts.clear();
        StartAtLogin startAtLogin(std::make_unique<LaunchAgentLayer>(
                                      settings(fakeLaunchctl("exit 0"), c.bundlePath), logger_),
                                  alerts_, logger_);
        // Starts as true so the check below shows the callback really reported false.
        bool checked = true;
        startAtLogin.toggleStartAtLogin([&](bool on) { checked = on; });

        ASSERT_EQ(alerts_.alerts.size(), 1u);
        EXPECT_EQ(alerts_.alerts[0].style, quillmar::AlertStyle::warning);
        EXPECT_EQ(alerts_.alerts[0].title, "Could Not Enable");
        EXPECT_FALSE(checked);
        // No file, whole or partial, is left in the agents folder.
        EXPECT_TRUE(qv_test::folderListing(agents()).empty());
    }
    // Checked once after all five cases: launchctl ran for none of them.
    EXPECT_FALSE(fs::exists(calls())) << "nothing is loaded when nothing was written";
}

TEST_F(LaunchAgentTest, ToggleBootstrapsAndBootsOutInTheUsersGuiDomain) {
    // launchctl's verdict never decides: status 3 on both calls still reads as success.
    StartAtLogin startAtLogin(
        std::make_unique<LaunchAgentLayer>(settings(fakeLaunchctl("exit 3")), logger_), alerts_,
        logger_);
    startAtLogin.toggleStartAtLogin({});
    // The second toggle disables and removes the property list.
    startAtLogin.toggleStartAtLogin({});

    ASSERT_EQ(alerts_.alerts.size(), 2u);
    EXPECT_EQ(alerts_.alerts[0].title, "Enabled");
    EXPECT_EQ(alerts_.alerts[1].title, "Disabled");
    // Exactly two calls in order, bootstrap and then bootout, both with the gui/501 domain and the
    // property list's path.
    EXPECT_EQ(readFile(calls()), "bootstrap gui/501 " + plist().string() + "\nbootout gui/501 " +
                                     plist().string() + "\n");
    EXPECT_FALSE(fs::exists(plist()));
    EXPECT_EQ(quillmar::launchdDomain(getuid()), "gui/" + std::to_string(getuid()));
}

TEST_F(LaunchAgentTest, RunLaunchctlReportsOnlyAZeroExit) {
    const struct {
        const char* name;
        std::string tail;  // empty: the program does not exist
        bool expected;
    } cases[] = {
        {"exit 0", "exit 0", true},
        {"exit 3", "exit 3", false},
        {"missing", "", false},
        {"killed by a signal", "kill -9 $$", false},
        // Nobody reads the output; a pipe would fill up at 64 KiB and never let it finish.
        {"prints 1 MB on both streams",
         "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; exit 0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "missing" case points at a path that is never created.
        const fs::path launchctl =
            c.tail.empty() ? folder_.path() / "no-such-launchctl" : fakeLaunchctl(c.tail);
        LaunchAgentLayer layer(settings(launchctl), logger_);
        EXPECT_EQ(layer.runLaunchctl({"print", "gui/501"}), c.expected);
    }
    // The last logged line is the layer's message from its final runLaunchctl call.
    EXPECT_EQ(logger_.messages().back(), "AppDelegate runLaunchctl called");
}

}  // namespace
