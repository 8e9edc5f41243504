#pragma once
// Start at login on a freedesktop system: a desktop entry in the user's autostart folder that
// runs this executable. Session managers start it at login; nothing needs to be loaded or
// unloaded meanwhile.

#include <filesystem>
#include <string>
#include <string_view>

#include "app_error.hpp"
#include "login_item_layer.hpp"

namespace quillmar {

// $XDG_CONFIG_HOME/autostart, where a missing or relative XDG_CONFIG_HOME is ~/.config.
std::filesystem::path autostartFolder();

// One argument of an Exec key: in double quotes, with '"', '`', '$' and '\' behind a backslash.
std::string quoteExecArgument(std::string_view argument);

// A desktop entry string value: '\' as "\\", line feed as "\n", tab as "\t", carriage return as
// "\r", a leading blank as "\s".
std::string escapeDesktopEntryValue(std::string_view value);

// The whole entry: "[Desktop Entry]", Type=Application, Name and Exec (the executable quoted,
// then escaped, '%' as "%%"). An error when a text is not UTF-8 or holds another control
// character, which the file cannot carry.
vantic::Result<std::string, LoginItemError> autostartEntryText(std::string_view name,
                                                               const std::string& executable);

class XdgAutostartLayer final : public LoginItemLayer {
  public:
    // Entries go into `folder`, name the application `name` and run `executable` (an absolute
    // path; empty when it is unknown, which makes writing fail).
    XdgAutostartLayer(std::filesystem::path folder, std::string name, std::string executable);

    std::filesystem::path itemFile(const std::string& label) const override;
    LoginItemResult writeItem(const std::filesystem::path& file, const std::string& label) override;
    void load(const std::filesystem::path&) override {}
    void unload(const std::filesystem::path&) override {}

  private:
    const std::filesystem::path folder_;
    const std::string name_;
    const std::string executable_;
};

// The absolute path of the running executable; empty when the system does not say.
std::string currentExecutablePath();

}  // namespace quillmar
