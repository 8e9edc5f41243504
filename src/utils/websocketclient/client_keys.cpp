/*
 * Makes P-256 key pairs with OpenSSL, either fresh or from a given scalar, turns the public point
 * into a JWK, derives the ECDH secret with a peer JWK and hashes it into the session key text.
 * Both key builders end in pair_with_public_jwk, which reads the 65-byte uncompressed point and
 * splits it into base64url x and y. compute_shared_secret_client rebuilds that same point form
 * from the peer's x and y. Every OpenSSL failure goes through unspecified, which clears the error
 * queue.
 */
#include "utils/websocketclient/client_keys.hpp"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>

#include "utils/common/base64.hpp"
#include "utils/common/openssl_handles.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/websocketclient/client_keys_internal.hpp"

namespace vantic {

// Defined only here, so the header needs no OpenSSL types; copies of a ClientKeyPair share one of
// these through its shared_ptr.
struct ClientKeyPair::PrivateKey {
    openssl::PkeyPtr key;
};

ClientKeyPair::ClientKeyPair(std::shared_ptr<PrivateKey> key, JsonWebKey public_jwk)
    : key_(std::move(key)), public_jwk_(std::move(public_jwk)) {}

namespace {

constexpr std::string_view kLogFile = "src/utils/websocketclient";
constexpr std::size_t kPointLength = 65;  // 0x04, X, Y
// 32 bytes per coordinate: 1 + 32 + 32 = 65 is kPointLength.
constexpr std::size_t kCoordinateLength = 32;
constexpr std::size_t kSecretLength = 32;
constexpr std::uint8_t kUncompressedPoint = 0x04;

// Clears the OpenSSL error queue so a stale entry is not picked up by a later call; the error
// carries only the step and a fixed text, never OpenSSL's own detail.
AppError unspecified(std::string_view step) {
    openssl::clear_errors();
    return AppError::internal(fmt::format("{}: {}", step, openssl::kUnspecifiedFailure));
}

// Offset 1 skips the 0x04 prefix for x and offset 33 takes y, each 32 bytes encoded base64url
// without padding (43 characters).
std::string coordinate_text(std::span<const std::uint8_t> point, std::size_t offset) {
    return base64::encode(point.subspan(offset, kCoordinateLength), base64::kUrlSafeNoPad);
}

Result<ClientKeyPair> pair_with_public_jwk(openssl::PkeyPtr key) {
    // Larger than any encoding of a P-256 point, so an unexpected form is seen by its length.
    std::array<std::uint8_t, 2 * kPointLength> point{};
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size(), &length) != 1) {
        return unspecified("Public key failed");
    }
    // Anything but 65 bytes (a compressed point would be 33) is not the uncompressed form the
    // coordinates are cut from.
    if (length != kPointLength) {
        return AppError::internal("Unexpected public key length");
    }
    const std::span<const std::uint8_t> encoded(point.data(), length);
    JsonWebKey jwk{
        .kty = "EC",
        .crv = "P-256",
        .x = coordinate_text(encoded, 1),
        .y = coordinate_text(encoded, 1 + kCoordinateLength),
        .ext = true,
        .key_ops = std::vector<std::string>{"deriveKey", "deriveBits"},
        .alg = std::nullopt,
    };
    return ClientKeyPair(std::make_shared<ClientKeyPair::PrivateKey>(std::move(key)),
                         std::move(jwk));
}

// The peer's public key from its uncompressed point; null unless the point lies on P-256.
openssl::PkeyPtr peer_public_key(std::span<std::uint8_t> point) {
    // Checked before OpenSSL sees it, so only the 65-byte uncompressed form is offered.
    if (point.size() != kPointLength) {
        return nullptr;
    }
    openssl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) {
        return nullptr;
    }
    // A writable copy because the param constructor takes char*; size 0 there lets OpenSSL measure
    // the name up to its terminator.
    std::array<char, 6> group{"P-256"};
    const std::array<OSSL_PARAM, 3> params{
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    // EVP_PKEY_PUBLIC_KEY builds a key with no private part; the cast is only for the API's
    // non-const parameter.
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY,
                          const_cast<OSSL_PARAM*>(params.data())) != 1) {
        return nullptr;
    }
    return openssl::PkeyPtr(key);
}

}  // namespace

