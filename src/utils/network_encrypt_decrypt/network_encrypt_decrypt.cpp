/*
 * Seals and opens AES-256-GCM envelopes for network messages. The key arrives as URL-safe unpadded
 * base64 and must decode to 32 bytes; each seal draws a random 12-byte nonce, authenticates fixed
 * additional data, and emits compact JSON of the standard-base64 ciphertext, nonce and 16-byte
 * tag. SessionCipher keeps a sealing and an opening context bound to the last key text it
 * accepted, rebinding only when that text changes. network_encrypt and network_decrypt build a
 * SessionCipher per call, so each call binds the key afresh.
 */
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "utils/common/base64.hpp"
#include "utils/common/openssl_handles.hpp"
#include "utils/common/strict_json.hpp"
#include "utils/common/utf8_check.hpp"
#include "utils/logger/log_msg.hpp"

namespace vantic {
namespace {

constexpr std::string_view kLogFile = "src/utils/network_encrypt_decrypt";
constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;
// The additional authenticated data of every envelope, in both directions.
constexpr std::array<unsigned char, 3> kAdditionalData{'n', 'v', 'n'};

using strict_json::ValueSource;

// Envelope decoding maps the three members iv, tag and encrypted onto the payload fields of those
// names, each read as a string.
const strict_json::RecordShape<NetworkEncryptedPayload, 3> kEnvelopeShape{
    "struct EncryptedPayload",
    "struct EncryptedPayload with 3 elements",
    {{
        {"iv", false,
         [](ValueSource& s, NetworkEncryptedPayload& p) {
             p.iv = s.read_string(strict_json::kExpectString);
         }},
        {"tag", false,
         [](ValueSource& s, NetworkEncryptedPayload& p) {
             p.tag = s.read_string(strict_json::kExpectString);
         }},
        {"encrypted", false,
         [](ValueSource& s, NetworkEncryptedPayload& p) {
             p.encrypted = s.read_string(strict_json::kExpectString);
         }},
    }},
};

// Fetched once: an implicit fetch on every message would cost more than the cipher itself. The
// handle lives for the process.
const EVP_CIPHER* aes_256_gcm() {
    // A function-local static is initialised once even with concurrent callers; it stays null if
    // the fetch fails, which bind_key checks.
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

// Example: 43 unpadded characters carry 258 bits, enough for exactly 32 bytes; any other decoded
// size is rejected with both counts in the message.
Result<std::vector<std::uint8_t>> session_key_bytes(std::string_view key_text) {
    auto key = base64::decode(key_text, base64::kUrlSafeNoPad);
    if (!key) {
        return AppError::internal("Invalid base64 key");
    }
    if (key.value().size() != kKeyLength) {
        return AppError::internal(fmt::format("Incorrect key length: expected {}, got {}",
                                              kKeyLength, key.value().size()));
    }
    return std::move(key).value();
}

// A cipher context with the key bound, for sealing or for opening.
openssl::CipherCtxPtr bind_key(const std::vector<std::uint8_t>& key, bool sealing) {
    // The key is bound with no nonce; seal_with and open_with set a fresh nonce per message with
    // null cipher and key, so one context serves many messages. Any failure clears OpenSSL's error
    // queue and yields null.
    openssl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    const EVP_CIPHER* cipher = aes_256_gcm();
    if (!ctx || cipher == nullptr ||
        EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), nullptr, sealing ? 1 : 0, nullptr) != 1) {
        openssl::clear_errors();
        return nullptr;
    }
    return ctx;
}

int as_int(std::size_t length) {
    return static_cast<int>(length);
}

// The compact envelope text, members in ascending key order. Base64 needs no escaping.
std::string envelope_text(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> tag,
                          std::span<const std::uint8_t> ciphertext) {
    std::string text;
    // Base64 of n bytes takes (n + 2) / 3 * 4 characters, e.g. 10 bytes take 16; the 96 covers the
    // 33 characters of keys and quotes, 16 for the nonce and 24 for the tag.
    text.reserve(96 + (ciphertext.size() + 2) / 3 * 4);
    text += R"({"encrypted":")";
    base64::encode_append(ciphertext, base64::kStandard, text);
    text += R"(","iv":")";
    base64::encode_append(nonce, base64::kStandard, text);
    text += R"(","tag":")";
    base64::encode_append(tag, base64::kStandard, text);
    text += R"("})";
    return text;
}

