/*
 * Tests network_encrypt and network_decrypt under one fixed 32-byte key: round trips, fresh
 * nonces, refusal of tampered or mis-keyed envelopes, bad key texts, malformed envelopes,
 * plaintext that is not UTF-8, and redaction in the log. seal_envelope seals AES-256-GCM envelopes
 * directly with OpenSSL, so the opening side is checked against something other than
 * network_encrypt. with_member edits one member of an envelope, and decrypt_error turns success or
 * failure into one string, so each case is a single equality. The log test reads the shared log
 * snapshot, so it also sees records written by earlier calls in the process.
 */
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "utils/common/base64.hpp"
#include "utils/logger/log_buffer.hpp"

namespace vantic {
namespace {

// Byte i is 7*i+3, so key[0] is 3, key[1] is 10 and key[31] is 220; all 32 values are distinct and
// stay below 256.
std::vector<std::uint8_t> key_bytes() {
    std::vector<std::uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(7 * i + 3);
    }
    return key;
}

// This is the key text form network_encrypt takes: url-safe base64 without padding, which is 43
// characters for 32 bytes.
const std::string kKey = base64::encode(key_bytes(), base64::kUrlSafeNoPad);

// Envelope members use the standard alphabet with padding, unlike the key text.
std::string standard(std::span<const std::uint8_t> bytes) {
    return base64::encode(bytes, base64::kStandard);
}

// An envelope sealed independently of network_encrypt, with any additional data.
std::string seal_envelope(std::string_view plaintext, std::string_view additional_data,
                          const std::vector<std::uint8_t>& key = key_bytes()) {
    // It uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. The fixed nonce is acceptable because nonce freshness is tested on
    // network_encrypt alone.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    const std::vector<std::uint8_t> nonce(12, 0x42);
    // GCM gives exactly as many ciphertext bytes as plaintext bytes, so sealed is sized to the
    // plaintext and Final adds none.
    std::vector<std::uint8_t> sealed(plaintext.size());
    std::vector<std::uint8_t> tag(16);
    int length = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()),
              1);
    // The additional data goes in with a null output buffer before any plaintext; network_decrypt
    // accepts only the data the tests pass as "nvn".
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                                reinterpret_cast<const unsigned char*>(additional_data.data()),
                                static_cast<int>(additional_data.size())),
              1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), sealed.data(), &length,
                                reinterpret_cast<const unsigned char*>(plaintext.data()),
                                static_cast<int>(plaintext.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), sealed.data(), &length), 1);
    // The tag can be read only after Final; 16 bytes is the full length network_decrypt expects.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()), 1);
    return nlohmann::json{
        {"iv", standard(nonce)}, {"tag", standard(tag)}, {"encrypted", standard(sealed)}}
        .dump();
}

nlohmann::json parsed(const std::string& envelope) {
    return nlohmann::json::parse(envelope);
}

// A null value removes the member instead of setting it, which is how the case with a missing tag
// is built below.
std::string with_member(const std::string& envelope, const std::string& member,
                        nlohmann::json value) {
    nlohmann::json object = parsed(envelope);
    if (value.is_null()) {
        object.erase(member);
    } else {
        object[member] = std::move(value);
    }
    return object.dump();
}

// Success becomes "opened: " plus the plaintext and failure becomes the error's display text, so
// success and failure compare the same way.
std::string decrypt_error(std::string_view envelope, std::string_view key = kKey) {
    const auto opened = network_decrypt(envelope, key);
    return opened ? "opened: " + opened.value() : opened.error().display();
}

