// The log export on real threads: the write runs off the main thread, the alert comes back on
// the main queue, and a command that goes while a write is under way waits for it and says
// nothing afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core_data_logger.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "log_export_command.hpp"
#include "logging_test_support.hpp"
#include "platform/dispatch/drive_main_queue.hpp"
#include "shell_commands_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillmar::dispatch::ThreadDispatcher;

// Records every alert with whether it came on the main queue.
class MainQueueAlerts final : public quillmar::AlertPresenter {
  public:
    explicit MainQueueAlerts(ThreadDispatcher& dispatcher) : dispatcher_(dispatcher) {}
    void presentAlert(quillmar::AlertStyle, const std::string& title,
                      const std::string& message) override {
        // Checked inside the call, so it records the thread presentAlert actually ran on; both
        // vectors grow together and stay index-aligned.
        onMainQueue.push_back(dispatcher_.isMainQueueCurrent());
        titles.push_back(title + ": " + message);
    }
    std::vector<bool> onMainQueue;
    std::vector<std::string> titles;

  private:
    ThreadDispatcher& dispatcher_;
};

// dispatcher_ and manager_ are declared before store_ and alerts_, whose initializers take them.
class LogExportThreadsTest : public ::testing::Test {
  protected:
    // Two thousand records are stored and flushed before any test, so record 1999 in a file shows
    // that the whole store reached it.
    LogExportThreadsTest() : manager_(folder_.path() / "store" / "LogEntry.sqlite") {
        for (int i = 0; i < 2000; ++i) {
            store_.info("record " + std::to_string(i));
        }
        EXPECT_TRUE(store_.flush(10s));
    }

    // Each call gives requests_ the new dialog's list, so it always follows the latest command.
    std::unique_ptr<quillmar::LogExportCommand> makeCommand() {
        auto dialog = std::make_unique<qv_test::FakeSaveDialog>();
        requests_ = dialog->requests;
        return std::make_unique<quillmar::LogExportCommand>(quillmar::LogExportCommand::Parts{
            .alerts = alerts_,
            .dialog = std::move(dialog),
            .store = store_,
            .logger = logger_,
            .dispatcher = dispatcher_,
        });
    }

    // Chooses the menu item and the file, both as main-queue work.
    void exportTo(quillmar::LogExportCommand& command, const fs::path& file) {
        // The menu choice and the dialog answer run as one main-queue task; runPending runs it
        // before exportTo returns, so capturing the command by reference holds.
        dispatcher_.mainQueue()->async([&command, this, file] {
            command.exportLogsAsCSV();
            requests_->back().completion(file);
        });
        dispatcher_.mainQueueDriver().runPending();
    }

    quillmar::testing::TemporaryFolder folder_;
    ThreadDispatcher dispatcher_;
    quillmar::CoreDataManager manager_;
    quillmar::CoreDataLogger store_{false, manager_};
    MainQueueAlerts alerts_{dispatcher_};
    qv_test::RecordingLogger logger_;
    std::shared_ptr<std::vector<qv_test::FakeSaveDialog::Request>> requests_;
};

TEST_F(LogExportThreadsTest, WriteRunsInTheBackgroundAndTheAlertOnTheMainQueue) {
    auto command = makeCommand();
    exportTo(*command, folder_.path() / "a.csv");
    exportTo(*command, folder_.path() / "b.csv");

    // Drives the main queue until both alerts have come back from the background writes.
    ASSERT_TRUE(qv_test::driveMainUntil(dispatcher_, [&] { return alerts_.titles.size() == 2; }));
    EXPECT_EQ(alerts_.onMainQueue, (std::vector<bool>{true, true}));
    // The alerts keep the order of the exports.
    EXPECT_EQ(alerts_.titles, (std::vector<std::string>{
                                  "Export Successful: Logs were exported to a.csv.",
                                  "Export Successful: Logs were exported to b.csv.",
                              }));
    EXPECT_EQ(quillmar::testing::countOccurrences(
                  quillmar::testing::readFile(folder_.path() / "b.csv"), "record 1999"),
              1);
}

TEST_F(LogExportThreadsTest, ACommandThatGoesWaitsForItsWriteAndStaysSilent) {
    auto command = makeCommand();
    exportTo(*command, folder_.path() / "a.csv");
    // The reset alone must leave a.csv written, with no main-queue work run, so the destructor
    // waited for the write.
    command.reset();

    EXPECT_TRUE(fs::exists(folder_.path() / "a.csv"));
    // Running whatever the write left on the main queue still shows no alert.
    dispatcher_.mainQueueDriver().runPending();
    EXPECT_TRUE(alerts_.titles.empty());
}

}  // namespace
