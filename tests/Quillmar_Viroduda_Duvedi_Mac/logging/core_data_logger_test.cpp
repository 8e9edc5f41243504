// The logger and its SQLite store, on real database files in temporary folders. The sqlite3
// shell serves as an independent reader and writer of the same files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <thread>

#include "bundle/bundle_info.hpp"
#include "core_data_logger.hpp"
#include "logging_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using quillmar::CoreDataLogger;
using quillmar::CoreDataManager;
using quillmar::LogDate;
using quillmar::LogLevel;
using quillmar::testing::countOccurrences;
using quillmar::testing::sqlite3Shell;
using quillmar::testing::StdoutCapture;

// Deleter that lets RawConnection close its handle with sqlite3_close_v2 when it leaves scope.
struct Sqlite3Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using RawConnection = std::unique_ptr<sqlite3, Sqlite3Closer>;

// Opens a connection that is independent of the logger. Its 10 s busy timeout makes it wait while
// the logger writes instead of failing at once.
RawConnection openRaw(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10'000);
    return RawConnection(db);
}

// The ASSERT aborts only this helper, not the calling test, so the caller keeps running after a
// failed statement.
void exec(sqlite3* db, const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

// The stored timestamp column holds this count. The row arithmetic below treats one tick as a
// microsecond: 86,400,000,000 per day and 3,600,000,000 per hour.
std::int64_t micros(LogDate date) {
    return date.time_since_epoch().count();
}

// A manager and a logger of a store in a temporary folder; the logger goes first.
struct TestLogger {
    // The manager is declared first, so default destruction also destroys the logger first. The
    // logger is built from a reference to the manager and must not outlive it.
    std::unique_ptr<CoreDataManager> manager;
    std::unique_ptr<CoreDataLogger> logger;

    CoreDataLogger* operator->() const { return logger.get(); }
    void close() {
        logger.reset();
        manager.reset();
    }
};

class CoreDataLoggerTest : public ::testing::Test {
  protected:
    // Fixes the zone so that local timestamps and calendar-day cut-offs are the same on every
    // machine. The cleanup test depends on a daylight-saving change in this zone.
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }

    std::filesystem::path storeFile() const {
        return folder_.path() / "com.quillmar.autofillassist" / "LogEntry.sqlite";
    }

    // Each call builds a new manager and logger on the same file. The options set how the store
    // handles a busy database, and the configuration can supply the clock and the cleanup
    // interval.
    TestLogger open(bool isDebugMode = false, quillmar::LoggerConfiguration configuration = {},
                    quillmar::StoreOptions options = {}) {
        TestLogger t;
        t.manager = std::make_unique<CoreDataManager>(storeFile(), options);
        t.logger =
            std::make_unique<CoreDataLogger>(isDebugMode, *t.manager, std::move(configuration));
        return t;
    }

    // Creates the store with its schema and closes it again.
    void createStore() {
        // Swallows the load line so that a test's own capture starts empty.
        StdoutCapture quiet;
        open().close();
    }

    std::string shell(std::string_view sql) { return sqlite3Shell(storeFile(), sql); }

    quillmar::testing::TemporaryFolder folder_;
};

