// Start-up in a process of its own, from a folder below one that holds a ".env" file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "startup_test_support.hpp"

namespace vantic {
namespace {

TEST(StartUpWithEnvFile, LoadsTheParentFolderFileWithoutOverridingTheProcess) {
    const auto root = test::enter_fresh_directory();
    std::ofstream(root / ".env") << "# settings for the core\n"
                                    "export QV_STARTUP_ADDED=\"from the file\"\n"
                                    "QV_STARTUP_KEPT=from-the-file\n";
    std::filesystem::create_directories(root / "app" / "bin");
    std::filesystem::current_path(root / "app" / "bin");
    ::setenv("QV_STARTUP_KEPT", "from-the-process", 1);
    ::unsetenv("QV_STARTUP_ADDED");

    EXPECT_EQ(test::start_core(), R"({"success":true,"error":null,"details":null})");
    EXPECT_STREQ(std::getenv("QV_STARTUP_ADDED"), "from the file");
    EXPECT_STREQ(std::getenv("QV_STARTUP_KEPT"), "from-the-process");
}

}  // namespace
}  // namespace vantic
