// The frame decoder of the utility channel: every frame the desktop app (or whatever listens on
// its port) sends, before and after a key is agreed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/websocketclient/wire_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vantic::decode_utility_ws_message(text);
    return 0;
}
