// The autostart entry for program paths that need quoting: each one is read back as the desktop
// entry rules say, and GLib's launcher really starts the program at that path.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logging_test_support.hpp"
#include "shell_commands_test_support.hpp"
#include "start_at_login.hpp"
#include "xdg_autostart_entry.hpp"

namespace {

namespace fs = std::filesystem;
using quillmar::testing::readFile;
using quillmar::testing::runCommand;
using quillmar::testing::shellQuote;
using quillmar::testing::TemporaryFolder;
using quillmar::testing::writeFile;

// A desktop entry's keys as a reader sees them, values unescaped.
std::map<std::string, std::string> readEntry(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string value;
        const std::string raw = line.substr(equals + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const char next = raw[++i];
            value += next == 's'   ? ' '
                     : next == 'n' ? '\n'
                     : next == 't' ? '\t'
                     : next == 'r' ? '\r'
                                   : next;
        }
        keys[line.substr(0, equals)] = value;
    }
    return keys;
}

// An Exec value split into arguments: "%%" is a percent sign, any other '%' a field code; inside
// double quotes a backslash takes the next '"', '`', '$' or '\' literally.
std::vector<std::string> execArguments(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '%') {
            // Any other field code would be expanded by the launcher.
            current += i + 1 < exec.size() && exec[i + 1] == '%' ? "%" : "<field code>";
            inArgument = true;
            ++i;
        } else if (quoted && c == '\\' && i + 1 < exec.size() &&
                   std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
            current += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == ' ' && !quoted) {
            if (inArgument) {
                arguments.push_back(current);
            }
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

struct HostileCase {
    const char* name;
    std::string folder;  // the folder the program lies in
    bool glibStartsIt;
};

// GLib (and systemd's autostart generator) look for the program before they turn "%%" back into
// "%", so a program below a folder with a percent sign is written correctly but not started.
const HostileCase kHostileCases[] = {
    {"space", "with space", true},
    {"double quote", "say \"hi\"", true},
    {"dollar", "$HOME", true},
    {"backtick", "`id`", true},
    {"backslash", "back\\slash", true},
    {"percent", "100%u", false},
    {"non-ASCII", "naïve 日本 😀", true},
    {"tab and line feed", "tab\there\nnext", true},
    {"all at once", " \"$`\\%é'", false},
};

TEST(AutostartEntryTest, HostileProgramPathsReadBackAndStart) {
    TemporaryFolder folder;
    const fs::path autostart = folder.path() / "autostart";
    const fs::path record = folder.path() / "started";
    qv_test::RecordingAlerts alerts;
    qv_test::RecordingLogger logger;

    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.name);
        const fs::path program = folder.path() / c.folder / "program";
        fs::create_directories(program.parent_path());
        writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$QV_LAUNCH_RECORD\"\n");
        fs::permissions(program, fs::perms::owner_all);
        fs::remove(record);

        quillmar::StartAtLogin startAtLogin(
            std::make_unique<quillmar::XdgAutostartLayer>(autostart, "Name \\ with\tescapes",
                                                          program.string()),
            alerts, logger);
        ASSERT_TRUE(startAtLogin.enableStartAtLogin().ok());
        const fs::path entry = startAtLogin.launchAgentPlistURL();

        const auto keys = readEntry(readFile(entry));
        EXPECT_EQ(keys.at("Type"), "Application");
        EXPECT_EQ(keys.at("Name"), "Name \\ with\tescapes");
        EXPECT_EQ(execArguments(keys.at("Exec")), std::vector<std::string>{program.string()});

        if (c.glibStartsIt) {
            const auto launched = runCommand("QV_LAUNCH_RECORD=" + shellQuote(record.string()) +
                                             " gio launch " + shellQuote(entry.string()) + " 2>&1");
            ASSERT_EQ(launched.exitCode, 0) << launched.output;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(readFile(record), program.string());
        }
        ASSERT_TRUE(startAtLogin.disableStartAtLogin().ok());
    }
}

TEST(AutostartEntryTest, EntryTextForAHostilePath) {
    const auto text = quillmar::autostartEntryText(" Lead", "/a b/\"$`\\%");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=\\sLead\n"
              "Exec=\"/a b/\\\\\"\\\\$\\\\`\\\\\\\\%%\"\n");
}

}  // namespace
