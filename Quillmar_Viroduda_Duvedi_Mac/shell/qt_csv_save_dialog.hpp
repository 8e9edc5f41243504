#pragma once
// The export's save dialog: Qt's own (non-native) file dialog, modeless and kept on top.

#include <QPointer>
#include <vector>

#include "csv_save_dialog.hpp"

class QFileDialog;

namespace quillmar {

class QtCsvSaveDialog final : public CsvSaveDialog {
  public:
    QtCsvSaveDialog() = default;
    // Closes dialogs still open; their completions do not run.
    ~QtCsvSaveDialog() override;

    QtCsvSaveDialog(const QtCsvSaveDialog&) = delete;
    QtCsvSaveDialog& operator=(const QtCsvSaveDialog&) = delete;

    // Starts in the home folder, offers "*.csv", adds the suffix when the name lacks one, lets
    // the user create folders.
    void begin(const std::string& proposedName, Completion completion) override;

  private:
    std::vector<QPointer<QFileDialog>> dialogs_;
};

}  // namespace quillmar
