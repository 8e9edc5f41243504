// The process-wide Logger as the application uses it: created on first use at the product
// location below XDG_DATA_HOME, debug mode off, never destroyed. Its own process, because the
// first use happens once.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core_data_logger.hpp"
#include "logging_test_support.hpp"

namespace {

using quillmar::CoreDataManager;
using quillmar::Logger;
using quillmar::LogLevel;

TEST(GlobalLoggerTest, FirstUseOpensTheProductStoreAndLogsSilently) {
    quillmar::testing::TemporaryFolder dataHome;
    setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
    quillmar::testing::StdoutCapture output;

    CoreDataManager& manager = CoreDataManager::shared();
    EXPECT_EQ(&manager, &CoreDataManager::shared());
    EXPECT_EQ(&Logger(), &Logger());
    EXPECT_FALSE(Logger().isDebugMode());

    Logger().log("AppDelegate setupMenuBar called", LogLevel::info);
    Logger().warning("Another instance is already running. Terminating.", {{"count", 2}});
    ASSERT_TRUE(Logger().flush());

    const auto storeFile = dataHome.path() / "com.quillmar.autofillassist" / "LogEntry.sqlite";
    EXPECT_EQ(manager.storeFile(), storeFile);
    EXPECT_EQ(quillmar::testing::sqlite3Shell(
                  storeFile,
                  "SELECT sequenceNumber, level, message, objectData FROM LogEntry "
                  "ORDER BY sequenceNumber;"),
              "1|Info|AppDelegate setupMenuBar called|\n"
              "2|Warning|Another instance is already running. Terminating.|{\"count\":2}\n");
    EXPECT_EQ(output.text(), "Core Data loaded successfully\n");
}

}  // namespace