// Eight writers of 10,000 records each give 80,000 records, while two readers keep asking for the
// newest 50.
TEST_F(CoreDataLoggerTest, EightThreadsGetExactlyTheNumbersOneTo80000WhileReadersQuery) {
    constexpr int kThreads = 8;
    constexpr int kRecordsEach = 10'000;
    StdoutCapture output;
    TestLogger t = open();

    std::atomic<bool> writing{true};
    std::atomic<int> unorderedReads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (writing) {
                const auto logs = t->getLogs(std::nullopt, 50);
                for (size_t i = 1; i < logs.size(); ++i) {
                    // getLogs returns rows newest first, so each number must be strictly greater
                    // than the next one. An equal or rising pair counts as an unordered read.
                    if (logs[i - 1].sequenceNumber <= logs[i].sequenceNumber) {
                        ++unorderedReads;
                    }
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kRecordsEach; ++i) {
                t->log(fmt::format("writer {} record {}", w, i), LogLevel::debug,
                       {{"writer", w}, {"index", i}});
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    // The flush comes before the readers stop, so their queries overlap the last writes. The 60 s
    // bound keeps a stuck queue from hanging the test.
    ASSERT_TRUE(t->flush(60s));
    writing = false;
    for (auto& r : readers) {
        r.join();
    }

    EXPECT_EQ(unorderedReads, 0);
    // With numbers from 1 to 80000, all distinct, the 8 threads skipped or reused none. The
    // distinct id count shows that every row got its own id.
    EXPECT_EQ(shell("SELECT COUNT(*), COUNT(DISTINCT sequenceNumber), MIN(sequenceNumber), "
                    "MAX(sequenceNumber), COUNT(DISTINCT id) FROM LogEntry;"),
              "80000|80000|1|80000|80000\n");
    // Debug mode is off, so the only output is the load line.
    EXPECT_EQ(output.text(), "Core Data loaded successfully\n");
}

// The cases run in order on one store. The seeded rows give a highest number of 41, so the next
// record is 42, even though only three rows exist. After all rows are deleted, numbering returns
// to 1. The counter therefore follows the stored maximum, not the row count.
TEST_F(CoreDataLoggerTest, CounterContinuesAfterTheHighestStoredNumber) {
    struct Case {
        const char* name;
        const char* seed;  // SQL run by the sqlite3 shell before the logger starts
        std::int64_t firstNumber;
    };
    const Case cases[] = {
        {"empty store", "", 1},
        {"rows seeded out of order",
         "INSERT INTO LogEntry (message, level, sequenceNumber) VALUES ('a', 'Info', 5), "
         "('b', 'Info', 41), ('c', 'Error', 17);",
         42},
        {"rows removed again", "DELETE FROM LogEntry;", 1},
    };
    createStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty seed runs no shell command.
        if (*c.seed) {
            shell(c.seed);
        }
        StdoutCapture quiet;
        TestLogger t = open();
        t->info("next");
        t->success("after that");
        ASSERT_TRUE(t->flush());
        // Newest first, so logs[1] is the earlier record "next".
        const auto logs = t->getLogs(std::nullopt, 2);
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[1].message, "next");
        EXPECT_EQ(logs[1].sequenceNumber, c.firstNumber);
        EXPECT_EQ(logs[0].sequenceNumber, c.firstNumber + 1);
        t.close();
        // Removes this case's records so the next case sees only the seed. The third case's DELETE
        // also clears the second case's seeded rows.
        shell("DELETE FROM LogEntry WHERE message IN ('next', 'after that');");
    }
}