Result<ClientKeyPair> generate_client_keypair() {
    VANTIC_LOG(kLogFile, CoreLogLevel::Debug, "utility ws client: generating client keypair",
               std::nullopt);
    openssl::PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        return unspecified("Key generation failed");
    }
    return pair_with_public_jwk(std::move(key));
}

Result<ClientKeyPair> client_keypair_from_private_scalar(std::span<const std::uint8_t> scalar) {
    if (scalar.size() != kCoordinateLength) {
        // Any other length is refused with the same text a failed generation gives.
        return unspecified("Key generation failed");
    }
    // A SEC 1 ECPrivateKey on P-256 without its public key, which the decoder computes.
    std::vector<std::uint8_t> der{0x30, 0x31, 0x02, 0x01, 0x01, 0x04, 0x20};
    // The scalar goes between the fixed prefix and the fixed suffix, so from here the buffer holds
    // private key material.
    der.insert(der.end(), scalar.begin(), scalar.end());
    der.insert(der.end(), {0xA0, 0x0A, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07});
    const unsigned char* cursor = der.data();
    openssl::PkeyPtr key(d2i_PrivateKey_ex(EVP_PKEY_EC, nullptr, &cursor,
                                           static_cast<long>(der.size()), nullptr, nullptr));
    // Wiped whether or not decoding succeeded, before the result is checked.
    OPENSSL_cleanse(der.data(), der.size());
    if (!key) {
        return unspecified("Key generation failed");
    }
    return pair_with_public_jwk(std::move(key));
}

Result<std::vector<std::uint8_t>> compute_shared_secret_client(const ClientKeyPair& client,
                                                               const JsonWebKey& peer) {
    // Decode errors keep the decoder's text; the later failures give only the fixed text.
    auto x = base64::decode(peer.x, base64::kUrlSafeNoPad);
    if (!x) {
        return AppError::internal("Decode peer x failed: " + x.error());
    }
    auto y = base64::decode(peer.y, base64::kUrlSafeNoPad);
    if (!y) {
        return AppError::internal("Decode peer y failed: " + y.error());
    }
    // Each coordinate on its own: a short x with a long y joins to the right length too. A key
    // labelled as anything but a P-256 key is refused like a point off the curve, even when
    // its coordinates would make one.
    if (x.value().size() != kCoordinateLength || y.value().size() != kCoordinateLength ||
        !peer.labels_p256_ec_key()) {
        return unspecified("Shared secret failed");
    }
    // Reassembled as 0x04, x, y: 65 bytes, the form peer_public_key accepts.
    std::vector<std::uint8_t> point{kUncompressedPoint};
    point.insert(point.end(), x.value().begin(), x.value().end());
    point.insert(point.end(), y.value().begin(), y.value().end());

    const openssl::PkeyPtr peer_key = peer_public_key(point);
    if (!peer_key) {
        return unspecified("Shared secret failed");
    }
    openssl::PkeyCtxPtr ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, client.private_key().key.get(), nullptr));
    std::vector<std::uint8_t> secret(kSecretLength);
    std::size_t length = secret.size();
    // The last argument 1 asks OpenSSL to check the peer key when it is set; a result of any
    // length other than 32 is refused.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer_ex(ctx.get(), peer_key.get(), 1) != 1 ||
        EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1 || length != kSecretLength) {
        return unspecified("Shared secret failed");
    }
    VANTIC_LOG(kLogFile, CoreLogLevel::Debug, "utility ws client: shared secret computed",
               nlohmann::json(
                   {{"shared_secret", redacted(base64::encode(secret, base64::kUrlSafeNoPad))}}));
    return secret;
}

std::string derive_session_key(std::span<const std::uint8_t> shared_secret) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(shared_secret.data(), shared_secret.size(), digest.data(), &length, EVP_sha256(),
                   nullptr) != 1) {
        // Only an allocation failure gets here. The empty text is refused by every cipher
        // operation ("Incorrect key length"), so nothing is ever sealed under a wrong key.
        openssl::clear_errors();
        return {};
    }
    // SHA-256 gives 32 bytes, which encode to 43 base64url characters; only the digest buffer is
    // wiped, while the returned text keeps the key.
    std::string key = base64::encode(std::span(digest.data(), length), base64::kUrlSafeNoPad);
    OPENSSL_cleanse(digest.data(), digest.size());
    return key;
}

}  // namespace vantic
