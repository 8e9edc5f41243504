// "Start at Login" over the autostart entry: the toggle's outcomes and alerts, the folders it
// creates or cannot write, the label, and where the entry goes for this system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bundle/bundle_info.hpp"
#include "logging_test_support.hpp"
#include "shell_commands_test_support.hpp"
#include "start_at_login.hpp"
#include "xdg_autostart_entry.hpp"

namespace {

namespace fs = std::filesystem;
using quillmar::AlertStyle;
using quillmar::StartAtLogin;
using quillmar::XdgAutostartLayer;
using quillmar::testing::readFile;
using quillmar::testing::TemporaryFolder;
using quillmar::testing::writeFile;
using qv_test::Alert;

// The default label with .desktop appended, the file name each case expects in the autostart
// folder.
constexpr const char* kEntryName = "com.quillmar.autofillassist.loginitem.desktop";

class StartAtLoginTest : public ::testing::Test {
  protected:
    // Empty bundle info, so every test uses the default label and entry name.
    void SetUp() override { quillmar::bundle::overrideInfoDictionary(nlohmann::json::object()); }
    void TearDown() override { makeWritableAgain(); }

    // Lets the folders go even where a case left them read-only.
    void makeWritableAgain() {
        // Only adds owner rwx to each folder and leaves the other bits; iteration can still enter
        // r-x folders.
        for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
            if (entry.is_directory()) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        }
    }

    fs::path configHome() const { return folder_.path() / "config"; }
    fs::path autostart() const { return configHome() / "autostart"; }
    fs::path entryFile() const { return autostart() / kEntryName; }

    // The layer writes into the temporary autostart folder; `executable` is the path put on the
    // Exec line, and cases replace it to pass bad ones.
    std::unique_ptr<StartAtLogin> makeStartAtLogin(std::string executable = "/opt/qv/app") {
        return std::make_unique<StartAtLogin>(
            std::make_unique<XdgAutostartLayer>(autostart(), "Quillmar Viroduda Duvedi",
                                                std::move(executable)),
            alerts_, logger_);
    }

    TemporaryFolder folder_;
    qv_test::RecordingAlerts alerts_;
    qv_test::RecordingLogger logger_;
};

// missing: no config folder; configOnly: config but no autostart; writable: both; readOnly:
// autostart set to r-x; parentReadOnly: config r-x with no autostart, so autostart cannot be
// created.
enum class Folder { missing, configOnly, writable, readOnly, parentReadOnly };

struct ToggleCase {
    const char* name;
    Folder folder;
    bool entryPresent;
    std::string executable;
    Alert alert;   // the message is matched as a fragment for warnings
    bool checked;  // what the menu item is told to show
    // entryPresentAfter is checked both on disk and through isStartAtLoginEnabled.
    bool entryPresentAfter;
};

// A failure leaves the item as it was: a refused enable reports unchecked, and a refused disable
// reports checked with the entry kept; bad or empty program paths are refused with a warning.
const ToggleCase kToggleCases[] = {
    {"enables and creates every missing folder",
     Folder::missing,
     false,
     "/opt/qv/app",
     {AlertStyle::informational, "Enabled", "The app will start automatically at login."},
     true,
     true},
    {"enables in an existing folder",
     Folder::writable,
     false,
     "/opt/qv/app",
     {AlertStyle::informational, "Enabled", "The app will start automatically at login."},
     true,
     true},
    {"disables",
     Folder::writable,
     true,
     "/opt/qv/app",
     {AlertStyle::informational, "Disabled", "Start at Login has been disabled."},
     false,
     false},
    {"read-only folder cannot take the entry",
     Folder::readOnly,
     false,
     "/opt/qv/app",
     {AlertStyle::warning, "Could Not Enable", "Permission denied"},
     false,
     false},
    {"autostart folder cannot be created",
     Folder::parentReadOnly,
     false,
     "/opt/qv/app",
     {AlertStyle::warning, "Could Not Enable", "Could not create the folder "},
     false,
     false},
    {"read-only folder keeps the entry",
     Folder::readOnly,
     true,
     "/opt/qv/app",
     {AlertStyle::warning, "Could Not Disable", "Permission denied"},
     true,
     true},
    {"program path that is not UTF-8",
     Folder::configOnly,
     false,
     "/opt/q\xffv/app",
     {AlertStyle::warning, "Could Not Enable", "cannot carry"},
     false,
     false},
    {"program path with a control character",
     Folder::writable,
     false,
     "/opt/q\x01v/app",
     {AlertStyle::warning, "Could Not Enable", "cannot carry"},
     false,
     false},
    {"program path unknown",
     Folder::writable,
     false,
     "",
     {AlertStyle::warning, "Could Not Enable", "unknown"},
     false,
     false},
};