TEST_F(CoreDataLoggerTest, StartupCleanupRemovesOnlyRowsStrictlyOlderThanThreeCalendarDays) {
    createStore();
    const LogDate now = *quillmar::timestampFormatter().date("2025-04-01 12:00:00.000");
    const LogDate cutoff = quillmar::calendarDaysBefore(now, 3);  // across the spring change
    struct Row {
        const char* message;
        std::optional<std::int64_t> timestamp;
        bool survives;
    };
    // Cleanup keeps a row whose timestamp equals the cut-off and removes one that is a single tick
    // older. It also keeps a row with no timestamp. That removes three rows: weeks old, one
    // microsecond older, and 72 hours old. The printed count below matches.
    const Row rows[] = {
        {"weeks old", micros(cutoff) - 20LL * 86'400'000'000LL, false},
        {"one microsecond older", micros(cutoff) - 1, false},
        {"exactly at the cut-off", micros(cutoff), true},
        {"just newer", micros(cutoff) + 1, true},
        // The clocks went forward in between: three calendar days span only 71 hours here.
        {"72 hours old", micros(now) - 72LL * 3'600'000'000LL, false},
        {"no timestamp", std::nullopt, true},
    };
    std::string seed;
    for (const auto& row : rows) {
        // Every row gets sequence number 1, so survival can depend only on the timestamp.
        seed += fmt::format(
            "INSERT INTO LogEntry (message, level, timestamp, sequenceNumber) "
            "VALUES ('{}', 'Info', {}, 1);",
            row.message, row.timestamp ? std::to_string(*row.timestamp) : "NULL");
    }
    shell(seed);

    StdoutCapture output;
    // A fixed clock makes the cleanup measure its cut-off from now rather than from real time.
    TestLogger t = open(false, {.now = [now] { return now; }});
    ASSERT_TRUE(t->flush());
    t.close();
    std::string expectedSurvivors;
    for (const auto& row : rows) {
        if (row.survives) {
            expectedSurvivors += std::string(row.message) + "\n";
        }
    }
    // rowid follows insertion order, so the survivors appear in table order.
    EXPECT_EQ(shell("SELECT message FROM LogEntry ORDER BY rowid;"), expectedSurvivors);

    // A second start finds nothing old and says nothing about it.
    TestLogger again = open(false, {.now = [now] { return now; }});
    ASSERT_TRUE(again->flush());
    EXPECT_EQ(output.text(),
              "Core Data loaded successfully\n"
              "--------corvel.-------- Cleaned up 3 old log entries (older than 3 days)\n"
              "Core Data loaded successfully\n");
}

TEST_F(CoreDataLoggerTest, CleanupRepeatsWhileTheProgramRuns) {
    const LogDate start = *quillmar::timestampFormatter().date("2025-06-10 12:00:00.000");
    std::atomic<std::int64_t> elapsedMinutes{0};
    StdoutCapture output;
    // The clock reads elapsedMinutes, so the test moves time by storing into the atomic. The
    // cleanup interval is 6 h, which is 360 minutes.
    TestLogger t = open(false, {.cleanupInterval = 6h, .now = [&] {
                                    return start + std::chrono::minutes(elapsedMinutes.load());
                                }});
    ASSERT_TRUE(t->flush());
    // A row that becomes too old once the clock moves on a little.
    const LogDate old = quillmar::calendarDaysBefore(start, 3) - 1min;
    shell(
        fmt::format("INSERT INTO LogEntry (message, level, timestamp, sequenceNumber) "
                    "VALUES ('old', 'Info', {}, 0);",
                    micros(old)));

    struct Step {
        int minutes;
        bool oldRowRemains;
    };
    // At 359 minutes the row is still there. At 360 minutes, exactly the interval, it is gone, so
    // reaching the interval counts.
    for (const Step step : {Step{60, true}, Step{359, true}, Step{360, false}}) {
        elapsedMinutes = step.minutes;
        t->info(fmt::format("at minute {}", step.minutes));
        ASSERT_TRUE(t->flush());
        EXPECT_EQ(shell("SELECT COUNT(*) FROM LogEntry WHERE message = 'old';"),
                  step.oldRowRemains ? "1\n" : "0\n")
            << "after " << step.minutes << " minutes";
    }
    // The row is removed once, at minute 360, so the message appears once.
    EXPECT_EQ(countOccurrences(output.text(), " Cleaned up 1 old log entries (older than 3 days)"),
              1);
}

// Record i+1 gets level kLogLevelAllCases[i % 6], so the six levels get five records each. Record
// 25 (i=24) gets index 0, which is info by the table below, and record 26 (i=25) gets index 1,
// which is error.
TEST_F(CoreDataLoggerTest, GetLogsFiltersByExactLevelLimitsAndOrdersNewestFirst) {
    StdoutCapture quiet;
    TestLogger t = open();
    for (int i = 0; i < 30; ++i) {
        const LogLevel level = quillmar::kLogLevelAllCases[i % 6];
        t->log("record " + std::to_string(i + 1), level);
    }
    ASSERT_TRUE(t->flush());
    // The lower-case level text does not equal the stored "Error" form, so filtering by error
    // skips this row. With no filter it is the newest row, number 99.
    shell("INSERT INTO LogEntry (message, level, sequenceNumber) VALUES ('lower', 'error', 99);");

    struct Case {
        std::optional<LogLevel> level;
        int limit;
        size_t count;
        std::int64_t first;
    };
    // A limit of 0 returns every row: 30 own rows plus the seeded one gives 31. Error's newest is
    // 26, trace's is 30 (i=29 gives index 5) and info's is 25.
    const Case cases[] = {
        {std::nullopt, 0, 31, 99},    {std::nullopt, 7, 7, 99},    {std::nullopt, 1, 1, 99},
        {LogLevel::error, 10, 5, 26}, {LogLevel::error, 3, 3, 26}, {LogLevel::trace, 0, 5, 30},
        {LogLevel::info, 100, 5, 25},
    };
    for (const auto& c : cases) {
        const auto logs = t->getLogs(c.level, c.limit);
        // The trace is set up before the asserts, so every failure names its level and limit.
        SCOPED_TRACE(fmt::format("level {} limit {}",
                                 c.level ? quillmar::rawValue(*c.level) : "any", c.limit));
        ASSERT_EQ(logs.size(), c.count);
        EXPECT_EQ(logs.front().sequenceNumber, c.first);
        for (size_t i = 0; i < logs.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(logs[i - 1].sequenceNumber, logs[i].sequenceNumber);
            }
            if (c.level) {
                EXPECT_EQ(logs[i].level, quillmar::rawValue(*c.level));
            }
        }
    }
}

TEST_F(CoreDataLoggerTest, StoresEachRecordWithItsLevelTimestampAndDetails) {
    using Shortcut = void (CoreDataLogger::*)(std::string, quillmar::LogObject);
    struct Case {
        Shortcut shortcut;
        const char* level;
        quillmar::LogObject details;
        std::optional<std::string> objectData;
    };
    // Details that cannot be written as JSON (NaN, infinity, bytes that are not UTF-8) leave
    // objectData empty, but the record is still stored. Null details also give none, while an
    // empty object gives "{}". Keys are stored sorted, and '/' is stored unescaped.
    const Case cases[] = {
        {&CoreDataLogger::info, "Info", nullptr, std::nullopt},
        {&CoreDataLogger::error,
         "Error",
         {{"text", "a/b"}, {"flag", true}, {"count", 3}, {"ratio", 0.25}},
         R"({"count":3,"flag":true,"ratio":0.25,"text":"a/b"})"},
        {&CoreDataLogger::warning, "Warning", {{"bad", std::nan("")}}, std::nullopt},
        {&CoreDataLogger::success, "Success", {{"bad", "\xff\xfe"}}, std::nullopt},
        {&CoreDataLogger::debug, "Debug", {{"inf", HUGE_VAL}}, std::nullopt},
        {&CoreDataLogger::trace, "Trace", quillmar::LogObject::object(), "{}"},
    };
    StdoutCapture output;
    TestLogger t = open();
    // Each stored timestamp must fall between these two readings.
    const LogDate before = quillmar::logDateNow();
    for (const auto& c : cases) {
        (t.logger.get()->*c.shortcut)(std::string("message ") + c.level, c.details);
    }
    ASSERT_TRUE(t->flush());
    const LogDate after = quillmar::logDateNow();

    auto logs = t->getLogs(std::nullopt, 0);
    ASSERT_EQ(logs.size(), std::size(cases));
    // Reversed into call order, so logs[i] lines up with cases[i].
    std::reverse(logs.begin(), logs.end());
    for (size_t i = 0; i < logs.size(); ++i) {
        const auto& entry = logs[i];
        SCOPED_TRACE(cases[i].level);
        EXPECT_EQ(entry.level, cases[i].level);
        EXPECT_EQ(entry.message, std::string("message ") + cases[i].level);
        EXPECT_EQ(entry.objectData, cases[i].objectData);
        ASSERT_TRUE(entry.timestamp);
        EXPECT_GE(*entry.timestamp, before);
        EXPECT_LE(*entry.timestamp, after);
        ASSERT_TRUE(entry.id);
        // The id must be an upper-case version 4 UUID with variant bits 8 to B.
        EXPECT_TRUE(std::regex_match(
            *entry.id,
            std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    }
    EXPECT_EQ(output.text(), "Core Data loaded successfully\n");  // debug mode is off
}

TEST_F(CoreDataLoggerTest, DebugModeEchoesEachRecordOnTheCallingThread) {
    StdoutCapture output;
    TestLogger t = open(/*isDebugMode=*/true);
    t->info("plain line");
    t->warning("with details", {{"key", "value"}});
    ASSERT_TRUE(t->flush());
    const std::string text = output.text();
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\])";
    // Each echo line has the prefix, a level symbol, a bracketed millisecond timestamp, the
    // sequence number in brackets, the level name and the message. When details exist, " | Object:
    // " and their JSON follow. The leading \n matches the end of the load line before it.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n--------corvel\\.-------- \u2139\uFE0F " +
                                                   stamp + R"( \[1\] Info: plain line\n)")))
        << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\n--------corvel\\.-------- \u26A0\uFE0F " + stamp +
                         R"re( \[2\] Warning: with details \| Object: \{"key":"value"\}\n)re")))
        << text;
}

