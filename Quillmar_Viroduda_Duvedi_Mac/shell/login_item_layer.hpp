#pragma once
// What "Start at Login" needs of the system: where the login item's file lives, how it is
// written, and how the system's service manager is told about it. Whether the feature is on is
// read from the file alone; telling the service manager accompanies a change and never
// decides it.

#include <filesystem>
#include <string>

#include "app_error.hpp"

namespace quillmar {

// A failed step of enabling or disabling; `description` is shown to the user.
struct LoginItemError {
    std::string description;
};

using LoginItemResult = vantic::Result<vantic::Unit, LoginItemError>;

class LoginItemLayer {
  public:
    virtual ~LoginItemLayer() = default;

    // The file of the login item named `label`.
    virtual std::filesystem::path itemFile(const std::string& label) const = 0;

    // Serialises the item named `label` and writes it atomically to `file`, whose folder
    // exists. A text the file format cannot hold is an error, and nothing is written.
    virtual LoginItemResult writeItem(const std::filesystem::path& file,
                                      const std::string& label) = 0;

    // Loads the written item into the service manager, or removes it; the outcome is not
    // reported (an item already loaded, or not loaded, is no failure).
    virtual void load(const std::filesystem::path& file) = 0;
    virtual void unload(const std::filesystem::path& file) = 0;
};

// Writes a serialised item atomically to `file`; a serialisation error writes nothing.
LoginItemResult writeLoginItemFile(const std::filesystem::path& file,
                                   const vantic::Result<std::string, LoginItemError>& text);

}  // namespace quillmar
