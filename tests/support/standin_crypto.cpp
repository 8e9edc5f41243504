/*
 * Implements the channel cryptography with OpenSSL. StandinKeyPair holds a P-256 key and exports
 * its public half as a JWK. It also turns a peer's JWK into a session key text through ECDH and
 * SHA-256. seal_envelope and open_envelope use that text as an AES-256-GCM key and carry nonce,
 * tag and ciphertext as standard base64 in a JSON object. The base64 helpers convert between bytes
 * and both text forms, with unpadded base64url used for keys and coordinates.
 */
#include "support/standin_crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace qv_test {
namespace {

// These deleters let unique_ptr free each OpenSSL object with its own free function on every
// return and throw path.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// An uncompressed P-256 point: the 0x04 prefix byte, then 32 bytes of X and 32 bytes of Y.
constexpr std::size_t kPointBytes = 65;
// A GCM nonce of 12 bytes and a full 16-byte tag.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

// Builds a public-key EVP_PKEY from an uncompressed point. Returns null when OpenSSL rejects it,
// for example a point that is not on the curve.
PkeyPtr peer_key_from_point(const Bytes& point) {
    // The group name and the point are copied into mutable storage because the OSSL_PARAM
    // constructors take non-const pointers. Length 0 for the string lets OpenSSL measure it.
    char group[] = "prime256v1";
    Bytes copy = point;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, copy.data(), copy.size()),
        OSSL_PARAM_construct_end()};
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) <= 0) {
        return nullptr;
    }
    return PkeyPtr(key);
}

// Always 32 bytes; throws on failure rather than returning an unfilled digest.
Bytes sha256(const Bytes& data) {
    Bytes digest(32);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 failed");
    }
    return digest;
}

}  // namespace

std::string base64_standard(const Bytes& bytes) {
    // Four characters for every started group of three bytes: 5 bytes give 4*((5+2)/3) = 8
    // characters, the last one '='.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<Bytes> base64_standard_decode(std::string_view text) {
    // Only whole groups of four characters are accepted, so unpadded text must be padded first, as
    // base64url_unpadded_decode does.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Three bytes per group, before the bytes that padding stands for are removed.
    Bytes out(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (written < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the bytes that padding stands for.
    const auto padding = static_cast<std::size_t>(
        std::count(text.end() - std::min<std::size_t>(2, text.size()), text.end(), '='));
    // For example, "QQ==" decodes with written 3 and two trailing '=', leaving one byte.
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

// Unpadded base64url: 32 bytes encode to 44 characters ending in one '=', which is dropped to
// leave 43. Then '+' and '/' become '-' and '_'.
std::string base64url_unpadded(const Bytes& bytes) {
    std::string text = base64_standard(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::optional<Bytes> base64url_unpadded_decode(std::string_view text) {
    // Text in the standard alphabet, or with padding, is refused instead of being read as
    // base64url.
    if (text.find_first_of("+/=") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    // Pads back to whole groups: 43 characters get one '='.
    while (standard.size() % 4 != 0) {
        standard.push_back('=');
    }
    return base64_standard_decode(standard);
}

// Keeps the OpenSSL key type out of the header. key_ is null only in a moved-from pair, which must
// not be used again.
struct StandinKeyPair::Key {
    PkeyPtr pkey;
};

StandinKeyPair::StandinKeyPair() : key_(std::make_unique<Key>()) {
    key_->pkey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key_->pkey) {
        throw std::runtime_error("P-256 key generation failed");
    }
}
// The destructor and moves are defaulted here, where Key is complete, because unique_ptr must see
// the whole type to destroy it.
StandinKeyPair::~StandinKeyPair() = default;
StandinKeyPair::StandinKeyPair(StandinKeyPair&&) noexcept = default;
StandinKeyPair& StandinKeyPair::operator=(StandinKeyPair&&) noexcept = default;

nlohmann::json StandinKeyPair::public_jwk() const {
    // Exports the uncompressed point; any length other than 65 is treated as an error.
    Bytes point(kPointBytes);
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key_->pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size(), &length) != 1 ||
        length != kPointBytes) {
        throw std::runtime_error("P-256 public key export failed");
    }
    // Byte 0 is the prefix, bytes 1 to 32 are x and bytes 33 to 64 are y, each encoded as 43
    // characters. The ext, key_ops and alg fields complete the JWK shape shown in the header.
    return {{"kty", "EC"},
            {"crv", "P-256"},
            {"x", base64url_unpadded(Bytes(point.begin() + 1, point.begin() + 33))},
            {"y", base64url_unpadded(Bytes(point.begin() + 33, point.end()))},
            {"ext", true},
            {"key_ops", {"deriveKey", "deriveBits"}},
            {"alg", nullptr}};
}

std::optional<std::string> StandinKeyPair::session_key_with(const nlohmann::json& peer_jwk) const {
    // Coordinates that do not decode give nothing. Coordinates that decode but do not form a curve
    // point are refused later by peer_key_from_point.
    const auto x = base64url_unpadded_decode(peer_jwk.value("x", ""));
    const auto y = base64url_unpadded_decode(peer_jwk.value("y", ""));
    if (!x || !y) {
        return std::nullopt;
    }
    // Rebuilds the uncompressed form 0x04, x, y that peer_key_from_point expects.
    Bytes point{0x04};
    point.insert(point.end(), x->begin(), x->end());
    point.insert(point.end(), y->begin(), y->end());
    PkeyPtr peer = peer_key_from_point(point);
    if (!peer) {
        return std::nullopt;
    }
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_->pkey.get(), nullptr));
    std::size_t length = 0;
    // The first derive, with no buffer, only reports the secret length, which is 32 bytes for
    // P-256, so the buffer below can be sized.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &length) <= 0) {
        return std::nullopt;
    }
    Bytes secret(length);
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) <= 0) {
        return std::nullopt;
    }
    secret.resize(length);
    // The ECDH secret is the shared point's X coordinate. Its SHA-256 becomes the 32-byte AES key,
    // carried as 43 base64url characters.
    return base64url_unpadded(sha256(secret));
}

