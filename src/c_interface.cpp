// The C entry points for start-up, the version, the log export, string release and the
// write-text callback. No C++ exception crosses this boundary.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "constants.hpp"
#include "lib.hpp"
#include "quillmar_vantic.h"
#include "utils/logger/facade.hpp"
#include "utils/logger/log_export.hpp"
#include "utils/common/utf8_check.hpp"

namespace {

constexpr std::string_view kTarget = "quilmar_all_vantic";
constexpr std::string_view kFile = "src/c_interface.cpp";

// A malloc'd copy that the caller releases with quillmar_vantic_free_cstring.
char* to_owned_c_string(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

}  // namespace

extern "C" {

void set_utility_version(const char* version) {
    if (version == nullptr) {
        return;
    }
    const std::string_view text(version);
    if (vantic::utf8_error(text)) {
        return;
    }
    try {
        vantic::store_utility_app_version(std::string(text));
    } catch (...) {
        // nothing is stored and nothing is reported
    }
}

char* quillmar_vantic_init(void) {
    try {
        return to_owned_c_string(vantic::quillmar_vantic_init_json());
    } catch (...) {
        return nullptr;
    }
}

char* quillmar_vantic_export_logs_json(void) {
    try {
        return to_owned_c_string(vantic::export_logs_json());
    } catch (...) {
        return to_owned_c_string("[]");
    }
}

void quillmar_vantic_free_cstring(char* text) {
    std::free(text);
}

void register_write_text_callback(quillmar_vantic_text_callback callback) {
    try {
        if (callback == nullptr) {
            // An empty registration would block the real one for the rest of the process.
            VANTIC_FACADE_WARN(kTarget, kFile, "Write text callback is null; not registered");
            return;
        }
        if (!vantic::set_callback_once(vantic::write_text_callback_slot(), callback)) {
            VANTIC_FACADE_WARN(kTarget, kFile, "Write text callback already registered");
            return;
        }
        VANTIC_FACADE_INFO(kTarget, kFile, "Write text callback registered successfully");
    } catch (...) {
        // logging failed; the registration itself has already been decided
    }
}

}  // extern "C"