TEST_F(StartAtLoginTest, ToggleOutcomes) {
    for (const ToggleCase& c : kToggleCases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all cases, so each case first restores write bits, removes the config
        // tree and clears the alerts.
        makeWritableAgain();
        fs::remove_all(configHome());
        alerts_.alerts.clear();
        if (c.folder != Folder::missing) {
            fs::create_directories(configHome());
        }
        if (c.folder == Folder::writable || c.folder == Folder::readOnly) {
            fs::create_directories(autostart());
        }
        // The entry is written before the folder is made read-only, since the folder would refuse
        // it afterwards.
        if (c.entryPresent) {
            writeFile(entryFile(), "[Desktop Entry]\n");
        }
        if (c.folder == Folder::readOnly) {
            qv_test::makeReadOnlyFolder(folder_.path(), autostart());
        }
        if (c.folder == Folder::parentReadOnly) {
            qv_test::makeReadOnlyFolder(folder_.path(), configHome());
        }

        auto startAtLogin = makeStartAtLogin(c.executable);
        std::vector<bool> checked;
        {
            // Rights are dropped only for the read-only cases, and the probe confirms the folder
            // refuses files even under root; the optional ends before the checks, which run with
            // full rights.
            std::optional<qv_test::UnprivilegedFileAccess> unprivileged;
            if (c.folder == Folder::readOnly || c.folder == Folder::parentReadOnly) {
                unprivileged.emplace();
                ASSERT_TRUE(qv_test::creatingFilesFails(
                    c.folder == Folder::readOnly ? autostart() : configHome()));
            }
            startAtLogin->toggleStartAtLogin([&](bool on) { checked.push_back(on); });
        }

        ASSERT_EQ(alerts_.alerts.size(), 1u);
        const Alert& alert = alerts_.alerts.front();
        EXPECT_EQ(alert.style, c.alert.style);
        EXPECT_EQ(alert.title, c.alert.title);
        // Informational messages are fixed text; warnings carry system error text and paths, so
        // only a fragment is matched.
        if (c.alert.style == AlertStyle::informational) {
            EXPECT_EQ(alert.message, c.alert.message);
        } else {
            EXPECT_NE(alert.message.find(c.alert.message), std::string::npos) << alert.message;
        }
        // The menu callback is called exactly once per toggle.
        EXPECT_EQ(checked, std::vector<bool>{c.checked});
        EXPECT_EQ(fs::exists(entryFile()), c.entryPresentAfter);
        EXPECT_EQ(startAtLogin->isStartAtLoginEnabled(), c.entryPresentAfter);
        if (fs::exists(autostart())) {
            // No temporary file is left beside the entry.
            const auto listing = qv_test::folderListing(autostart());
            // When no entry is expected, the folder must be empty.
            EXPECT_EQ(listing.size(), c.entryPresentAfter ? 1u : 0u);
        }
    }
}