Result<NetworkEncryptedPayload, std::string> decode_envelope(std::string_view text) {
    auto decoded = strict_json::decode<NetworkEncryptedPayload>(
        text, [](ValueSource& source) { return strict_json::read_record(source, kEnvelopeShape); });
    if (!decoded) {
        return decoded.error().display();
    }
    return std::move(decoded).value();
}

constexpr std::string_view kSealBindFailure = "Key binding failure";
constexpr std::string_view kOpenBindFailure = " Failed to create AES key";

void log_encrypt_call(std::string_view plaintext) {
    VANTIC_LOG(kLogFile, CoreLogLevel::Debug, "network_encrypt called",
               nlohmann::json({{"plaintext", redacted(plaintext)}}));
}

void log_decrypt_call(std::string_view envelope_text_value) {
    VANTIC_LOG(kLogFile, CoreLogLevel::Debug, "network_decrypt called",
               nlohmann::json({{"encrypted_data", envelope_text_value}}));
}

// Seals under the key bound to `ctx` with a fresh nonce; returns the envelope text.
Result<std::string> seal_with(EVP_CIPHER_CTX* ctx, std::string_view plaintext) {
    // A fresh nonce per seal: GCM under one key must never repeat a nonce, and the context is
    // reused across messages.
    std::array<std::uint8_t, kNonceLength> nonce{};
    if (RAND_bytes(nonce.data(), as_int(nonce.size())) != 1) {
        openssl::clear_errors();
        return AppError::internal("Nonce generation failure");
    }
    // GCM produces exactly as many ciphertext bytes as plaintext bytes, so the buffer needs no
    // room beyond it.
    std::vector<std::uint8_t> ciphertext(plaintext.size());
    std::array<std::uint8_t, kTagLength> tag{};
    int aad_written = 0;
    int written = 0;
    int finished = 0;
    // The steps run in order and && stops at the first failure: set the nonce, feed the additional
    // data with no output buffer, encrypt (skipped for empty plaintext), finish, and only then
    // read the tag, which exists after the final step.
    const bool sealed =
        EVP_CipherInit_ex2(ctx, nullptr, nullptr, nonce.data(), 1, nullptr) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &aad_written, kAdditionalData.data(),
                          as_int(kAdditionalData.size())) == 1 &&
        (plaintext.empty() ||
         EVP_EncryptUpdate(ctx, ciphertext.data(), &written,
                           reinterpret_cast<const unsigned char*>(plaintext.data()),
                           as_int(plaintext.size())) == 1) &&
        EVP_EncryptFinal_ex(ctx, ciphertext.data() + written, &finished) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, as_int(tag.size()), tag.data()) == 1;
    if (!sealed) {
        openssl::clear_errors();
        return AppError::internal("Encryption failure");
    }
    return envelope_text(nonce, tag, ciphertext);
}

// Opens an envelope text under the key bound to `ctx`; returns the plaintext.
Result<std::string> open_with(EVP_CIPHER_CTX* ctx, std::string_view envelope_text_value) {
    auto envelope = decode_envelope(envelope_text_value);
    if (!envelope) {
        // Any envelope decoding problem is reported as this same message, without the decoder's
        // detail.
        return AppError::internal("Decryption failure");
    }
    auto nonce = base64::decode(envelope.value().iv, base64::kStandard);
    if (!nonce) {
        return AppError::internal(nonce.error());
    }
    // Only the nonce length is checked here; the tag length is left to authentication below.
    if (nonce.value().size() != kNonceLength) {
        return AppError::internal("Invalid IV length");
    }
    auto tag = base64::decode(envelope.value().tag, base64::kStandard);
    if (!tag) {
        return AppError::internal(tag.error());
    }
    auto sealed = base64::decode(envelope.value().encrypted, base64::kStandard);
    if (!sealed) {
        return AppError::internal(sealed.error());
    }
    // The tag is whatever the last 16 bytes of ciphertext and tag joined are; a tag of another
    // length therefore fails authentication like any other alteration.
    std::vector<std::uint8_t> joined = std::move(sealed).value();
    // Example: a 20-byte ciphertext and 16-byte tag join to 36 bytes, text_length is 20 and the
    // tag is bytes 20 to 35; with an 8-byte tag the join is 28 bytes and its last 16 are taken as
    // tag.
    joined.insert(joined.end(), tag.value().begin(), tag.value().end());
    // Fewer than 16 joined bytes cannot hold a tag at all.
    if (joined.size() < kTagLength) {
        return AppError::internal(std::string(openssl::kUnspecifiedFailure));
    }
    const std::size_t text_length = joined.size() - kTagLength;
    std::string plaintext(text_length, '\0');
    int aad_written = 0;
    int written = 0;
    int finished = 0;
    // The tag must be set before EVP_DecryptFinal_ex, which is the step that checks it; a mismatch
    // fails there.
    const bool opened =
        EVP_CipherInit_ex2(ctx, nullptr, nullptr, nonce.value().data(), 0, nullptr) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &aad_written, kAdditionalData.data(),
                          as_int(kAdditionalData.size())) == 1 &&
        (text_length == 0 ||
         EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plaintext.data()), &written,
                           joined.data(), as_int(text_length)) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, as_int(kTagLength),
                            joined.data() + text_length) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plaintext.data()) + written,
                            &finished) == 1;
    if (!opened) {
        openssl::clear_errors();
        // Plaintext decrypted from an unauthenticated message is wiped rather than left in the
        // freed buffer.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        return AppError::internal(std::string(openssl::kUnspecifiedFailure));
    }
    // Only authenticated plaintext reaches the UTF-8 check, and its error text becomes the failure
    // message.
    if (std::optional<std::string> invalid = utf8_error(plaintext)) {
        return AppError::internal(std::move(*invalid));
    }
    return plaintext;
}

}  // namespace

