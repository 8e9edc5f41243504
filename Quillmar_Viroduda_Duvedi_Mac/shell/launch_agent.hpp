#pragma once
// Start at login through a per-user launchd agent: an XML property list in
// ~/Library/LaunchAgents that runs "/usr/bin/open -a <bundle>" at load, bootstrapped into and
// booted out of the user's GUI domain with launchctl.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_error.hpp"
#include "logger_protocol.hpp"
#include "login_item_layer.hpp"

namespace quillmar {

// The agent's property list: a dictionary of "Label", "ProgramArguments", "RunAtLoad" (true),
// "KeepAlive" (false) and "ProcessType" ("Interactive"). An error when a text is not UTF-8 or
// holds a character XML 1.0 cannot carry.
vantic::Result<std::string, LoginItemError> launchAgentPropertyList(
    const std::string& label, const std::vector<std::string>& programArguments);

// "gui/" followed by the user id in decimal.
std::string launchdDomain(uid_t uid);

class LaunchAgentLayer final : public LoginItemLayer {
  public:
    struct Settings {
        std::filesystem::path launchAgentsFolder;  // ~/Library/LaunchAgents
        std::string bundlePath;                    // what "open -a" opens
        std::filesystem::path launchctl = "/bin/launchctl";
        uid_t uid = getuid();  // whose GUI domain
    };

    LaunchAgentLayer(Settings settings, LoggerProtocol& logger);

    std::filesystem::path itemFile(const std::string& label) const override;
    LoginItemResult writeItem(const std::filesystem::path& file, const std::string& label) override;
    // launchctl bootstrap / bootout <domain> <file>.
    void load(const std::filesystem::path& file) override;
    void unload(const std::filesystem::path& file) override;

    // Runs launchctl with `arguments` and waits for it; true when it ran and exited with 0.
    // Its output goes to /dev/null, so a talkative launchctl cannot block on a full pipe.
    bool runLaunchctl(const std::vector<std::string>& arguments);

  private:
    const Settings settings_;
    LoggerProtocol& logger_;
};

}  // namespace quillmar
