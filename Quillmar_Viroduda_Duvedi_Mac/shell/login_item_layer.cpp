/*
 * Turns a serialisation result into a file write. A serialisation error comes back unchanged
 * before any file is touched, and a failed atomic write becomes a LoginItemError with its
 * description.
 */
#include "login_item_layer.hpp"

#include "log_export.hpp"

namespace quillmar {

LoginItemResult writeLoginItemFile(const std::filesystem::path& file,
                                   const vantic::Result<std::string, LoginItemError>& text) {
    if (!text) {
        return text.error();
    }
    auto written = writeFileAtomically(file, text.value());
    if (!written) {
        return LoginItemError{written.error().description};
    }
    return vantic::Unit{};
}

}  // namespace quillmar