TEST(ChannelCipher, RoundTripsAnyTextInACompactEnvelope) {
    const std::string kib(1024, 'k');
    for (const std::string& plaintext :
         {std::string(), std::string("{\"type\":\"getpersonalinfo\",\"data\":{}}"),
          std::string("\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\x91"), kib}) {
        const auto sealed = network_encrypt(plaintext, kKey);
        ASSERT_TRUE(sealed.ok()) << sealed.error().display();
        const nlohmann::json envelope = parsed(sealed.value());
        // Compact, members in ascending key order.
        EXPECT_EQ(sealed.value(), envelope.dump());
        // With the keys sorted, "encrypted" sorts before "iv" and "tag", so it must open the text.
        EXPECT_TRUE(sealed.value().starts_with(R"({"encrypted":")"));
        EXPECT_EQ(envelope.size(), 3u);
        EXPECT_EQ(
            base64::decode(envelope["iv"].get<std::string>(), base64::kStandard).value().size(),
            12u);
        EXPECT_EQ(
            base64::decode(envelope["tag"].get<std::string>(), base64::kStandard).value().size(),
            16u);
        // GCM adds no padding, so the ciphertext has the plaintext's length, which is zero for the
        // empty string.
        EXPECT_EQ(base64::decode(envelope["encrypted"].get<std::string>(), base64::kStandard)
                      .value()
                      .size(),
                  plaintext.size());
        EXPECT_EQ(decrypt_error(sealed.value()), "opened: " + plaintext);
    }
}

TEST(ChannelCipher, EachMessageGetsAFreshNonce) {
    const auto first = network_encrypt("same text", kKey);
    const auto second = network_encrypt("same text", kKey);
    ASSERT_TRUE(first.ok() && second.ok());
    // Sealing the same text twice under one key must use two nonces, because a repeated GCM nonce
    // under one key exposes both plaintexts.
    EXPECT_NE(parsed(first.value())["iv"], parsed(second.value())["iv"]);
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(decrypt_error(first.value()), "opened: same text");
    EXPECT_EQ(decrypt_error(second.value()), "opened: same text");
}

TEST(ChannelCipher, OpensOnlyWhatWasSealedWithItsKeyAndAdditionalData) {
    // The same plaintext sealed under any other additional data, key or bytes fails in the loop
    // below.
    EXPECT_EQ(decrypt_error(seal_envelope("hello", "nvn")), "opened: hello");

    const std::string sealed = network_encrypt("hello", kKey).value();
    auto flipped =
        base64::decode(parsed(sealed)["encrypted"].get<std::string>(), base64::kStandard).value();
    // Index 2 exists because "hello" is 5 bytes long; a single flipped bit must break
    // authentication.
    flipped[2] ^= 0x01;
    auto short_tag =
        base64::decode(parsed(sealed)["tag"].get<std::string>(), base64::kStandard).value();
    // A 12-byte tag is refused even though its bytes are a true prefix of the real tag.
    short_tag.resize(12);
    std::vector<std::uint8_t> other_key = key_bytes();
    other_key[0] ^= 0x80;

    // Every authentication failure gives this same text, so the error does not reveal which part
    // was wrong.
    constexpr std::string_view kUnspecified = "Internal error: ring::error::Unspecified";
    for (const std::string& envelope : {
             seal_envelope("hello", "nvx"),
             seal_envelope("hello", ""),
             seal_envelope("hello", "nvn", other_key),
             with_member(sealed, "encrypted", standard(flipped)),
             with_member(sealed, "tag", standard(short_tag)),
             with_member(with_member(sealed, "tag", ""), "encrypted", ""),
         }) {
        EXPECT_EQ(decrypt_error(envelope), kUnspecified) << envelope;
    }
}

// Key texts fail in two ways: text that is not unpadded url-safe base64, and text that decodes to
// something other than 32 bytes, with the byte count given in the message.
TEST(ChannelCipher, RefusesBadKeyTextsBeforeAnythingElse) {
    const std::string sixteen =
        base64::encode(std::vector<std::uint8_t>(16, 9), base64::kUrlSafeNoPad);
    const std::string standard_key =
        base64::encode(std::vector<std::uint8_t>(32, 0xFB), base64::kStandard);
    const struct {
        std::string key;
        std::string error;
    } cases[] = {
        {kKey + "=", "Internal error: Invalid base64 key"},
        {standard_key.substr(0, 43), "Internal error: Invalid base64 key"},  // "+" and "/"
        {"unknown", "Internal error: Invalid base64 key"},
        {sixteen, "Internal error: Incorrect key length: expected 32, got 16"},
        {"", "Internal error: Incorrect key length: expected 32, got 0"},
    };
    for (const auto& c : cases) {
        const auto sealed = network_encrypt("text", c.key);
        ASSERT_FALSE(sealed.ok()) << c.key;
        EXPECT_EQ(sealed.error().display(), c.error);
        // A bad key is reported even when the envelope is bad too.
        EXPECT_EQ(decrypt_error("not json", c.key), c.error);
    }
}

// Envelopes that are not objects with string members iv, tag and encrypted get the generic
// decryption failure; base64 and length problems in a member report their own cause.
TEST(ChannelCipher, RefusesMalformedEnvelopesWithTheirCause) {
    const std::string sealed = network_encrypt("hello", kKey).value();
    // Sixteen bytes decode cleanly, so the IV length check rejects them, not the base64 decoder.
    const std::string sixteen_bytes = standard(std::vector<std::uint8_t>(16, 1));
    const struct {
        std::string envelope;
        std::string error;
    } cases[] = {
        {"not json", "Internal error: Decryption failure"},
        {sealed + "x", "Internal error: Decryption failure"},
        {with_member(sealed, "tag", nullptr), "Internal error: Decryption failure"},
        {with_member(sealed, "iv", 12), "Internal error: Decryption failure"},
        {with_member(sealed, "iv", sixteen_bytes), "Internal error: Invalid IV length"},
        {with_member(sealed, "iv", "-AAAAAAAAAAAAAAA"),
         "Internal error: Invalid symbol 45, offset 0."},
        {with_member(sealed, "iv", "AAAAAAAAAAAAAAA"), "Internal error: Invalid padding"},
        {with_member(sealed, "tag", "AAAAAAAAAAAAAAAAAAAAAAB="),
         "Internal error: Invalid last symbol 66, offset 22."},
        {with_member(sealed, "encrypted", "aGVsbG8"), "Internal error: Invalid padding"},
        // Extra members are skipped.
        {with_member(sealed, "note", "x"), "opened: hello"},
    };
    // Fifteen symbols and the seven-symbol text fail on padding, because standard base64 needs
    // groups of four; the tag case fails because its last symbol sets bits past the final byte.
    for (const auto& c : cases) {
        EXPECT_EQ(decrypt_error(c.envelope), c.error) << c.envelope;
    }
}

TEST(ChannelCipher, RefusesOpenedBytesThatAreNotUtf8) {
    // The literal is split after \xFF so the hex escape does not absorb the 'b' that follows; 0xFF
    // never occurs in UTF-8, so opening fails at index 1.
    EXPECT_EQ(decrypt_error(seal_envelope("a\xFF"
                                          "b",
                                          "nvn")),
              "Internal error: invalid utf-8 sequence of 1 bytes from index 1");
    // Here the bytes stop partway through a multi-byte sequence that starts at index 2.
    EXPECT_EQ(decrypt_error(seal_envelope("ab\xE2\x82", "nvn")),
              "Internal error: incomplete utf-8 byte sequence from index 2");
}

TEST(ChannelCipher, LogsPlaintextOnlyAsItsLength) {
    // Its length, 30 bytes, is the figure the redacted record must state below.
    const std::string secret_text = "my vault passphrase is hunter2";
    const auto sealed = network_encrypt(secret_text, kKey);
    ASSERT_TRUE(sealed.ok());
    ASSERT_TRUE(network_decrypt(sealed.value(), kKey).ok());

    bool encrypt_logged = false;
    bool decrypt_logged = false;
    // Every record in the snapshot is checked for the secret text and the key text, whichever call
    // wrote it.
    for (const CoreLogRecord& record : export_logs_snapshot()) {
        EXPECT_EQ(record.object.value_or("").find("hunter2"), std::string::npos);
        EXPECT_EQ(record.object.value_or("").find(kKey), std::string::npos);
        if (record.message == "network_encrypt called") {
            EXPECT_TRUE(record.object.value_or("").starts_with(R"({"plaintext":"<redacted )"));
            // Requiring the exact length ties the flag to this call's record rather than to any
            // earlier encrypt record.
            encrypt_logged |= record.object == R"({"plaintext":"<redacted 30 bytes>"})";
        }
        // The decrypt record carries the envelope itself, which holds only ciphertext, so it is
        // matched whole against this envelope.
        if (record.message == "network_decrypt called" &&
            record.object == nlohmann::json({{"encrypted_data", sealed.value()}}).dump()) {
            decrypt_logged = true;
        }
        if (record.message.starts_with("network_")) {
            EXPECT_EQ(record.level, "debug");
            EXPECT_EQ(record.file, "src/utils/network_encrypt_decrypt");
        }
    }
    EXPECT_TRUE(encrypt_logged);
    EXPECT_TRUE(decrypt_logged);
}

}  // namespace
}  // namespace vantic
