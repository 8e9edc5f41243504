#pragma once
// Helpers for the start-up tests, each of which runs in a process of its own.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quillmar_vantic.h"
#include "src/utils/logger/log_test_support.hpp"

namespace vantic::test {

// Calls the C start-up and returns its answer, releasing the core's string.
inline std::string start_core() {
    char* answer = quillmar_vantic_init();
    std::string copy = answer != nullptr ? answer : "";
    quillmar_vantic_free_cstring(answer);
    return copy;
}

// A fresh folder under the system's temporary folder; the process works in it.
inline std::filesystem::path enter_fresh_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    std::filesystem::current_path(pattern);
    return pattern;
}

}  // namespace vantic::test