// A file stands where a folder is needed, so the store cannot be created. Every call must then
// fall back to printing a console line.
TEST_F(CoreDataLoggerTest, AnUnusableStorePathFallsBackToConsoleLinesWithoutCrashing) {
    quillmar::testing::writeFile(folder_.path() / "blocker", "a file where a folder should be");
    StdoutCapture output;
    {
        CoreDataManager manager(folder_.path() / "blocker" / "sub" / "LogEntry.sqlite");
        CoreDataLogger logger(/*isDebugMode=*/false, manager);
        logger.info("first record");
        logger.error("second record", {{"key", 1}});
        EXPECT_TRUE(logger.flush());
        EXPECT_TRUE(logger.getLogs(std::nullopt, 0).empty());
        logger.clearLogs();
        // Saving with no loaded store prints its own line instead of failing.
        manager.saveBackgroundContext();
    }
    const std::string text = output.text();
    EXPECT_TRUE(text.starts_with("Core Data failed to load: Could not create the folder ")) << text;
    for (const char* line :
         {"--------corvel.-------- CoreData context not properly initialized for cleanup\n",
          "--------corvel.-------- CoreData not available, logging to console only: first record\n",
          "--------corvel.-------- CoreData not available, logging to console only: second "
          "record\n",
          "--------corvel.-------- Failed to clear logs: no log store is loaded\n",
          "Core Data background context not ready for save\n"}) {
        // Each fallback line must appear exactly once.
        EXPECT_EQ(countOccurrences(text, line), 1) << line;
    }
}

