/*
 * Implements the export command. The menu action checks the application's store for a record and
 * opens the save dialog with a timestamped name. On a chosen path it hands the write to a
 * concurrent background queue, and the outcome comes back on the main queue as an alert. Every
 * callback captures the `alive_` token weakly, and only the command holds it strongly, so answers
 * that arrive after destruction do nothing. The destructor then waits for the export queue to
 * drain.
 */
#include "log_export_command.hpp"

#include <ctime>

#include "application_name.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "qt_csv_save_dialog.hpp"

namespace quillmar {

LogExportCommand::LogExportCommand(Parts parts)
    : parts_(std::move(parts)),
      exportQueue_(
          parts_.dispatcher.makeQueue("com.quillmar.logexport", dispatch::QueueKind::concurrent)) {}

// The token is dropped before the wait, so a result block that reaches the main queue from here on
// presents no alert.
LogExportCommand::~LogExportCommand() {
    alive_.reset();
    exportQueue_->waitUntilDrained();
}

std::unique_ptr<LogExportCommand> LogExportCommand::forThisSystem(AlertPresenter& alerts) {
    return std::make_unique<LogExportCommand>(Parts{
        .alerts = alerts,
        .dialog = std::make_unique<QtCsvSaveDialog>(),
        .store = Logger(),
        .logger = Logger(),
        .dispatcher = dispatch::processDispatcher(),
    });
}

void LogExportCommand::exportLogsAsCSV() {
    parts_.logger.info("AppDelegate exportLogsAsCSV called");
    // Only the application's own store decides; the core library's log is not consulted.
    if (parts_.store.getLogs(std::nullopt, 1).empty()) {
        parts_.alerts.presentAlert(AlertStyle::informational, "No Logs to Export",
                                   "There are no log entries available right now.");
        return;
    }
    // The dialog may answer after the command is gone, so the callback checks this weak copy
    // before it touches `this`.
    std::weak_ptr<Alive> alive = alive_;
    parts_.dialog->begin(generateCSVDefaultFilename(parts_.dispatcher.wallNow()),
                         [this, alive](std::optional<std::filesystem::path> file) {
                             if (file && !alive.expired()) {
                                 startExport(std::move(*file));
                             }
                         });
}

void LogExportCommand::startExport(std::filesystem::path file) {
    // The block captures pointers to the parts and a weak token rather than `this`, so it does not
    // need the command itself while it runs.
    exportQueue_->async([store = &parts_.store, alerts = &parts_.alerts,
                         mainQueue = parts_.dispatcher.mainQueue(),
                         alive = std::weak_ptr<Alive>(alive_), file = std::move(file)] {
        auto written = store->exportLogsToCSV(file, std::nullopt, kRecordLimit);
        // The outcome moves to the main queue, where the alert is shown. An expired token there
        // means the command was destroyed, and the alert is dropped.
        mainQueue->async([alerts, alive, file, written = std::move(written)] {
            if (alive.expired()) {
                return;
            }
            if (written) {
                alerts->presentAlert(AlertStyle::informational, "Export Successful",
                                     "Logs were exported to " + file.filename().string() + ".");
            } else {
                alerts->presentAlert(AlertStyle::warning, "Export Failed",
                                     written.error().description);
            }
        });
    });
}

std::string LogExportCommand::generateCSVDefaultFilename(dispatch::WallTime now) {
    parts_.logger.info("AppDelegate generateCSVDefaultFilename called");
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    // The format gives 19 characters for a four-digit year, well inside 32 bytes. `length` is what
    // strftime wrote, without the terminating zero.
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);

    std::string name = applicationName();
    // Only spaces are replaced: a name "A B" becomes "A_B", giving "A_B_Logs_<stamp>.csv".
    for (char& c : name) {
        if (c == ' ') {
            c = '_';
        }
    }
    return name + "_Logs_" + std::string(stamp, length) + ".csv";
}

}  // namespace quillmar
