/*
 * Checks the passphrase cipher, which writes text as an eight-byte header, an eight-byte salt and
 * AES-CBC ciphertext, all in standard Base64. deriveKeyAndIV supplies the key and IV and is
 * compared here with OpenSSL's EVP_BytesToKey over MD5 with one round, while aesCBC does the block
 * work. encryptWithSalt joins the same pieces with a salt chosen by the test, so decryption can be
 * fed exact, hand-altered inputs. The tests cover round trips and lengths, fresh salts, refusals
 * by the building blocks, inputs that must decrypt to nothing, and calls from several threads at
 * once.
 */
#include "passphrase_cipher.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <thread>
#include <vector>

#include "utils/common/base64.hpp"

namespace quillmar {
namespace {

constexpr std::string_view kPassphrase = "correct horse battery staple";

// Views the characters of text as bytes without copying, so the span is only valid while the
// text's storage lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A decoding failure is recorded as a test failure and gives an empty vector, so the size checks
// made on the result then fail.
std::vector<std::uint8_t> decodedBytes(std::string_view text) {
    auto decoded = vantic::base64::decode(text, vantic::base64::kStandard);
    EXPECT_TRUE(decoded) << text;
    return decoded ? decoded.value() : std::vector<std::uint8_t>{};
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    return vantic::base64::encode(bytes, vantic::base64::kStandard);
}

// The salted format put together from the building blocks, with a salt of our choosing.
std::string encryptWithSalt(std::string_view plaintext, std::string_view passphrase,
                            const std::vector<std::uint8_t>& salt) {
    // Asks for 32 bytes of key and 16 of IV, the same sizes the library comparison test checks.
    const auto derived = deriveKeyAndIV(bytesOf(passphrase), salt, 32, 16);
    const auto ciphertext =
        aesCBC(bytesOf(plaintext), derived->key, derived->iv, CipherOperation::encrypt);
    // The end of a string literal includes its terminating null, so end minus one leaves exactly
    // the eight header characters.
    std::vector<std::uint8_t> bytes(std::begin("Salted__"), std::end("Salted__") - 1);
    bytes.insert(bytes.end(), salt.begin(), salt.end());
    // The layout is header, then salt, then ciphertext. Decryption reads the salt from bytes 8 to
    // 15.
    bytes.insert(bytes.end(), ciphertext->begin(), ciphertext->end());
    return base64(bytes);
}

TEST(PassphraseCipherTest, RoundTripsAndHasTheSaltedLayout) {
    const std::string plaintexts[] = {
        "",
        std::string(15, 'a'),
        std::string(16, 'b'),
        std::string(17, 'c'),
        R"({"website":"https://mail.example","additionalFields":{"password":"pässwörd ✓ 密码 🔑"}})",
        std::string(1024, 'x'),
    };
    for (const std::string& plaintext : plaintexts) {
        const auto encrypted = cryptoJSEncrypt(plaintext, kPassphrase);
        ASSERT_TRUE(encrypted) << plaintext.size();
        // Every output starts with the Base64 of the same first six header bytes, and those always
        // encode to the same eight characters whatever follows.
        EXPECT_EQ(encrypted->rfind("U2FsdGVk", 0), 0u);
        // Sixteen bytes of header and salt plus the padded ciphertext. Padding always adds one to
        // sixteen bytes, so 15 bytes give 32 in all, 16 give 48 and 17 give 48.
        const std::size_t expectedBytes = 16 + 16 * (plaintext.size() / 16 + 1);
        EXPECT_EQ(decodedBytes(*encrypted).size(), expectedBytes) << plaintext.size();
        // Padded Base64 uses four characters for each started group of three bytes. For example,
        // 32 bytes give (34 / 3) * 4 = 44.
        EXPECT_EQ(encrypted->size(), (expectedBytes + 2) / 3 * 4);
        EXPECT_EQ(cryptoJSDecrypt(*encrypted, kPassphrase), plaintext) << plaintext.size();
    }
    // Both fixed sizes follow from the formulas above: an empty text is 32 bytes, or 44
    // characters, and sixteen bytes become 48 bytes, or 64 characters.
    EXPECT_EQ(cryptoJSEncrypt("", kPassphrase)->size(), 44u);
    EXPECT_EQ(cryptoJSEncrypt(std::string(16, 'b'), kPassphrase)->size(), 64u);
}

TEST(PassphraseCipherTest, EveryEncryptionUsesAFreshSalt) {
    const auto first = cryptoJSEncrypt("same text", kPassphrase);
    const auto second = cryptoJSEncrypt("same text", kPassphrase);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const auto firstBytes = decodedBytes(*first);
    const auto secondBytes = decodedBytes(*second);
    // Bytes 8 to 15 hold the salt, right after the header. Two encryptions that agree there used
    // the same salt.
    EXPECT_NE(std::vector(firstBytes.begin() + 8, firstBytes.begin() + 16),
              std::vector(secondBytes.begin() + 8, secondBytes.begin() + 16));
}

TEST(PassphraseCipherTest, DerivationMatchesTheLibraryBytesToKey) {
    const std::vector<std::uint8_t> salt = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const std::string_view passphrase :
         {std::string_view(""), kPassphrase, std::string_view("ünïcödé")}) {
        unsigned char key[32];
        unsigned char iv[16];
        // EVP_BytesToKey returns the key length on success. It is run for an empty, an ASCII and a
        // non-ASCII passphrase, and deriveKeyAndIV must give the same key and IV bytes for each.
        ASSERT_EQ(
            EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), salt.data(), bytesOf(passphrase).data(),
                           static_cast<int>(passphrase.size()), 1, key, iv),
            32);
        const auto derived = deriveKeyAndIV(bytesOf(passphrase), salt, 32, 16);
        ASSERT_TRUE(derived);
        EXPECT_EQ(std::vector<std::uint8_t>(derived->key.begin(), derived->key.end()),
                  std::vector<std::uint8_t>(std::begin(key), std::end(key)));
        EXPECT_EQ(std::vector<std::uint8_t>(derived->iv.begin(), derived->iv.end()),
                  std::vector<std::uint8_t>(std::begin(iv), std::end(iv)));
    }
}

