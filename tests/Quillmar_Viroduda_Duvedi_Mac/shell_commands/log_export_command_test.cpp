// The log export command on the virtual clock, with a real log store and real files: the
// emptiness check, the proposed name, cancel, the background write and its alerts.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bundle/bundle_info.hpp"
#include "core_data_logger.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "log_export_command.hpp"
#include "logging_test_support.hpp"
#include "shell_commands_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillmar::AlertStyle;
using quillmar::CoreDataLogger;
using quillmar::CoreDataManager;
using quillmar::LogExportCommand;
using quillmar::testing::countOccurrences;
using quillmar::testing::readFile;
using quillmar::testing::TemporaryFolder;
using quillmar::testing::writeFile;
using qv_test::Alert;

// 2025-03-04 05:06:07 in a zone five and a half hours east of UTC.
constexpr const char* kZone = "XST-5:30";
// The instant whose local time in kZone reads 05:06:07: the wall-clock value minus the zone's
// 5h30min offset, so in UTC0 the same instant reads 23:36:07 on the day before, as the last name
// case expects.
const auto kMarch4 =
    std::chrono::sys_days(std::chrono::year{2025} / 3 / 4) + 5h + 6min + 7s - 5h - 30min;

// Members are built in declaration order and destroyed in reverse: folder_ exists before manager_
// opens its file inside it, and command_, which refers to the alerts, store, logger and
// dispatcher, is declared last so it is destroyed first.
class LogExportCommandTest : public ::testing::Test {
  protected:
    LogExportCommandTest()
        : dispatcher_(kMarch4),
          manager_(folder_.path() / "store" / "LogEntry.sqlite"),
          store_(false, manager_) {
        // The zone and the bundle display name are set in every fixture, so each test starts from
        // the same values whatever the test before it set.
        qv_test::useTimeZone(kZone);
        quillmar::bundle::overrideInfoDictionary({{"CFBundleDisplayName", "My App"}});
        auto dialog = std::make_unique<qv_test::FakeSaveDialog>();
        // The request list is taken before the dialog is moved into Parts; after the move the
        // unique_ptr is empty and the command owns the dialog.
        requests_ = dialog->requests;
        command_ = std::make_unique<LogExportCommand>(LogExportCommand::Parts{
            .alerts = alerts_,
            .dialog = std::move(dialog),
            .store = store_,
            .logger = logger_,
            .dispatcher = dispatcher_,
        });
    }

    // Writes `count` info records with an index field and flushes them so the export reads them
    // from the store; a failed ASSERT here ends only this helper, not the test.
    void logRecords(int count) {
        for (int i = 0; i < count; ++i) {
            store_.info("record " + std::to_string(i), {{"index", i}});
        }
        ASSERT_TRUE(store_.flush());
    }

    // Chooses the menu item and answers the dialog with `file` (none: cancel).
    void exportTo(std::optional<fs::path> file) {
        // Counting from the current size lets this run after earlier requests; each menu choice
        // must add exactly one dialog request, and only the newest is answered before the
        // dispatcher runs the queued write and its alert.
        const std::size_t before = requests_->size();
        command_->exportLogsAsCSV();
        ASSERT_EQ(requests_->size(), before + 1);
        requests_->back().completion(std::move(file));
        dispatcher_.runUntilIdle();
    }

    TemporaryFolder folder_;
    quillmar::dispatch::VirtualDispatcher dispatcher_;
    CoreDataManager manager_;
    CoreDataLogger store_;
    qv_test::RecordingAlerts alerts_;
    qv_test::RecordingLogger logger_;
    std::shared_ptr<std::vector<qv_test::FakeSaveDialog::Request>> requests_;
    std::unique_ptr<LogExportCommand> command_;
};

// With no records the command alerts and returns: no dialog request is made and the default name
// is never generated, so only the entry log line appears.
TEST_F(LogExportCommandTest, EmptyStoreSaysSoAndOpensNoDialog) {
    command_->exportLogsAsCSV();

    EXPECT_EQ(alerts_.alerts,
              (std::vector<Alert>{{AlertStyle::informational, "No Logs to Export",
                                   "There are no log entries available right now."}}));
    EXPECT_TRUE(requests_->empty());
    EXPECT_EQ(logger_.messages(), std::vector<std::string>{"AppDelegate exportLogsAsCSV called"});
}

TEST_F(LogExportCommandTest, ExportWritesTheMergedCsvAndConfirms) {
    logRecords(3);
    const fs::path file = folder_.path() / "logs.csv";
    exportTo(file);

    ASSERT_EQ(requests_->size(), 1u);
    // "My App" becomes My_App, and the time is kMarch4 read in kZone.
    EXPECT_EQ(requests_->front().proposedName, "My_App_Logs_2025-03-04_05-06-07.csv");
    EXPECT_EQ(alerts_.alerts, (std::vector<Alert>{{AlertStyle::informational, "Export Successful",
                                                   "Logs were exported to logs.csv."}}));
    const std::string csv = readFile(file);
    // rfind with position 0 can only match at the start, so this checks that the header is the
    // file's first line.
    EXPECT_EQ(csv.rfind("sequenceNumber,timestamp,source,level,message,object,file,lineno\n", 0),
              0u);
    for (const char* message : {"record 0", "record 1", "record 2"}) {
        EXPECT_EQ(countOccurrences(csv, message), 1) << message;
    }
    // One export logs the menu call and exactly one name generation.
    EXPECT_EQ(logger_.messages(), (std::vector<std::string>{
                                      "AppDelegate exportLogsAsCSV called",
                                      "AppDelegate generateCSVDefaultFilename called",
                                  }));
}

