/*
 * Implements the Start at Login toggle on top of a LoginItemLayer. The layer names the item's file
 * from the label, writes the file and loads or unloads it, while this code creates the folder,
 * removes the file and turns each failure into a LoginItemResult. toggleStartAtLogin picks its
 * direction from whether the file exists, then reports the outcome through the menu callback and
 * an alert. forThisSystem wires in the XDG autostart layer with this executable's path.
 */
#include "start_at_login.hpp"

#include <system_error>

#include "application_name.hpp"
#include "bundle/bundle_info.hpp"
#include "core_data_logger.hpp"
#include "xdg_autostart_entry.hpp"

namespace quillmar {
namespace {

// Builds an error text such as "Could not remove /x/y.desktop: No such file or directory." from
// the verb phrase, the path and the error's message.
std::string describe(std::string_view what, const std::filesystem::path& path,
                     const std::error_code& error) {
    std::string text(what);
    text += ' ';
    text += path.string();
    text += ": ";
    text += error.message();
    text += '.';
    return text;
}

}  // namespace

StartAtLogin::StartAtLogin(std::unique_ptr<LoginItemLayer> layer, AlertPresenter& alerts,
                           LoggerProtocol& logger)
    : layer_(std::move(layer)), alerts_(alerts), logger_(logger) {}

std::unique_ptr<StartAtLogin> StartAtLogin::forThisSystem(AlertPresenter& alerts) {
    return std::make_unique<StartAtLogin>(
        std::make_unique<XdgAutostartLayer>(autostartFolder(), applicationName(),
                                            currentExecutablePath()),
        alerts, Logger());
}

std::string StartAtLogin::launchAgentLabel() {
    logger_.info("AppDelegate launchAgentLabel called");
    // For example, an identifier "a.b" gives the label "a.b.loginitem", which the XDG layer turns
    // into the file "a.b.loginitem.desktop".
    return bundle::bundleIdentifierOrFallback() + ".loginitem";
}

std::filesystem::path StartAtLogin::launchAgentPlistURL() {
    logger_.info("AppDelegate launchAgentPlistURL called");
    return layer_->itemFile(launchAgentLabel());
}

bool StartAtLogin::isStartAtLoginEnabled() {
    logger_.info("AppDelegate isStartAtLoginEnabled called");
    std::error_code error;
    // The error_code overload does not throw; a failed check returns false, so the toggle then
    // tries to enable.
    return std::filesystem::exists(launchAgentPlistURL(), error);
}

LoginItemResult StartAtLogin::enableStartAtLogin() {
    logger_.info("AppDelegate enableStartAtLogin called");
    const std::filesystem::path file = launchAgentPlistURL();
    std::error_code error;
    // create_directories reports no error when the folder already exists, so only a real failure
    // stops enabling.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return LoginItemError{describe("Could not create the folder", file.parent_path(), error)};
    }
    auto written = layer_->writeItem(file, launchAgentLabel());
    if (!written) {
        return written;
    }
    // load returns nothing, so the item counts as on once the file is written.
    layer_->load(file);
    return vantic::Unit{};
}

LoginItemResult StartAtLogin::disableStartAtLogin() {
    logger_.info("AppDelegate disableStartAtLogin called");
    const std::filesystem::path file = launchAgentPlistURL();
    // Unload runs before the file is removed; with the XDG layer it does nothing.
    layer_->unload(file);
    std::error_code error;
    // A dangling link counts as gone for the menu but is still removed here.
    std::filesystem::remove(file, error);
    // remove reports no error for a missing file, so disabling an item that is already gone
    // succeeds.
    if (error) {
        return LoginItemError{describe("Could not remove", file, error)};
    }
    return vantic::Unit{};
}

void StartAtLogin::toggleStartAtLogin(const std::function<void(bool checked)>& setMenuChecked) {
    logger_.info("AppDelegate toggleStartAtLogin called");
    const auto showChecked = [&](bool checked) {
        if (setMenuChecked) {
            setMenuChecked(checked);
        }
    };
    if (isStartAtLoginEnabled()) {
        const auto outcome = disableStartAtLogin();
        // A failed disable leaves the item on, so the mark gets true; a successful one gets false.
        showChecked(!outcome.ok());
        if (outcome) {
            alerts_.presentAlert(AlertStyle::informational, "Disabled",
                                 "Start at Login has been disabled.");
        } else {
            alerts_.presentAlert(AlertStyle::warning, "Could Not Disable",
                                 outcome.error().description);
        }
        return;
    }
    const auto outcome = enableStartAtLogin();
    // A successful enable gets a mark of true; a failed one gets false, which is the old state.
    showChecked(outcome.ok());
    if (outcome) {
        alerts_.presentAlert(AlertStyle::informational, "Enabled",
                             "The app will start automatically at login.");
    } else {
        alerts_.presentAlert(AlertStyle::warning, "Could Not Enable", outcome.error().description);
    }
}

}  // namespace quillmar
