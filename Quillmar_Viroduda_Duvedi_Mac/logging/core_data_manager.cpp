/*
 * Opens the SQLite log store lazily under a once flag and reports on standard output whether it
 * loaded. A failed open leaves a container without a store; callers check hasLoadedStore rather
 * than retry.
 */
#include "core_data_manager.hpp"

#include "bundle/bundle_info.hpp"
#include "console_output.hpp"
#include "xdg/xdg_folders.hpp"

namespace quillmar {
namespace {

constexpr const char* kStoreFileName = "LogEntry.sqlite";

}  // namespace

// An open error is only printed; the container stays usable with a null store and is never
// reopened.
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
    // call_once makes racing first callers wait until one of them has built the container, so
    // container_ is never read half-made.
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
    return xdg::dataHome() / bundle::bundleIdentifierOrFallback() / kStoreFileName;
}

}  // namespace quillmar
