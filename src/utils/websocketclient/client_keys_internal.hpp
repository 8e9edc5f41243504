#pragma once
// Building a client key pair from a known private scalar, for known-answer checks of the key
// agreement. Not reachable through the C interface; the channel itself only uses fresh keys.

#include <cstdint>
#include <span>

#include "utils/websocketclient/client_keys.hpp"

namespace vantic {

// `scalar`: the 32-byte big-endian private scalar of a P-256 key.
Result<ClientKeyPair> client_keypair_from_private_scalar(std::span<const std::uint8_t> scalar);

}  // namespace vantic
