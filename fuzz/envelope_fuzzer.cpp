// The cipher envelope: read strictly, then opened under a fixed session key, so that both the
// reader and the base64 and AES-GCM steps behind it see arbitrary text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"

namespace {

// SHA-256 of a fixed shared secret, as the key agreement derives it.
constexpr std::string_view kSessionKey = "BRncCbNu-tHQCu8dW1OxACAuuRC13g3t518ZCjV6Nn0";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vantic::decode_network_encrypted_payload(text);
    (void)vantic::network_decrypt(text, kSessionKey);
    return 0;
}
