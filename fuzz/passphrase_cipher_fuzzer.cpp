// The passphrase cipher's decoder: vault item texts in the salted format, as the desktop app
// sends them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "passphrase_cipher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)quillmar::cryptoJSDecrypt(text, "passphrase-1");
    return 0;
}
