/*
 * Checks P-256 key agreement: a published vector run with fixed private scalars in both
 * directions, fresh key pairs agreeing and exported as full JWKs, refusal of unusable peer keys
 * with an exact error text, and redaction of the shared secret in the log. from_hex and url_text
 * turn the vector's hex into the base64url coordinates a peer key carries, and peer_key wraps them
 * in a JsonWebKey whose labels a case can override. The log test scans the shared log snapshot, so
 * records from every earlier agreement in the process are checked too.
 */
#include "utils/websocketclient/client_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/common/base64.hpp"
#include "utils/logger/log_buffer.hpp"
#include "utils/websocketclient/client_keys_internal.hpp"

namespace vantic {
namespace {

// It reads two hex digits at a time, so "0A" gives 10; a trailing odd digit is dropped, and a pair
// that is not hex makes std::stoi throw.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// This is the form coordinates travel in: 32 bytes become 43 characters with no padding.
std::string url_text(std::span<const std::uint8_t> bytes) {
    return base64::encode(bytes, base64::kUrlSafeNoPad);
}

// The defaults label the key as an EC P-256 key, so each case below changes only the field it
// tests.
JsonWebKey peer_key(std::string x, std::string y, std::string kty = "EC",
                    std::string crv = "P-256") {
    return JsonWebKey{std::move(kty), std::move(crv), std::move(x), std::move(y),
                      true,           std::nullopt,   std::nullopt};
}

// RFC 5903, section 8.1: the 256-bit random ECP group.
struct Rfc5903 {
    // i and r serve as private scalars, gi_x/gi_y and gr_x/gr_y are the public points they yield,
    // and gir_x is the X coordinate both sides derive.
    static constexpr std::string_view i =
        "C88F01F510D9AC3F70A292DAA2316DE544E9AAB8AFE84049C62A9C57862D1433";
    static constexpr std::string_view gi_x =
        "DAD0B65394221CF9B051E1FECA5787D098DFE637FC90B9EF945D0C3772581180";
    static constexpr std::string_view gi_y =
        "5271A0461CDB8252D61F1C456FA3E59AB1F45B33ACCF5F58389E0577B8990BB3";
    static constexpr std::string_view r =
        "C6EF9C5D78AE012A011164ACB397CE2088685D8F06BF9BE0B283AB46476BEE53";
    static constexpr std::string_view gr_x =
        "D12DFB5289C8D4F81208B70270398C342296970A0BCCB74C736FC7554494BF63";
    static constexpr std::string_view gr_y =
        "56FBF3CA366CC23E8157854C13C58D6AAC23F046ADA30F8353E74F33039872AB";
    static constexpr std::string_view gir_x =
        "D6840F6B42F6EDAFD13116E0E12565202FEF8E9ECE7DCE03812464D04B9442DE";
};

TEST(KeyAgreement, MatchesThePublishedVectorInBothDirections) {
    // Building the pairs from fixed scalars makes the public points and the secret checkable
    // against the vector.
    const auto initiator = client_keypair_from_private_scalar(from_hex(Rfc5903::i));
    const auto responder = client_keypair_from_private_scalar(from_hex(Rfc5903::r));
    ASSERT_TRUE(initiator.ok() && responder.ok());

    // The public key goes out as the vector's point.
    EXPECT_EQ(initiator.value().public_jwk().x, url_text(from_hex(Rfc5903::gi_x)));
    EXPECT_EQ(initiator.value().public_jwk().y, url_text(from_hex(Rfc5903::gi_y)));

    const auto secret = compute_shared_secret_client(
        initiator.value(),
        peer_key(url_text(from_hex(Rfc5903::gr_x)), url_text(from_hex(Rfc5903::gr_y))));
    ASSERT_TRUE(secret.ok()) << secret.error().display();
    // The shared secret is the X coordinate alone, 32 bytes, with no hashing at this step.
    EXPECT_EQ(secret.value(), from_hex(Rfc5903::gir_x));

    // The responder is given the initiator's JWK as public_jwk produces it, so this also shows an
    // exported key is accepted as a peer key.
    const auto reverse =
        compute_shared_secret_client(responder.value(), initiator.value().public_jwk());
    ASSERT_TRUE(reverse.ok());
    EXPECT_EQ(reverse.value(), secret.value());

    // SHA-256 of the shared X coordinate, base64url without padding (computed independently).
    EXPECT_EQ(derive_session_key(secret.value()), "BRcgUdPl-cKTMn7yV9GgLZTltKQ69o5h205AOxP8Kr4");
}

TEST(KeyAgreement, FreshKeyPairsAgreeAndAreSentAsFullKeys) {
    // Fresh pairs are random, so only their shape and their mutual agreement can be checked.
    const auto a = generate_client_keypair();
    const auto b = generate_client_keypair();
    ASSERT_TRUE(a.ok() && b.ok());

    const JsonWebKey& jwk = a.value().public_jwk();
    EXPECT_EQ(jwk.kty, "EC");
    EXPECT_EQ(jwk.crv, "P-256");
    EXPECT_TRUE(jwk.ext);
    EXPECT_EQ(jwk.key_ops, (std::vector<std::string>{"deriveKey", "deriveBits"}));
    EXPECT_EQ(jwk.alg, std::nullopt);
    for (const std::string& coordinate : {jwk.x, jwk.y}) {
        // Each coordinate is 43 unpadded characters that decode to exactly 32 bytes, whatever the
        // point.
        EXPECT_EQ(coordinate.size(), 43u);
        EXPECT_EQ(base64::decode(coordinate, base64::kUrlSafeNoPad).value().size(), 32u);
    }
    EXPECT_NE(a.value().public_jwk(), b.value().public_jwk());

    const auto ab = compute_shared_secret_client(a.value(), b.value().public_jwk());
    const auto ba = compute_shared_secret_client(b.value(), a.value().public_jwk());
    ASSERT_TRUE(ab.ok() && ba.ok());
    EXPECT_EQ(ab.value(), ba.value());
    EXPECT_EQ(ab.value().size(), 32u);

    const std::string session_key = derive_session_key(ab.value());
    EXPECT_EQ(session_key.size(), 43u);
    // The session key uses only the url-safe alphabet, so no padding, '+' or '/' ever appears.
    EXPECT_EQ(session_key.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

// Decode errors name the coordinate and the decoder's cause; a key that decodes but is not a
// usable P-256 point, or carries other labels, gets one shared-secret error.
TEST(KeyAgreement, RefusesUnusablePeerKeysWithTheirCause) {
    const auto client = generate_client_keypair();
    ASSERT_TRUE(client.ok());
    const std::string x = url_text(from_hex(Rfc5903::gr_x));  // "0S37...Uv2M"
    const std::string y = url_text(from_hex(Rfc5903::gr_y));
    const std::string ones = url_text(std::vector<std::uint8_t>(32, 0x01));
    // The same point split one byte early: x of 31 bytes, y of 33.
    std::vector<std::uint8_t> point = from_hex(Rfc5903::gr_x);
    const std::vector<std::uint8_t> gr_y = from_hex(Rfc5903::gr_y);
    point.insert(point.end(), gr_y.begin(), gr_y.end());
    // Both halves decode cleanly to 31 and 33 bytes, and together they are the valid 64-byte
    // point, so only the uneven split can cause the refusal.
    const std::string short_x = url_text(std::span(point).first(31));
    const std::string long_y = url_text(std::span(point).subspan(31));

    // Cutting x to 42 symbols leaves a last symbol with bits past the 31st byte, which is a decode
    // error; cutting to 40 decodes cleanly to 30 bytes, so that case fails at agreement instead.
    const struct {
        JsonWebKey peer;
        std::string error;  // empty when the key is usable
    } cases[] = {
        {peer_key(x + "=", y), "Internal error: Decode peer x failed: Invalid padding"},
        {peer_key(x, "+" + y.substr(1)),
         "Internal error: Decode peer y failed: Invalid symbol 43, offset 0."},
        {peer_key(x.substr(0, 42), y),
         "Internal error: Decode peer x failed: Invalid last symbol 50, offset 41."},
        {peer_key(x.substr(0, 40), y),
         "Internal error: Shared secret failed: ring::error::Unspecified"},
        {peer_key(ones, ones), "Internal error: Shared secret failed: ring::error::Unspecified"},
        {peer_key("", ""), "Internal error: Shared secret failed: ring::error::Unspecified"},
        {peer_key(short_x, long_y),
         "Internal error: Shared secret failed: ring::error::Unspecified"},
        // A usable point under labels of another kind of key is refused all the same.
        {peer_key(x, y, "RSA"), "Internal error: Shared secret failed: ring::error::Unspecified"},
        {peer_key(x, y, "EC", "P-384"),
         "Internal error: Shared secret failed: ring::error::Unspecified"},
        {peer_key(x, y, "RSA", "P-384"),
         "Internal error: Shared secret failed: ring::error::Unspecified"},
        {peer_key(x, y, "ec", "p-256"),
         "Internal error: Shared secret failed: ring::error::Unspecified"},
        {peer_key(x, y, "EC", ""),
         "Internal error: Shared secret failed: ring::error::Unspecified"},
        // Coordinates that do not decode are reported as such whatever the labels say.
        {peer_key(x + "=", y, "RSA"), "Internal error: Decode peer x failed: Invalid padding"},
        {peer_key(x, y), ""},
    };
    // The last case has an empty error, which shows the refusals come from the altered fields and
    // not from the client's own key.
    for (const auto& c : cases) {
        const auto secret = compute_shared_secret_client(client.value(), c.peer);
        if (c.error.empty()) {
            EXPECT_TRUE(secret.ok()) << c.peer.x;
        } else {
            // ASSERT ends the test on an unexpected success, so error() is never read from a
            // success value.
            ASSERT_FALSE(secret.ok()) << c.peer.x << " " << c.peer.y;
            EXPECT_EQ(secret.error().display(), c.error);
        }
    }
}

TEST(KeyAgreement, LogsTheSecretOnlyAsItsLength) {
    const auto a = generate_client_keypair();
    const auto b = generate_client_keypair();
    ASSERT_TRUE(a.ok() && b.ok());
    const auto secret = compute_shared_secret_client(a.value(), b.value().public_jwk());
    ASSERT_TRUE(secret.ok());
    // The secret as url text is 43 characters, and that is the length the redacted record must
    // state, not the 32 raw bytes.
    const std::string secret_text = url_text(secret.value());

    bool logged = false;
    // Every record in the snapshot is scanned for the secret text, whichever agreement logged it.
    for (const CoreLogRecord& record : export_logs_snapshot()) {
        EXPECT_EQ(record.object.value_or("").find(secret_text), std::string::npos);
        if (record.message == "utility ws client: shared secret computed") {
            logged = true;
            EXPECT_EQ(record.level, "debug");
            EXPECT_EQ(record.file, "src/utils/websocketclient");
            EXPECT_EQ(record.object, R"({"shared_secret":"<redacted 43 bytes>"})");
        }
    }
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace vantic
