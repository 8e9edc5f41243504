/*
 * Checks the process-wide slots. set_callback_once must let exactly one of eight racing threads
 * fill an atomic cell. The network key reads unknown until a value is stored, and the version is
 * empty until stored and then holds the last value given.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "constants.hpp"

namespace {

bool first_callback(const char*) { return true; }
bool second_callback(const char*) { return false; }

TEST(CallbackCell, ExactlyOneOfManyConcurrentRegistrationsWins) {
    std::atomic<vantic::TextCallback> cell{nullptr};
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            // Odd i registers first_callback and even i registers second_callback, so two
            // different values race; whichever wins, the cell ends non-null.
            if (vantic::set_callback_once(cell, i % 2 ? first_callback : second_callback)) {
                ++winners;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_NE(cell.load(), nullptr);
}

TEST(NetworkKeySlot, StartsUnknownAndKeepsWhatIsStored) {
    EXPECT_EQ(vantic::network_key_copy(), "unknown");
    vantic::network_key_store("abc");
    EXPECT_EQ(vantic::network_key_copy(), "abc");
    vantic::network_key_store(std::string(vantic::kUnknownNetworkKey));
    EXPECT_EQ(vantic::network_key_copy(), "unknown");
}

TEST(VersionSlot, EmptyUntilStoredThenReplaced) {
    EXPECT_FALSE(vantic::utility_app_version().has_value());
    vantic::store_utility_app_version("1.0");
    vantic::store_utility_app_version("2.0");
    EXPECT_EQ(vantic::utility_app_version(), "2.0");
}

}  // namespace
