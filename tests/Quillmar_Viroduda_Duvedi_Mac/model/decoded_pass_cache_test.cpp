#include "decoded_pass_cache.hpp"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

VanticReadPass pass(std::string uid, std::string data) {
    VanticReadPass out;
    out.uid = std::move(uid);
    out.data = std::move(data);
    return out;
}

DecodedPass decoded(std::string json) {
    return {{FieldItem{.title = "password", .data = "pw-" + json}}, std::move(json)};
}

TEST(DecodedPassCacheTest, HoldsAnEntryPerUidAndDataUntilForgotten) {
    DecodedPassCache cache;
    const auto epoch = cache.epoch();
    const auto key = [](std::string uid, std::string data) {
        return DecodedPassCache::keyOf(pass(std::move(uid), std::move(data)));
    };
    cache.store(epoch, key("u1", "v1"), decoded("a"));
    cache.store(epoch, key("u2", "v1"), decoded("b"));

    ASSERT_TRUE(cache.find(epoch, key("u1", "v1")));
    EXPECT_EQ(cache.find(epoch, key("u1", "v1"))->decryptedJson, "a");
    EXPECT_EQ(cache.find(epoch, key("u2", "v1"))->fields.at(0).data, "pw-b");
    // A new version of the item (new cipher text), or the same text under another uid: not held.
    EXPECT_FALSE(cache.find(epoch, key("u1", "v2")));
    EXPECT_FALSE(cache.find(epoch, key("u3", "v1")));

    // Only what is still listed stays.
    cache.retainOnly({key("u2", "v1"), key("u9", "v9")});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.find(epoch, key("u1", "v1")));

    cache.forget();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_NE(cache.epoch(), epoch);
    EXPECT_FALSE(cache.find(cache.epoch(), key("u2", "v1")));
    // A decode that began before forgetting is neither found nor kept.
    cache.store(epoch, key("u1", "v1"), decoded("late"));
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.find(epoch, key("u1", "v1")));
}

}  // namespace
}  // namespace quillmar
