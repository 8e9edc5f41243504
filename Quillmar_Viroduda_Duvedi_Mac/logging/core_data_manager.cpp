#include "core_data_manager.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "bundle/bundle_info.hpp"
#include "console_output.hpp"

namespace quillmar {
namespace {

constexpr const char* kFallbackBundleIdentifier = "com.quillmar.autofillassist";
constexpr const char* kStoreFileName = "LogEntry.sqlite";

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
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* value = std::getenv("XDG_DATA_HOME"); value != nullptr && *value == '/') {
        return value;
    }
    return homeFolder() / ".local" / "share";
}

}  // namespace

PersistentContainer::PersistentContainer(const std::filesystem::path& storeFile,
                                         StoreOptions options) {
    auto opened = LogStore::open(storeFile, options);
    if (opened) {
        store_ = std::move(opened).value();
        printLine("Core Data loaded successfully");
    } else {
        printLine("Core Data failed to load: " + opened.error().description);
    }
}

CoreDataManager& CoreDataManager::shared() {
    static CoreDataManager* const instance = new CoreDataManager(defaultStoreFile());
    return *instance;
}

CoreDataManager::CoreDataManager(std::filesystem::path storeFile, StoreOptions options)
    : storeFile_(std::move(storeFile)), options_(options) {}

PersistentContainer& CoreDataManager::persistentContainer() {
    std::call_once(loadOnce_, [this] {
        container_ = std::make_unique<PersistentContainer>(storeFile_, options_);
    });
    return *container_;
}

void CoreDataManager::saveBackgroundContext() {
    if (!persistentContainer().hasLoadedStore()) {
        printLine("Core Data background context not ready for save");
    }
}

std::filesystem::path CoreDataManager::defaultStoreFile() {
    std::string identifier = bundle::bundleIdentifier().value_or("");
    if (identifier.empty()) {
        identifier = kFallbackBundleIdentifier;
    }
    return dataHome() / identifier / kStoreFileName;
}

}  // namespace quillmar
