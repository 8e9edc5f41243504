// The export end to end: own records from a real store, the real core library's log snapshot,
// the file read back by an independent CSV reader, and failed writes that must leave the old
// file alone. The core library is never started here: before start-up its log records are
// written synchronously, so its snapshot is complete when log_msg returns.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fmt/format.h>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core_data_logger.hpp"
#include "logging_test_support.hpp"
#include "utils/logger/log_msg.hpp"

namespace {

using namespace std::chrono_literals;
using quillmar::CoreDataLogger;
using quillmar::CoreDataManager;
using quillmar::LogLevel;
using quillmar::testing::readFile;
using quillmar::testing::runCommand;
using quillmar::testing::shellQuote;
using quillmar::testing::StdoutCapture;
using quillmar::testing::writeFile;

// Both counts exceed the limit of 5000 used below, so that limit yields 5000 rows of each source,
// and the core rows are indices 2000 to 6999.
constexpr int kCoreRecords = 7000;
// Odd indices are logged as error and even ones as info, so 3000 own records have each level and
// the newest, 5999, is an error.
constexpr int kOwnRecords = 6000;

// One store and one core log for the whole suite: records of both, written alternately.
class LogExportTest : public ::testing::Test {
  protected:
    // Runs once, and every test reads the same store and core log. The two sources are written
    // alternately until index 5999, then only core records follow. The flush at the end makes all
    // own records readable before any export runs.
    static void SetUpTestSuite() {
        folder_ = new quillmar::testing::TemporaryFolder;
        // Redirection ends when quiet leaves this function's scope, so only the writing loop is
        // silenced.
        StdoutCapture quiet;  // the core library echoes each record to the console
        manager_ = new CoreDataManager(folder_->path() / "store" / "LogEntry.sqlite");
        logger_ = new CoreDataLogger(false, *manager_);
        for (int i = 0; i < kCoreRecords; ++i) {
            vantic::log_msg(fmt::format("core {}", i), vantic::CoreLogLevel::Warning,
                            nlohmann::json{{"index", i}}, "src/core.rs", 10);
            if (i < kOwnRecords) {
                logger_->log(fmt::format("own {}", i), i % 2 ? LogLevel::error : LogLevel::info,
                             {{"index", i}, {"path", "a/b"}});
            }
        }
        // Without this the store could still be receiving own records when the first export counts
        // them.
        ASSERT_TRUE(logger_->flush(60s));
    }

    // The logger goes first because it was built over the manager; the folder goes last because
    // removing it deletes the store files.
    static void TearDownTestSuite() {
        delete logger_;
        delete manager_;
        delete folder_;
    }

    // The file as an independent CSV reader sees it: a list of rows of fields.
    static nlohmann::json readCsv(const std::filesystem::path& file) {
        // Python's csv module parses the file and prints it as a JSON list of lists. EXPECT rather
        // than ASSERT is used because this function returns a value; a failed command then
        // surfaces as a parse error.
        const auto result =
            runCommand("python3 -c " +
                       shellQuote("import csv, json, sys\n"
                                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                  "    print(json.dumps(list(csv.reader(f))))\n") +
                       " " + shellQuote(file.string()));
        EXPECT_EQ(result.exitCode, 0);
        return nlohmann::json::parse(result.output);
    }

