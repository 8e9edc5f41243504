/*
 * Reads and writes the salted passphrase format. Decryption Base64-decodes the text, checks the
 * header, takes the salt, derives key and IV with chained MD5 and runs AES-256-CBC. Encryption
 * draws the salt from getrandom and does the same steps in reverse. The OpenSSL algorithm objects
 * are fetched once into function-local statics and shared by all calls, while each call creates
 * and frees its own digest or cipher context. Key material and cipher output are held in
 * SecureBytes.
 */
#include "passphrase_cipher.hpp"

#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "unicode_text.hpp"
#include "utils/common/base64.hpp"
#include "utils/common/openssl_handles.hpp"

namespace quillmar {
namespace {

// Eight ASCII bytes open every decoded message, before the salt. kKeyLength plus kIvLength asks
// the derivation for 48 bytes, which is three MD5 digests.
constexpr std::string_view kSaltedHeader = "Salted__";
constexpr std::size_t kSaltLength = 8;
constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kIvLength = 16;
constexpr std::size_t kBlockLength = 16;

// Algorithms are fetched once: an implicit fetch on every call costs more than the work on a
// short text. They stay for the life of the process, since any thread may still use them.
const EVP_MD* md5() {
    // A failed fetch leaves null here for the rest of the process, and every later derivation then
    // returns nothing.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return algorithm;
}

// Any length other than 16, 24 or 32 gives null, which aesCBC turns into failure.
const EVP_CIPHER* aesCbcForKeyLength(std::size_t keyLength) {
    static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    static EVP_CIPHER* const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr);
    static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    switch (keyLength) {
        case 16:
            return aes128;
        case 24:
            return aes192;
        case 32:
            return aes256;
        default:
            return nullptr;
    }
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// getrandom may return fewer bytes than asked for, so the loop asks again for the remainder. It
// retries on EINTR and gives up on any other error.
bool fillFromSystemRandom(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

// Each round restarts the single context and hashes the previous digest (none in the first round),
// the passphrase and the salt, then appends the result. For 32 + 16 bytes that takes three rounds:
// key = D1 D2, IV = D3.
std::optional<DerivedKeyAndIV> deriveKeyAndIV(std::span<const std::uint8_t> passphrase,
                                              std::span<const std::uint8_t> salt,
                                              std::size_t keyLength, std::size_t ivLength) {
    const EVP_MD* digest = md5();
    const vantic::openssl::MdCtxPtr context(EVP_MD_CTX_new());
    if (digest == nullptr || !context) {
        return std::nullopt;
    }
    const std::size_t wanted = keyLength + ivLength;
    SecureBytes derived;
    // The extra digest's worth of capacity means the last round's append never reallocates the
    // buffer that holds key material.
    derived.reserve(wanted + EVP_MAX_MD_SIZE);
    SecureBytes block(EVP_MAX_MD_SIZE);
    unsigned int blockLength = 0;
    while (derived.size() < wanted) {
        if (EVP_DigestInit_ex2(context.get(), digest, nullptr) != 1 ||
            (blockLength > 0 && EVP_DigestUpdate(context.get(), block.data(), blockLength) != 1) ||
            EVP_DigestUpdate(context.get(), passphrase.data(), passphrase.size()) != 1 ||
            EVP_DigestUpdate(context.get(), salt.data(), salt.size()) != 1 ||
            EVP_DigestFinal_ex(context.get(), block.data(), &blockLength) != 1) {
            return std::nullopt;
        }
        derived.insert(derived.end(), block.begin(), block.begin() + blockLength);
    }
    DerivedKeyAndIV result;
    // Digest bytes beyond the wanted length are dropped. For example, a 24-byte key and 16-byte IV
    // make 48 bytes, and the last 8 are discarded.
    result.key.assign(derived.begin(), derived.begin() + static_cast<std::ptrdiff_t>(keyLength));
    result.iv.assign(derived.begin() + static_cast<std::ptrdiff_t>(keyLength),
                     derived.begin() + static_cast<std::ptrdiff_t>(wanted));
    return result;
}

std::optional<SecureBytes> aesCBC(std::span<const std::uint8_t> input,
                                  std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> iv, CipherOperation operation) {
    const EVP_CIPHER* cipher = aesCbcForKeyLength(key.size());
    // The input bound keeps the input size plus one block within int, the length type OpenSSL
    // takes here. A larger input is refused rather than truncated.
    if (cipher == nullptr || iv.size() != kBlockLength ||
        input.size() > static_cast<std::size_t>(INT_MAX) - kBlockLength) {
        return std::nullopt;
    }
    const vantic::openssl::CipherCtxPtr context(EVP_CIPHER_CTX_new());
    if (!context) {
        return std::nullopt;
    }
    const int encrypt = operation == CipherOperation::encrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(context.get(), cipher, key.data(), iv.data(), encrypt, nullptr) != 1) {
        return std::nullopt;
    }
    // One extra block leaves room for the padding block that encryption can add. Decryption never
    // writes more than its input.
    SecureBytes output(input.size() + kBlockLength);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    // Encrypting 20 bytes writes 16 bytes in Update and 16 in Final (4 data bytes, 12 padding), 32
    // in all. A 32-byte input gains a whole padding block, 48 in all.
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

std::optional<std::string> cryptoJSDecrypt(std::string_view text, std::string_view passphrase) {
    const auto decoded = vantic::base64::decode(text, vantic::base64::kStandard);
    // More than header plus salt, 16 bytes, must remain, so there is at least one ciphertext byte.
    // This length check also keeps the header comparison below within the buffer.
    if (!decoded || decoded.value().size() <= kSaltedHeader.size() + kSaltLength) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& bytes = decoded.value();
    if (!std::equal(kSaltedHeader.begin(), kSaltedHeader.end(), bytes.begin())) {
        return std::nullopt;
    }
    if (!isValidUtf8(passphrase)) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> all(bytes);
    const auto salt = all.subspan(kSaltedHeader.size(), kSaltLength);
    const auto ciphertext = all.subspan(kSaltedHeader.size() + kSaltLength);
    const auto derived = deriveKeyAndIV(bytesOf(passphrase), salt, kKeyLength, kIvLength);
    if (!derived) {
        return std::nullopt;
    }
    const auto plaintext = aesCBC(ciphertext, derived->key, derived->iv, CipherOperation::decrypt);
    if (!plaintext) {
        return std::nullopt;
    }
    const std::string_view plainText(reinterpret_cast<const char*>(plaintext->data()),
                                     plaintext->size());
    // Plaintext that decrypts but is not UTF-8 is refused.
    if (!isValidUtf8(plainText)) {
        return std::nullopt;
    }
    return std::string(plainText);
}

std::optional<std::string> cryptoJSEncrypt(std::string_view plaintext,
                                           std::string_view passphrase) {
    if (!isValidUtf8(plaintext) || !isValidUtf8(passphrase)) {
        return std::nullopt;
    }
    // A fresh salt on each call means the same text and passphrase give a different result every
    // time.
    std::uint8_t salt[kSaltLength];
    if (!fillFromSystemRandom(salt)) {
        return std::nullopt;
    }
    const auto derived = deriveKeyAndIV(bytesOf(passphrase), salt, kKeyLength, kIvLength);
    if (!derived) {
        return std::nullopt;
    }
    const auto ciphertext =
        aesCBC(bytesOf(plaintext), derived->key, derived->iv, CipherOperation::encrypt);
    if (!ciphertext) {
        return std::nullopt;
    }
    // Layout: header, salt, ciphertext, then Base64 of the whole.
    std::vector<std::uint8_t> joined;
    joined.reserve(kSaltedHeader.size() + kSaltLength + ciphertext->size());
    joined.insert(joined.end(), kSaltedHeader.begin(), kSaltedHeader.end());
    joined.insert(joined.end(), std::begin(salt), std::end(salt));
    joined.insert(joined.end(), ciphertext->begin(), ciphertext->end());
    return vantic::base64::encode(joined, vantic::base64::kStandard);
}

}  // namespace quillmar
