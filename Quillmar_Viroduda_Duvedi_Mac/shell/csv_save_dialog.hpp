#pragma once
// The save dialog of the log export: asks where the CSV file goes, without blocking.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillmar {

class CsvSaveDialog {
  public:
    // The chosen file, or none when the user cancelled.
    using Completion = std::function<void(std::optional<std::filesystem::path> file)>;

    virtual ~CsvSaveDialog() = default;

    // Opens the dialog with `proposedName` in its name field and returns at once; `completion`
    // runs once, on the main thread, when the dialog closes. Main thread.
    virtual void begin(const std::string& proposedName, Completion completion) = 0;
};

}  // namespace quillmar
