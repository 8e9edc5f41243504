// Base64 in both alphabets the channel uses; whatever decodes must encode back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utils/common/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto config : {vantic::base64::kStandard, vantic::base64::kUrlSafeNoPad}) {
        const auto decoded = vantic::base64::decode(text, config);
        if (decoded && vantic::base64::encode(decoded.value(), config) != text) {
            std::abort();  // two texts for the same bytes: the decoder is not strict
        }
    }
    return 0;
}