TEST_F(StartAtLoginTest, EnableThenToggleBackAndForth) {
    auto startAtLogin = makeStartAtLogin();
    std::vector<bool> checked;
    const auto record = [&](bool on) { checked.push_back(on); };

    EXPECT_FALSE(startAtLogin->isStartAtLoginEnabled());
    // Three toggles starting from off give on, off, on; the entry then holds exactly the four
    // lines below, with the Exec path in double quotes.
    startAtLogin->toggleStartAtLogin(record);
    startAtLogin->toggleStartAtLogin(record);
    startAtLogin->toggleStartAtLogin(record);

    EXPECT_EQ(checked, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(alerts_.alerts.size(), 3u);
    EXPECT_EQ(alerts_.alerts[1].title, "Disabled");
    EXPECT_EQ(readFile(entryFile()),
              "[Desktop Entry]\nType=Application\nName=Quillmar Viroduda Duvedi\n"
              "Exec=\"/opt/qv/app\"\n");
}

TEST_F(StartAtLoginTest, DisablingWhenTheEntryIsAlreadyGoneSucceeds) {
    auto startAtLogin = makeStartAtLogin();
    ASSERT_TRUE(startAtLogin->enableStartAtLogin().ok());
    fs::remove(entryFile());

    // Disabling when there is no entry file succeeds and reports off.
    EXPECT_TRUE(startAtLogin->disableStartAtLogin().ok());
    EXPECT_FALSE(startAtLogin->isStartAtLoginEnabled());

    // Without a folder at all, too.
    fs::remove_all(configHome());
    EXPECT_TRUE(startAtLogin->disableStartAtLogin().ok());
}

TEST_F(StartAtLoginTest, AnEntryWrittenByHandCountsAsOn) {
    fs::create_directories(autostart());
    // Any file at the entry path counts as on, whatever program its Exec names.
    writeFile(entryFile(), "[Desktop Entry]\nType=Application\nName=x\nExec=x\n");
    auto startAtLogin = makeStartAtLogin();
    EXPECT_TRUE(startAtLogin->isStartAtLoginEnabled());
}

TEST_F(StartAtLoginTest, LabelComesFromTheBundleIdentifier) {
    // Missing, empty and non-string identifiers all fall back to the default label; a string gets
    // .loginitem appended, and the entry path follows the label.
    const struct {
        nlohmann::json info;
        std::string label;
    } cases[] = {
        {nlohmann::json::object(), "com.quillmar.autofillassist.loginitem"},
        {{{"CFBundleIdentifier", ""}}, "com.quillmar.autofillassist.loginitem"},
        {{{"CFBundleIdentifier", 7}}, "com.quillmar.autofillassist.loginitem"},
        {{{"CFBundleIdentifier", "org.example.filler"}}, "org.example.filler.loginitem"},
    };
    auto startAtLogin = makeStartAtLogin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.dump());
        // The same object answers every case, so the label is read from the bundle info at each
        // call, not fixed at construction.
        quillmar::bundle::overrideInfoDictionary(c.info);
        EXPECT_EQ(startAtLogin->launchAgentLabel(), c.label);
        EXPECT_EQ(startAtLogin->launchAgentPlistURL(), autostart() / (c.label + ".desktop"));
    }
}

TEST_F(StartAtLoginTest, EnablingLogsEachStepOnce) {
    auto startAtLogin = makeStartAtLogin();
    // An empty callback is passed, so a toggle without a menu item must still work.
    startAtLogin->toggleStartAtLogin({});
    // The toggle checks the state first (URL, then label), then enable builds the URL again and
    // reads the label once more, so the label is logged three times.
    EXPECT_EQ(logger_.messages(), (std::vector<std::string>{
                                      "AppDelegate toggleStartAtLogin called",
                                      "AppDelegate isStartAtLoginEnabled called",
                                      "AppDelegate launchAgentPlistURL called",
                                      "AppDelegate launchAgentLabel called",
                                      "AppDelegate enableStartAtLogin called",
                                      "AppDelegate launchAgentPlistURL called",
                                      "AppDelegate launchAgentLabel called",
                                      "AppDelegate launchAgentLabel called",
                                  }));
}

// The product's own wiring: the XDG autostart folder and this very executable.
TEST_F(StartAtLoginTest, ForThisSystemWritesTheUsersAutostartEntryForThisProgram) {
    const fs::path home = folder_.path() / "home";
    // HOME points into the temporary folder; an unset, empty or relative XDG_CONFIG_HOME falls
    // back to HOME/.config, and only an absolute one is used.
    const struct {
        const char* name;
        std::optional<std::string> xdgConfigHome;
        fs::path expectedFolder;
    } cases[] = {
        {"unset", std::nullopt, home / ".config" / "autostart"},
        {"empty", "", home / ".config" / "autostart"},
        {"relative", "relative/config", home / ".config" / "autostart"},
        {"absolute", configHome().string(), autostart()},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdgConfigHome) {
            setenv("XDG_CONFIG_HOME", c.xdgConfigHome->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        // forThisSystem takes only the alerts and chooses the folder from the environment and the
        // program path by itself.
        auto startAtLogin = StartAtLogin::forThisSystem(alerts_);
        EXPECT_EQ(startAtLogin->launchAgentPlistURL(), c.expectedFolder / kEntryName);
        ASSERT_TRUE(startAtLogin->enableStartAtLogin().ok());
        const std::string text = readFile(c.expectedFolder / kEntryName);
        // The Exec line must name this test executable, read from /proc/self/exe and quoted as
        // quoteExecArgument does.
        EXPECT_NE(text.find("Exec=" + quillmar::quoteExecArgument(
                                          fs::read_symlink("/proc/self/exe").string())),
                  std::string::npos)
            << text;
        // Disabling removes the entry again, so the next case starts without one.
        ASSERT_TRUE(startAtLogin->disableStartAtLogin().ok());
        EXPECT_FALSE(fs::exists(c.expectedFolder / kEntryName));
    }
}

}  // namespace
