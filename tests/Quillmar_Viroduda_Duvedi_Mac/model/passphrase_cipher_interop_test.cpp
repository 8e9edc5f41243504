// The passphrase cipher against two independent implementations of the same format, each run
// as a real process: the openssl command and the crypto-js package under node.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "passphrase_cipher.hpp"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

// Single quotes make the shell take the temporary path literally, including any spaces.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class CipherInteropTest : public ::testing::Test {
  protected:
    // mkdtemp rewrites the XXXXXX in pattern in place, so pattern then names the directory it
    // created.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-cipher-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // An ASSERT in SetUp stops the test before it runs when the source tree or crypto-js is
        // missing.
        const char* source = std::getenv("QV_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "QV_SOURCE_DIR is not set (run through ctest)";
        interopDir_ = fs::path(source) / "tests" / "interop";
        ASSERT_TRUE(fs::exists(interopDir_ / "node_modules" / "crypto-js"))
            << "crypto-js is missing: run npm ci --prefix tests/interop";
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        unsetenv("QV_CIPHER_PASSPHRASE");
    }

    // Runs `command` with `input` on its standard input and the passphrase in the environment
    // (never on a command line); gives the standard output, or nothing on a non-zero exit.
    std::optional<std::string> run(const std::string& command, std::string_view input,
                                   std::string_view passphrase) {
        // Each call reuses and overwrites the same in and out files in the test's own directory.
        const fs::path in = dir_ / "in";
        const fs::path out = dir_ / "out";
        std::ofstream(in, std::ios::binary).write(input.data(), std::streamsize(input.size()));
        // The 1 overwrites any passphrase left from the previous run.
        setenv("QV_CIPHER_PASSPHRASE", std::string(passphrase).c_str(), 1);
        // Standard error goes to a file, so tool diagnostics stay out of the test output.
        const int status = std::system(
            (command + " < " + quoted(in) + " > " + quoted(out) + " 2> " + quoted(dir_ / "err"))
                .c_str());
        // -1 means the shell could not be started, and WIFEXITED is false when the process died
        // from a signal; both count as failure.
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return std::nullopt;
        }
        std::ifstream file(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // -md md5 selects the key derivation, and -base64 -A reads or writes Base64 on a single line.
    // The passphrase is taken from the environment variable.
    std::string opensslEnc(bool decrypt) const {
        return std::string("openssl enc ") + (decrypt ? "-d " : "") +
               "-aes-256-cbc -md md5 -base64 -A -pass env:QV_CIPHER_PASSPHRASE";
    }
    std::string cryptoJs(bool decrypt) const {
        return "node " + quoted(interopDir_ / "cryptojs_cipher.js") +
               (decrypt ? " decrypt" : " encrypt");
    }

    fs::path dir_;
    fs::path interopDir_;
};

struct InteropCase {
    const char* name;
    std::string plaintext;
    std::string passphrase;
};

// 15, 16 and 17 bytes sit around the 16-byte AES block, so padding adds a partial block, a full
// block and a partial second block. The other rows cover empty input, non-ASCII UTF-8 text and
// passphrases, and a long text.
const InteropCase kCases[] = {
    {"empty", "", "pw"},
    {"15 bytes", std::string(15, 'a'), "correct horse battery staple"},
    {"16 bytes", std::string(16, 'b'), "correct horse battery staple"},
    {"17 bytes", std::string(17, 'c'), "correct horse battery staple"},
    {"non-ASCII text and passphrase",
     R"({"username":"jürgen","password":"päss ✓ 密码 🔑","note":"a/b \"q\""})", "pässwörd ✓"},
    {"1 KiB and more", std::string(1500, 'x'), "k"},
};

TEST_F(CipherInteropTest, OurTextsDecryptWithBothTools) {
    for (const InteropCase& c : kCases) {
        // Our cipher encrypts, and both tools must recover the exact plaintext.
        const auto encrypted = cryptoJSEncrypt(c.plaintext, c.passphrase);
        ASSERT_TRUE(encrypted) << c.name;
        EXPECT_EQ(run(opensslEnc(true), *encrypted, c.passphrase), c.plaintext) << c.name;
        EXPECT_EQ(run(cryptoJs(true), *encrypted, c.passphrase), c.plaintext) << c.name;
    }
}

TEST_F(CipherInteropTest, TheirTextsDecryptWithOurCipher) {
    for (const InteropCase& c : kCases) {
        for (const bool useOpenssl : {true, false}) {
            // Each tool encrypts with its own random salt, and our cipher must decrypt the result.
            const auto encrypted =
                run(useOpenssl ? opensslEnc(false) : cryptoJs(false), c.plaintext, c.passphrase);
            ASSERT_TRUE(encrypted) << c.name;
            // Both tools must begin their output with this fixed prefix, which is checked at
            // position 0.
            EXPECT_EQ(encrypted->rfind("U2FsdGVk", 0), 0u) << c.name;
            EXPECT_EQ(cryptoJSDecrypt(*encrypted, c.passphrase), c.plaintext)
                << c.name << (useOpenssl ? " (openssl)" : " (crypto-js)");
            // Written as not equal rather than as an empty result, so a wrong passphrase may
            // either fail or yield other bytes.
            EXPECT_FALSE(cryptoJSDecrypt(*encrypted, c.passphrase + "x") == c.plaintext) << c.name;
            // The one-line Base64 with a line break inserted is refused.
            EXPECT_FALSE(cryptoJSDecrypt(encrypted->substr(0, 12) + "\n" + encrypted->substr(12),
                                         c.passphrase))
                << c.name;
        }
    }
}

}  // namespace
}  // namespace quillmar