TEST_F(CoreDataLoggerTest, NumberingStartsAtOneWithoutAStore) {
    // The empty file makes the store path impossible, so no store loads.
    quillmar::testing::writeFile(folder_.path() / "blocker", "");
    StdoutCapture output;
    CoreDataManager manager(folder_.path() / "blocker" / "LogEntry.sqlite");
    CoreDataLogger logger(/*isDebugMode=*/true, manager);
    logger.trace("numbered");
    ASSERT_TRUE(logger.flush());
    // Without a store, numbering still starts at 1. Only the debug echo shows it.
    EXPECT_NE(output.text().find("] [1] Trace: numbered\n"), std::string::npos);
}

// The store goes under XDG_DATA_HOME only when that path is absolute; otherwise it goes under
// HOME/.local/share. The subfolder is named by CFBundleIdentifier, with
// com.quillmar.autofillassist used when that key is missing.
TEST_F(CoreDataLoggerTest, StoreLivesInThePrivateBundleFolderOfTheDataHome) {
    const std::string home = folder_.path() / "home";
    const std::string data = folder_.path() / "data";
    struct Case {
        const char* name;
        std::optional<std::string> xdgDataHome;
        nlohmann::json bundle;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"data home set",
         data,
         {{"CFBundleIdentifier", "com.quillmar.test"}},
         folder_.path() / "data" / "com.quillmar.test" / "LogEntry.sqlite"},
        {"data home unset",
         std::nullopt,
         {{"CFBundleIdentifier", "com.quillmar.test"}},
         folder_.path() / "home" / ".local" / "share" / "com.quillmar.test" / "LogEntry.sqlite"},
        {"relative data home is ignored",
         "relative/path",
         {{"CFBundleIdentifier", "x.y"}},
         folder_.path() / "home" / ".local" / "share" / "x.y" / "LogEntry.sqlite"},
        {"no bundle identifier", data, nlohmann::json::object(),
         folder_.path() / "data" / "com.quillmar.autofillassist" / "LogEntry.sqlite"},
    };
    // The bundle info is saved and restored so later tests see the real dictionary.
    const auto savedBundle = quillmar::bundle::infoDictionary();
    setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdgDataHome) {
            setenv("XDG_DATA_HOME", c.xdgDataHome->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        quillmar::bundle::overrideInfoDictionary(c.bundle);
        EXPECT_EQ(CoreDataManager::defaultStoreFile(), c.expected);
    }
    quillmar::bundle::overrideInfoDictionary(savedBundle);

    // Opens a real store at the default path, then checks the folder's permissions and the journal
    // mode.
    StdoutCapture quiet;
    CoreDataManager manager(CoreDataManager::defaultStoreFile());
    ASSERT_TRUE(manager.persistentContainer().hasLoadedStore());
    struct stat info {};
    ASSERT_EQ(stat(manager.storeFile().parent_path().c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits. The folder must be readable and writable
    // by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(sqlite3Shell(manager.storeFile(), "PRAGMA journal_mode;"), "wal\n");
}

TEST_F(CoreDataLoggerTest, FlushWaitsABoundedTimeAndLosesNothing) {
    createStore();
    StdoutCapture quiet;
    TestLogger t = open(false, {}, {.busyTimeout = 10s});
    ASSERT_TRUE(t->flush());
    t->info("written while another writer holds the store");

    // Another writer keeps the store's write lock: the record cannot be stored yet.
    RawConnection other = openRaw(storeFile());
    // BEGIN IMMEDIATE takes the write lock, so the logger's next write must wait.
    exec(other.get(), "BEGIN IMMEDIATE");
    t->info("held back");
    // 100 ms is far shorter than the store's 10 s busy timeout, so the write is still waiting when
    // flush gives up and returns false.
    EXPECT_FALSE(t->flush(100ms));
    exec(other.get(), "COMMIT");
    // Once the lock is released, the waiting record is written and nothing is lost.
    EXPECT_TRUE(t->flush(10s));
    EXPECT_EQ(t->getLogs(std::nullopt, 0).size(), 2u);

    // Closing the logger stores what is still queued.
    for (int i = 0; i < 1000; ++i) {
        t->debug("queued at close");
    }
    t.close();
    // 2 earlier records plus 1000 queued ones give 1002. A maximum equal to the count shows the
    // numbers have no gaps.
    EXPECT_EQ(shell("SELECT COUNT(*), MAX(sequenceNumber) FROM LogEntry;"), "1002|1002\n");
}

TEST_F(CoreDataLoggerTest, ABusyStoreAtStartIsWaitedOutInsteadOfRestartingTheCount) {
    createStore();
    shell("INSERT INTO LogEntry (message, level, sequenceNumber) VALUES ('seed', 'Info', 41);");
    struct Case {
        int attempts;
        bool loads;
    };
    // A single 50 ms attempt cannot outlast the holder, so loading fails. 100 attempts of 50 ms
    // cover about 5 s, well past the release at 400 ms.
    for (const Case c : {Case{1, false}, Case{100, true}}) {
        SCOPED_TRACE(fmt::format("{} attempts", c.attempts));
        // An exclusive holder keeps even readers out until its connection closes. It lets go
        // 400 ms into the start when the logger retries; otherwise only after the start.
        RawConnection holder = openRaw(storeFile());
        exec(holder.get(),
             "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT 1 FROM LogEntry;");
        std::thread release([&] {
            if (c.loads) {
                std::this_thread::sleep_for(400ms);
                holder.reset();
            }
        });
        StdoutCapture output;
        TestLogger t = open(false, {}, {.busyTimeout = 50ms, .busyAttempts = c.attempts});
        // Join first, then reset. In the failing case the lock is released only here, after the
        // logger has given up.
        release.join();
        holder.reset();
        t->info("first after start");
        ASSERT_TRUE(t->flush());
        const auto logs = t->getLogs(std::nullopt, 1);
        const std::string text = output.text();
        if (c.loads) {
            ASSERT_EQ(logs.size(), 1u);
            // 42 shows that the logger waited and read the seeded maximum of 41 instead of
            // starting again at 1.
            EXPECT_EQ(logs[0].sequenceNumber, 42);
            EXPECT_EQ(text, "Core Data loaded successfully\n");
        } else {
            EXPECT_TRUE(logs.empty());
            // A failed load stores nothing, and the output starts with the lock error.
            EXPECT_TRUE(text.starts_with("Core Data failed to load: database is locked")) << text;
        }
    }
}

}  // namespace