TEST(PassphraseCipherTest, BuildingBlocksRefuseWhatTheyCannotDo) {
    const std::vector<std::uint8_t> key(32, 7);
    const std::vector<std::uint8_t> iv(16, 9);
    const std::vector<std::uint8_t> block(16, 1);
    // A 31-byte key and an 8-byte IV are refused, and 15 bytes cannot be decrypted because they
    // are not a whole block. A 16-byte key is accepted.
    EXPECT_FALSE(aesCBC(block, std::vector<std::uint8_t>(31, 7), iv, CipherOperation::encrypt));
    EXPECT_FALSE(aesCBC(block, key, std::vector<std::uint8_t>(8, 9), CipherOperation::encrypt));
    EXPECT_FALSE(aesCBC(std::vector<std::uint8_t>(15, 1), key, iv, CipherOperation::decrypt));
    EXPECT_TRUE(aesCBC(block, std::vector<std::uint8_t>(16, 7), iv, CipherOperation::encrypt));
    // A lone 0xFF byte is not valid UTF-8, so encrypting it is refused.
    EXPECT_FALSE(cryptoJSEncrypt("\xFF", kPassphrase));
}

TEST(PassphraseCipherTest, DecryptionGivesNothingForBadInput) {
    const std::vector<std::uint8_t> salt = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    // Built with a known salt and checked to decrypt first, so each altered copy below fails only
    // because of its own change.
    const std::string good = encryptWithSalt(R"({"a":"b"})", kPassphrase, salt);
    ASSERT_EQ(cryptoJSDecrypt(good, kPassphrase), R"({"a":"b"})");

    std::vector<std::uint8_t> header(std::begin("Salted__"), std::end("Salted__") - 1);
    std::vector<std::uint8_t> headerAndSalt = header;
    headerAndSalt.insert(headerAndSalt.end(), salt.begin(), salt.end());
    std::vector<std::uint8_t> oneMoreByte = headerAndSalt;
    oneMoreByte.push_back(0x42);
    std::vector<std::uint8_t> wrongHeader = decodedBytes(good);
    // Index 7 is the last byte of the header.
    wrongHeader[7] = 'X';
    std::vector<std::uint8_t> cutBlock = decodedBytes(good);
    // Dropping the last byte leaves a ciphertext that is not a whole number of 16-byte blocks.
    cutBlock.resize(cutBlock.size() - 1);

    // A good text written in the URL-safe alphabet (one that has a '+' or '/' to change).
    std::string urlSafe;
    // Tries up to 100 short plaintexts with the same salt until the Base64 holds a '+' or '/',
    // then swaps those for '-' and '_'. The assertion after the loop stops the test if no such
    // text turns up.
    for (int i = 0; urlSafe.empty() && i < 100; ++i) {
        std::string text = encryptWithSalt(std::to_string(i), kPassphrase, salt);
        if (text.find_first_of("+/") != std::string::npos) {
            for (char& c : text) {
                c = c == '+' ? '-' : c == '/' ? '_' : c;
            }
            urlSafe = text;
        }
    }
    ASSERT_FALSE(urlSafe.empty());

    struct Case {
        const char* name;
        std::string text;
        std::string_view passphrase = kPassphrase;
    };
    // Every case must decrypt to nothing. '1234' decodes to only three bytes. White space anywhere
    // is refused, as is a passphrase that differs only in case. A plaintext that decrypts but is
    // not UTF-8 also gives nothing.
    const Case cases[] = {
        {"empty text", ""},
        {"plain JSON", R"({"website":"w"})"},
        {"JSON that is valid Base64 by chance", "1234"},
        {"header and salt only", base64(headerAndSalt)},
        {"header, salt and one byte", base64(oneMoreByte)},
        {"one header byte changed", base64(wrongHeader)},
        {"ciphertext not whole blocks", base64(cutBlock)},
        {"truncated Base64", good.substr(0, good.size() - 3)},
        {"line break inside", good.substr(0, 20) + "\n" + good.substr(20)},
        {"trailing line break", good + "\n"},
        {"leading blank", " " + good},
        {"URL-safe alphabet", urlSafe},
        {"wrong passphrase", good, "Correct horse battery staple"},
        {"plaintext not UTF-8", encryptWithSalt("\xC3\x28 bad", kPassphrase, salt)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(cryptoJSDecrypt(c.text, c.passphrase)) << c.name;
    }
}

TEST(PassphraseCipherTest, RunsOnManyThreadsAtOnce) {
    // The first calls race to set up the shared algorithm handles.
    std::vector<std::thread> threads;
    // Each thread writes only its own counter, so no lock is needed, and all six must reach 50.
    std::vector<int> roundTrips(6, 0);
    for (std::size_t t = 0; t < roundTrips.size(); ++t) {
        threads.emplace_back([t, &roundTrips] {
            for (int i = 0; i < 50; ++i) {
                const std::string plaintext =
                    "thread " + std::to_string(t) + " text " + std::to_string(i);
                const auto encrypted = cryptoJSEncrypt(plaintext, kPassphrase);
                if (encrypted && cryptoJSDecrypt(*encrypted, kPassphrase) == plaintext) {
                    ++roundTrips[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(roundTrips, std::vector<int>(6, 50));
}

}  // namespace
}  // namespace quillmar
