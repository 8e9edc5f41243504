#pragma once
// The menu's "Export Logs as CSV…": checks that there is something to export, asks where to
// save, writes the application's and the core library's records merged into one CSV file on a
// background queue, and reports the outcome with an alert.

#include <filesystem>
#include <memory>
#include <string>

#include "alert_presenter.hpp"
#include "core_data_logger.hpp"
#include "csv_save_dialog.hpp"
#include "dispatch/dispatcher.hpp"

namespace quillmar {

class LogExportCommand {
  public:
    // Records per source that go into one file.
    static constexpr int kRecordLimit = 5000;

    struct Parts {
        AlertPresenter& alerts;
        std::unique_ptr<CsvSaveDialog> dialog;
        CoreDataLogger& store;  // whose records are exported
        LoggerProtocol& logger;
        dispatch::Dispatcher& dispatcher;
    };

    // The referenced parts must outlive the command.
    explicit LogExportCommand(Parts parts);
    // Waits for an export still being written; its alert is then dropped.
    ~LogExportCommand();

    LogExportCommand(const LogExportCommand&) = delete;
    LogExportCommand& operator=(const LogExportCommand&) = delete;

    // The toolkit's save dialog, the global Logger and the process dispatcher.
    static std::unique_ptr<LogExportCommand> forThisSystem(AlertPresenter& alerts);

    // The menu action. Main thread; returns while the dialog is open.
    void exportLogsAsCSV();

    // The application name with blanks as "_", "_Logs_", `now` as local
    // "yyyy-MM-dd_HH-mm-ss", ".csv".
    std::string generateCSVDefaultFilename(dispatch::WallTime now);

  private:
    struct Alive {};

    void startExport(std::filesystem::path file);

    Parts parts_;
    // Expires with the command, so late dialog answers and result alerts find it gone.
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    std::shared_ptr<dispatch::DispatchQueue> exportQueue_;
};

}  // namespace quillmar