TEST_F(LogExportCommandTest, SavingOverAnExistingFileReplacesItWhole) {
    logRecords(1);
    const fs::path file = folder_.path() / "logs.csv";
    // The existing file is 100000 bytes, far longer than a one-record CSV; no run of eleven x's
    // may remain, so nothing of the old content survives past the new end.
    writeFile(file, std::string(100000, 'x'));
    exportTo(file);

    const std::string csv = readFile(file);
    EXPECT_EQ(csv.find('x' + std::string(10, 'x')), std::string::npos);
    EXPECT_EQ(countOccurrences(csv, "record 0"), 1);
}

TEST_F(LogExportCommandTest, CancelWritesNothingAndSaysNothing) {
    logRecords(1);
    exportTo(std::nullopt);

    EXPECT_TRUE(alerts_.alerts.empty());
    // Only the store folder remains, so neither the chosen file nor any leftover is created; the
    // two log lines are the menu call and the name generation.
    EXPECT_EQ(qv_test::folderListing(folder_.path()), std::vector<std::string>{"store"});
    EXPECT_EQ(logger_.messages().size(), 2u);
}

TEST_F(LogExportCommandTest, ReadOnlyFolderGivesExportFailedAndLeavesNoFile) {
    logRecords(2);
    const fs::path readOnly = folder_.path() / "locked";
    qv_test::makeReadOnlyFolder(folder_.path(), readOnly);
    command_->exportLogsAsCSV();
    ASSERT_EQ(requests_->size(), 1u);
    requests_->front().completion(readOnly / "logs.csv");
    {
        // Only the background write runs without root's rights.
        qv_test::UnprivilegedFileAccess unprivileged;
        // Proves the read-only setup holds even when the test runs as root, before the write is
        // attempted.
        ASSERT_TRUE(qv_test::creatingFilesFails(readOnly));
        dispatcher_.runUntilIdle();
    }

    ASSERT_EQ(alerts_.alerts.size(), 1u);
    EXPECT_EQ(alerts_.alerts[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts_.alerts[0].title, "Export Failed");
    // The warning names the full path and the system's error text.
    EXPECT_EQ(alerts_.alerts[0].message,
              "Could not write " + (readOnly / "logs.csv").string() + ": Permission denied");
    // No partial file or leftover stays in the locked folder.
    EXPECT_TRUE(qv_test::folderListing(readOnly).empty());
}

TEST_F(LogExportCommandTest, TwoExportsEachGetTheirFileAndAlert) {
    logRecords(1);
    command_->exportLogsAsCSV();
    command_->exportLogsAsCSV();
    // Two dialogs are open at once and answered in reverse order: each answer writes its own file,
    // and the alerts follow the order of the answers, not of the requests.
    ASSERT_EQ(requests_->size(), 2u);
    (*requests_)[1].completion(folder_.path() / "second.csv");
    (*requests_)[0].completion(folder_.path() / "first.csv");
    dispatcher_.runUntilIdle();

    ASSERT_EQ(alerts_.alerts.size(), 2u);
    EXPECT_EQ(alerts_.alerts[0].message, "Logs were exported to second.csv.");
    EXPECT_EQ(alerts_.alerts[1].message, "Logs were exported to first.csv.");
    EXPECT_TRUE(fs::exists(folder_.path() / "first.csv"));
}

TEST_F(LogExportCommandTest, NothingReachesACommandThatIsGone) {
    logRecords(1);
    command_->exportLogsAsCSV();
    command_->exportLogsAsCSV();
    // One export is on its way when the command goes, the other dialog answers afterwards.
    (*requests_)[0].completion(folder_.path() / "written.csv");
    // The completion is copied out before the reset so it can still be called once the command is
    // gone.
    auto lateAnswer = (*requests_)[1].completion;
    command_.reset();
    lateAnswer(folder_.path() / "late.csv");
    dispatcher_.runUntilIdle();

    // No alert reaches the presenter after the command is destroyed; the write queued before the
    // reset still lands, while the late answer writes nothing.
    EXPECT_TRUE(alerts_.alerts.empty());
    EXPECT_TRUE(fs::exists(folder_.path() / "written.csv"));
    EXPECT_FALSE(fs::exists(folder_.path() / "late.csv"));
}

TEST_F(LogExportCommandTest, DefaultNameFromTheBundleAndLocalTime) {
    // A non-string display name falls back to CFBundleName, where each blank becomes an underscore
    // (two blanks, two underscores); with neither key the built-in fallback name is used.
    const struct {
        const char* name;
        nlohmann::json info;
        const char* zone;
        std::string expected;
    } cases[] = {
        {"display name",
         {{"CFBundleDisplayName", "My App"}, {"CFBundleName", "Other"}},
         kZone,
         "My_App_Logs_2025-03-04_05-06-07.csv"},
        {"name when the display name is no string",
         {{"CFBundleDisplayName", 3}, {"CFBundleName", "Two  Blanks"}},
         kZone,
         "Two__Blanks_Logs_2025-03-04_05-06-07.csv"},
        {"fallback", nlohmann::json::object(), kZone,
         "Quillmar_Viroduda_Duvedi_mac_Logs_2025-03-04_05-06-07.csv"},
        {"other zone", {{"CFBundleName", "QV"}}, "UTC0", "QV_Logs_2025-03-03_23-36-07.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quillmar::bundle::overrideInfoDictionary(c.info);
        qv_test::useTimeZone(c.zone);
        // The time is passed in, so the name does not depend on the dispatcher's clock; the zone
        // and the bundle info are read at each call.
        EXPECT_EQ(command_->generateCSVDefaultFilename(kMarch4), c.expected);
    }
}

}  // namespace