Result<NetworkEncryptedPayload, std::string> decode_network_encrypted_payload(
    std::string_view text) {
    return decode_envelope(text);
}

// A throwaway SessionCipher: the key is decoded and bound on every call and wiped when the cipher
// goes out of scope.
Result<std::string> network_encrypt(std::string_view plaintext, std::string_view key_text) {
    SessionCipher cipher;
    return cipher.seal(plaintext, key_text);
}

Result<std::string> network_decrypt(std::string_view envelope_text_value,
                                    std::string_view key_text) {
    SessionCipher cipher;
    return cipher.open(envelope_text_value, key_text);
}

SessionCipher::~SessionCipher() {
    reset();
}

void SessionCipher::reset() noexcept {
    // Freeing a context clears its key schedule before the memory goes back.
    seal_ctx_.reset();
    open_ctx_.reset();
    // bound_key_ holds the key text, which is overwritten before clear() since clear() leaves the
    // bytes in place.
    OPENSSL_cleanse(bound_key_.data(), bound_key_.size());
    bound_key_.clear();
}

bool SessionCipher::bound() const noexcept {
    // Both contexts are set together in bind and cleared together in reset, so the sealing one
    // alone tells whether a key is bound.
    return seal_ctx_ != nullptr;
}

std::optional<AppError> SessionCipher::bind(std::string_view key_text, bool sealing) {
    // The same key text as last time reuses both contexts with no decoding or OpenSSL setup.
    if (bound() && key_text == bound_key_) {
        return std::nullopt;
    }
    // Resetting first means a failed bind leaves the cipher unbound, never still holding the
    // previous key.
    reset();
    auto key = session_key_bytes(key_text);
    if (!key) {
        return key.error();
    }
    openssl::CipherCtxPtr seal_ctx = bind_key(key.value(), true);
    openssl::CipherCtxPtr open_ctx = bind_key(key.value(), false);
    // The raw key bytes are wiped as soon as both contexts are bound; the key text is kept only
    // for the comparison above.
    OPENSSL_cleanse(key.value().data(), key.value().size());
    if (!seal_ctx || !open_ctx) {
        // sealing only chooses the error message; both contexts are always bound.
        return AppError::internal(std::string(sealing ? kSealBindFailure : kOpenBindFailure));
    }
    seal_ctx_ = std::move(seal_ctx);
    open_ctx_ = std::move(open_ctx);
    bound_key_.assign(key_text);
    return std::nullopt;
}

Result<std::string> SessionCipher::seal(std::string_view plaintext, std::string_view key_text) {
    // Logged before the key is checked, so calls that then fail still appear in the log.
    log_encrypt_call(plaintext);
    if (auto failed = bind(key_text, true)) {
        return std::move(*failed);
    }
    return seal_with(seal_ctx_.get(), plaintext);
}

Result<std::string> SessionCipher::open(std::string_view envelope_text_value,
                                        std::string_view key_text) {
    log_decrypt_call(envelope_text_value);
    if (auto failed = bind(key_text, false)) {
        return std::move(*failed);
    }
    return open_with(open_ctx_.get(), envelope_text_value);
}

}  // namespace vantic