    static inline quillmar::testing::TemporaryFolder* folder_ = nullptr;
    static inline CoreDataManager* manager_ = nullptr;
    static inline CoreDataLogger* logger_ = nullptr;
};

TEST_F(LogExportTest, MergesOwnAndCoreRecordsNewestFirstWithinTheLimits) {
    struct Case {
        const char* name;
        std::optional<LogLevel> level;
        int limit;
        int ownRows;
        int coreRows;
        int newestOwn;  // index of the newest own record exported
    };
    // The limit applies to each source separately. First case: 5000 of 6000 own plus 5000 of 7000
    // core gives 10001 rows with the header. Second: only the 3000 error records qualify, but the
    // core still gives 5000. Third: 0 lifts the own limit to all 6000 and yields no core rows.
    const Case cases[] = {
        {"the shell's export", std::nullopt, 5000, 5000, 5000, kOwnRecords - 1},
        {"errors only; the core log is not filtered", LogLevel::error, 5000, 3000, 5000,
         kOwnRecords - 1},
        {"no limit for own records, none for the core", std::nullopt, 0, kOwnRecords, 0,
         kOwnRecords - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same path, so each export must replace the previous one.
        const auto file = folder_->path() / "export.csv";
        ASSERT_TRUE(logger_->exportLogsToCSV(file, c.level, c.limit));
        const auto rows = readCsv(file);
        ASSERT_EQ(rows.size(), static_cast<size_t>(1 + c.ownRows + c.coreRows));
        EXPECT_EQ(rows[0], nlohmann::json({"sequenceNumber", "timestamp", "source", "level",
                                           "message", "object", "file", "lineno"}));
        int own = 0;
        int core = 0;
        std::optional<quillmar::LogDate> previous;
        int lowestCore = kCoreRecords;
        for (size_t i = 1; i < rows.size(); ++i) {
            const auto& row = rows[i];
            const auto date = quillmar::timestampFormatter().date(row[1].get<std::string>());
            ASSERT_TRUE(date) << row.dump();
            if (previous) {
                // Own and core rows are interleaved by time, so the timestamps must never increase
                // down the file.
                ASSERT_LE(*date, *previous) << "row " << i << " is newer than the one before";
            }
            previous = date;
            // Rows whose source is not corvel are counted as core rows and then checked field by
            // field.
            if (row[2] == "corvel") {
                ++own;
                EXPECT_EQ(row[6], "");
                EXPECT_EQ(row[7], "");
                if (c.level) {
                    EXPECT_EQ(row[3], "Error");
                }
                // The detail's index varies, so only its start and end are compared; the slash is
                // written escaped as \/.
                EXPECT_TRUE(row[5].get<std::string>().starts_with(R"({"index":)"));
                EXPECT_TRUE(row[5].get<std::string>().ends_with(R"(,"path":"a\/b"})"));
            } else {
                ++core;
                EXPECT_EQ(row[0], "");
                EXPECT_EQ(row[2], "vantic");
                EXPECT_EQ(row[3], "warning");
                EXPECT_EQ(row[6], "src/core.rs");
                EXPECT_EQ(row[7], "10");
                // substr(5) skips the five characters of "core ", so "core 6999" gives 6999.
                const int index = std::stoi(row[4].get<std::string>().substr(5));
                EXPECT_EQ(row[5], fmt::format(R"({{"index":{}}})", index));
                lowestCore = std::min(lowestCore, index);
            }
        }
        EXPECT_EQ(own, c.ownRows);
        EXPECT_EQ(core, c.coreRows);
        if (c.coreRows > 0) {
            EXPECT_EQ(lowestCore, kCoreRecords - c.coreRows);  // the newest tail of the ring
        }
        // A limit of 1 returns only the newest matching own record, which is 5999 with and without
        // the error filter.
        const auto newest = logger_->getLogs(c.level, 1);
        ASSERT_EQ(newest.size(), 1u);
        EXPECT_EQ(newest[0].message, fmt::format("own {}", c.newestOwn));
    }
}

TEST_F(LogExportTest, ReplacesAnExistingFileWhole) {
    const auto file = folder_->path() / "replace.csv";
    // The old content is much larger than the new export, so any leftover tail would make the
    // comparison below fail.
    writeFile(file, std::string(2'000'000, 'x'));
    // No own record has the level trace: the file holds the core library's last 10 records.
    ASSERT_TRUE(logger_->exportLogsToCSV(file, LogLevel::trace, 10));
    const std::string expected = quillmar::buildCSV(
        quillmar::buildExportRows({}, CoreDataLogger::loadCoreLibraryLogRows(10)));
    // One header line plus ten core rows.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 11);
    EXPECT_EQ(readFile(file), expected);
}

TEST_F(LogExportTest, AFailedWriteLeavesTheTargetAsItWas) {
    const auto folder = folder_->path() / "targets";
    std::filesystem::create_directories(folder / "a folder in the way");
    const std::string oldText = "sequenceNumber,timestamp\nthe previous export\n";
    writeFile(folder / "full disk.csv", oldText);

    struct Case {
        const char* name;
        std::filesystem::path target;
        bool limitFileSize;  // writes past 64 KiB fail, as on a full disk
    };
    const Case cases[] = {
        {"disk full while writing", folder / "full disk.csv", true},
        {"folder in the way", folder / "a folder in the way", false},
        {"missing folder", folder / "missing" / "logs.csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rlimit saved{};
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of
        // terminating the test process.
        auto* previousHandler = signal(SIGXFSZ, SIG_IGN);
        if (c.limitFileSize) {
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            // 64 KiB is far below the size of 10000 exported rows, so the write fails partway
            // through.
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        const auto result = logger_->exportLogsToCSV(c.target, std::nullopt, 5000);
        if (c.limitFileSize) {
            // The limit and the handler are restored before the ASSERT, which would otherwise
            // return early and leave them in place for later tests.
            setrlimit(RLIMIT_FSIZE, &saved);
        }
        signal(SIGXFSZ, previousHandler);

        ASSERT_FALSE(result);
        // The error text must name the target file.
        EXPECT_NE(result.error().description.find(c.target.filename().string()), std::string::npos)
            << result.error().description;
    }
    EXPECT_EQ(readFile(folder / "full disk.csv"), oldText);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a folder in the way"));
    // Only the two entries created above may remain: no temporary file, and no created missing
    // folder.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a folder in the way", "full disk.csv"}))
        << "no temporary file stays behind";
}

TEST(LogExportOfADamagedStore, ExportsADetailNestedTooDeepAsItWasStoredOnlyWhenItIsJson) {
    quillmar::testing::TemporaryFolder folder;
    CoreDataManager manager(folder.path() / "store" / "LogEntry.sqlite");
    CoreDataLogger logger(false, manager);
    logger.log("too deep", LogLevel::info, {{"a", 1}});
    logger.log("deep but not JSON", LogLevel::info, {{"a", 2}});
    logger.log("fine", LogLevel::info, {{"b", "c/d"}});
    ASSERT_TRUE(logger.flush(60s));
    // Far deeper than the stack could recurse over, written behind the logger's back.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string notJson = std::string(600, '[') + "not json \xff\xfe";
    for (const auto& [message, text] :
         {std::pair{"too deep", deep}, {"deep but not JSON", notJson}}) {
        const auto textFile = folder.path() / "object.txt";
        writeFile(textFile, text);
        // The sqlite3 shell's readfile loads the text into objectData directly, bypassing the
        // logger.
        quillmar::testing::sqlite3Shell(manager.storeFile(),
                                        "UPDATE LogEntry SET objectData = CAST(readfile(" +
                                            shellQuote(textFile.string()) +
                                            ") AS BLOB) WHERE message = '" + message + "';");
    }

    const auto file = folder.path() / "export.csv";
    ASSERT_TRUE(logger.exportLogsToCSV(file, LogLevel::info, 10));
    const std::string csv = readFile(file);
    // The deep detail is written verbatim and unquoted because it holds no comma or quote; the two
    // trailing empty fields are the file and the line number.
    EXPECT_NE(csv.find(",too deep," + deep + ",,\n"), std::string::npos);
    // A detail that is not JSON is exported as an empty field.
    EXPECT_NE(csv.find(",deep but not JSON,,,\n"), std::string::npos);
    EXPECT_EQ(csv.find("not json"), std::string::npos);
    // An ordinary detail is quoted, with its inner quotes doubled.
    EXPECT_NE(csv.find(R"(,fine,"{""b"":""c\/d""}",,)"), std::string::npos);
}

}  // namespace
