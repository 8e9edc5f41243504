#include "xdg/xdg_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quillmar::xdg {
namespace {

std::filesystem::path absoluteFromEnvironment(const char* variable,
                                              const std::filesystem::path& fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/') {
        return value;
    }
    return fallback;
}

}  // namespace

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path dataHome() {
    return absoluteFromEnvironment("XDG_DATA_HOME", homeFolder() / ".local" / "share");
}

std::filesystem::path configHome() {
    return absoluteFromEnvironment("XDG_CONFIG_HOME", homeFolder() / ".config");
}

}  // namespace quillmar::xdg