std::string seal_envelope(std::string_view plaintext, std::string_view session_key,
                          std::string_view aad) {
    // The session key text must decode to exactly 32 bytes. Anything else throws here, while
    // open_envelope returns nothing in the same case.
    const auto key = base64url_unpadded_decode(session_key);
    if (!key || key->size() != 32) {
        throw std::invalid_argument("session key is not 32 bytes of base64url");
    }
    // A fresh random nonce for each envelope, so sealing the same plaintext twice gives different
    // envelopes.
    Bytes nonce(kNonceBytes);
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
        throw std::runtime_error("RAND_bytes failed");
    }
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // GCM ciphertext is exactly as long as the plaintext; the extra 16 bytes are only slack.
    Bytes ciphertext(plaintext.size() + 16);
    Bytes tag(kTagBytes);
    int length = 0;
    int total = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    // The aad goes in first with a null output buffer, so it is authenticated but not encrypted.
    // It must come before any plaintext.
    if (!ctx ||
        EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key->data(), nonce.data(), nullptr) !=
            1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), ciphertext.data(), &length, in,
                          static_cast<int>(plaintext.size())) != 1) {
        throw std::runtime_error("AES-GCM seal failed");
    }
    total = length;
    // Final adds no bytes in GCM but completes the tag, which can only be read after it.
    if (EVP_EncryptFinal_ex(ctx.get(), ciphertext.data() + total, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                            tag.data()) != 1) {
        throw std::runtime_error("AES-GCM seal failed");
    }
    ciphertext.resize(static_cast<std::size_t>(total + length));
    // Envelope fields use padded standard base64, unlike the base64url session key text.
    const nlohmann::json envelope = {{"iv", base64_standard(nonce)},
                                     {"tag", base64_standard(tag)},
                                     {"encrypted", base64_standard(ciphertext)}};
    return envelope.dump();
}

std::optional<std::string> open_envelope(std::string_view envelope_text,
                                         std::string_view session_key) {
    const auto key = base64url_unpadded_decode(session_key);
    // Parses without exceptions: bad JSON becomes a discarded value, which is not an object, so
    // nothing is returned.
    const auto envelope = nlohmann::json::parse(envelope_text, nullptr, false);
    if (!key || key->size() != 32 || !envelope.is_object()) {
        return std::nullopt;
    }
    const auto nonce = base64_standard_decode(envelope.value("iv", ""));
    auto tag = base64_standard_decode(envelope.value("tag", ""));
    const auto ciphertext = base64_standard_decode(envelope.value("encrypted", ""));
    // The nonce and tag must have the exact sizes seal_envelope makes; the ciphertext may be any
    // length, including empty.
    if (!nonce || !tag || !ciphertext || nonce->size() != kNonceBytes || tag->size() != kTagBytes) {
        return std::nullopt;
    }
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    std::string plaintext(ciphertext->size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    int length = 0;
    int total = 0;
    // Authenticates against kChannelAad only, so an envelope sealed with a different aad does not
    // open.
    if (!ctx ||
        EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key->data(), nonce->data(), nullptr) !=
            1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(kChannelAad.data()),
                          static_cast<int>(kChannelAad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &length, ciphertext->data(),
                          static_cast<int>(ciphertext->size())) != 1) {
        return std::nullopt;
    }
    total = length;
    // The expected tag is set before Final, which checks it. A wrong key, aad or nonce, or any
    // changed byte, makes Final fail and nothing is returned.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag->size()),
                            tag->data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + total, &length) != 1) {
        return std::nullopt;
    }
    plaintext.resize(static_cast<std::size_t>(total + length));
    return plaintext;
}

}  // namespace qv_test
