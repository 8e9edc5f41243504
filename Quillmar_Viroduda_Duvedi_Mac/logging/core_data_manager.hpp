#pragma once
// The owner of the application's log store. SQLite plays the role of the persistent container:
// one file, $XDG_DATA_HOME/<bundle identifier>/LogEntry.sqlite (XDG_DATA_HOME defaults to
// ~/.local/share), opened once on first access and kept for the life of the manager.

#include <filesystem>
#include <memory>
#include <mutex>

#include "log_store.hpp"

namespace quillmar {

// The loaded (or failed) store; the stand-in for the persistent container.
class PersistentContainer {
  public:
    // Opens the store and prints "Core Data loaded successfully" or
    // "Core Data failed to load: " and the reason.
    PersistentContainer(const std::filesystem::path& storeFile, StoreOptions options);

    // The store counts as available when it loaded.
    bool hasLoadedStore() const { return store_ != nullptr; }
    // The loaded store; null when it failed to load.
    LogStore* store() const { return store_.get(); }

  private:
    std::unique_ptr<LogStore> store_;
};

class CoreDataManager {
  public:
    // The one manager of the process, at the product path. Never destroyed.
    static CoreDataManager& shared();

    // A manager of the store at `storeFile` (tests use temporary folders).
    explicit CoreDataManager(std::filesystem::path storeFile, StoreOptions options = {});

    CoreDataManager(const CoreDataManager&) = delete;
    CoreDataManager& operator=(const CoreDataManager&) = delete;

    // Opens the store on the first call (once, even when threads race); then returns it.
    PersistentContainer& persistentContainer();

    // Nothing is ever pending outside a write, so there is nothing to save; without a store it
    // prints "Core Data background context not ready for save".
    void saveBackgroundContext();

    const std::filesystem::path& storeFile() const { return storeFile_; }

    // $XDG_DATA_HOME/<bundle identifier>/LogEntry.sqlite, where a missing bundle identifier
    // is "com.quillmar.autofillassist" and a missing or relative XDG_DATA_HOME is
    // ~/.local/share.
    static std::filesystem::path defaultStoreFile();

  private:
    const std::filesystem::path storeFile_;
    const StoreOptions options_;
    std::once_flag loadOnce_;
    std::unique_ptr<PersistentContainer> container_;
};

}  // namespace quillmar
