// The channel cipher with its key schedule kept between messages: the same envelopes, records and
// errors as the one-shot functions, and never a message under a key that is no longer current.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/standin_crypto.hpp"
#include "utils/common/base64.hpp"
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"

namespace vantic {
namespace {

std::string random_key_text(std::mt19937& random) {
    std::vector<std::uint8_t> key(32);
    for (auto& byte : key) {
        byte = static_cast<std::uint8_t>(random());
    }
    return base64::encode(key, base64::kUrlSafeNoPad);
}

TEST(SessionCipher, SealsAndOpensLikeTheOneShotFunctions) {
    std::mt19937 random(7);
    const std::string key = random_key_text(random);
    SessionCipher cipher;
    for (const std::string& text :
         std::vector<std::string>{"", "a", R"({"type":"getpersonalinfo","data":{}})",
                                  "caf\xC3\xA9 \xF0\x9F\x94\x91", std::string(5000, 'x')}) {
        const auto sealed = cipher.seal(text, key);
        ASSERT_TRUE(sealed) << sealed.error().display();
        // Another implementation and the one-shot function both open it.
        EXPECT_EQ(qv_test::open_envelope(sealed.value(), key), text);
        EXPECT_EQ(network_decrypt(sealed.value(), key).value(), text);
        // And the kept schedule opens what the peer and the one-shot function seal.
        EXPECT_EQ(cipher.open(qv_test::seal_envelope(text, key), key).value(), text);
        EXPECT_EQ(cipher.open(network_encrypt(text, key).value(), key).value(), text);
    }
    EXPECT_TRUE(cipher.bound());
}

TEST(SessionCipher, AfterARekeyNothingIsSealedOrOpenedUnderTheOldKey) {
    std::mt19937 random(11);
    const std::string old_key = random_key_text(random);
    const std::string new_key = random_key_text(random);
    SessionCipher cipher;
    ASSERT_TRUE(cipher.seal("before", old_key));
    const std::string under_old = qv_test::seal_envelope("old", old_key);

    const auto sealed = cipher.seal("after", new_key);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(qv_test::open_envelope(sealed.value(), new_key), "after");
    EXPECT_EQ(qv_test::open_envelope(sealed.value(), old_key), std::nullopt);
    EXPECT_FALSE(cipher.open(under_old, new_key));

    // Back to the first key text: bound afresh, not confused with the second.
    const auto again = cipher.seal("again", old_key);
    ASSERT_TRUE(again);
    EXPECT_EQ(qv_test::open_envelope(again.value(), old_key), "again");
}

TEST(SessionCipher, ResetDropsTheKeySchedule) {
    std::mt19937 random(13);
    const std::string key = random_key_text(random);
    SessionCipher cipher;
    EXPECT_FALSE(cipher.bound());
    ASSERT_TRUE(cipher.seal("x", key));
    ASSERT_TRUE(cipher.bound());
    cipher.reset();
    EXPECT_FALSE(cipher.bound());
    cipher.reset();  // twice is harmless
    // Usable again afterwards, bound anew.
    const auto sealed = cipher.seal("y", key);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(qv_test::open_envelope(sealed.value(), key), "y");
}

TEST(SessionCipher, BadKeyTextsFailAsInTheOneShotFunctionsAndDropTheBoundKey) {
    std::mt19937 random(17);
    const std::string good = random_key_text(random);
    const std::string envelope = qv_test::seal_envelope("z", good);
    for (const std::string& bad :
         {std::string("unknown"), std::string(),
          base64::encode(std::vector<std::uint8_t>(16, 1), base64::kUrlSafeNoPad)}) {
        SessionCipher cipher;
        ASSERT_TRUE(cipher.seal("first", good));
        const auto sealed = cipher.seal("z", bad);
        ASSERT_FALSE(sealed);
        EXPECT_EQ(sealed.error().display(), network_encrypt("z", bad).error().display());
        EXPECT_FALSE(cipher.bound()) << "the earlier key must not stay in use";
        const auto opened = cipher.open(envelope, bad);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().display(), network_decrypt(envelope, bad).error().display());
    }
}

}  // namespace
}  // namespace vantic
