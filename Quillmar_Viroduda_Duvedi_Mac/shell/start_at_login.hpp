#pragma once
// The menu's "Start at Login": on while the login item's file exists; the toggle writes or
// removes it and reports the outcome with an alert.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "alert_presenter.hpp"
#include "logger_protocol.hpp"
#include "login_item_layer.hpp"

namespace quillmar {

class StartAtLogin {
  public:
    StartAtLogin(std::unique_ptr<LoginItemLayer> layer, AlertPresenter& alerts,
                 LoggerProtocol& logger);

    // An autostart entry in the user's XDG autostart folder that runs this executable.
    static std::unique_ptr<StartAtLogin> forThisSystem(AlertPresenter& alerts);

    // The bundle identifier (or its fallback) followed by ".loginitem".
    std::string launchAgentLabel();
    // The login item's file.
    std::filesystem::path launchAgentPlistURL();
    // Whether the file exists; the service manager is not asked.
    bool isStartAtLoginEnabled();

    // Creates the folder, writes the item and loads it. On when the file is written, whatever
    // loading says.
    LoginItemResult enableStartAtLogin();
    // Unloads the item and removes the file; a file already gone is no error.
    LoginItemResult disableStartAtLogin();

    // The menu action: disables when on, enables when off, then calls `setMenuChecked` once
    // with the state the item must show (the toolkit may already have flipped it; on failure
    // it gets the old state back) and presents the outcome. Main thread; blocks in the alert.
    void toggleStartAtLogin(const std::function<void(bool checked)>& setMenuChecked);

  private:
    std::unique_ptr<LoginItemLayer> layer_;
    AlertPresenter& alerts_;
    LoggerProtocol& logger_;
};

}  // namespace quillmar
