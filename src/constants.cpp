/*
 * Holds the core's process-wide state behind accessor functions: a mutex-guarded session key, a
 * version under a reader–writer lock, two atomic callback cells and a connection flag. The key and
 * version slots are heap objects built on first call and never deleted. The atomic cells are
 * constinit statics, so they hold their initial values before any code runs.
 */
#include "constants.hpp"

#include <mutex>
#include <shared_mutex>

namespace vantic {
namespace {

struct NetworkKeySlot {
    std::mutex mutex;
    std::string key{kUnknownNetworkKey};
};

struct VersionSlot {
    std::shared_mutex mutex;
    std::optional<std::string> version;
};

// Immortal: never destroyed, see the header.
NetworkKeySlot& network_key_slot() {
    // Function-local static initialisation is thread-safe, so concurrent first callers get the
    // same slot.
    static auto* slot = new NetworkKeySlot;
    return *slot;
}

VersionSlot& version_slot() {
    static auto* slot = new VersionSlot;
    return *slot;
}

}  // namespace

std::string network_key_copy() {
    auto& slot = network_key_slot();
    std::lock_guard lock(slot.mutex);
    // Returns a copy taken under the lock, so a caller never sees a key that a concurrent store is
    // still moving in.
    return slot.key;
}

void network_key_store(std::string key) {
    auto& slot = network_key_slot();
    std::lock_guard lock(slot.mutex);
    slot.key = std::move(key);
}

std::optional<std::string> utility_app_version() {
    auto& slot = version_slot();
    std::shared_lock lock(slot.mutex);
    return slot.version;
}

void store_utility_app_version(std::string version) {
    auto& slot = version_slot();
    std::unique_lock lock(slot.mutex);
    slot.version = std::move(version);
}

std::atomic<TextCallback>& utility_event_callback_slot() {
    static constinit std::atomic<TextCallback> cell{nullptr};
    return cell;
}

std::atomic<TextCallback>& write_text_callback_slot() {
    static constinit std::atomic<TextCallback> cell{nullptr};
    return cell;
}

bool set_callback_once(std::atomic<TextCallback>& cell, TextCallback callback) {
    TextCallback expected = nullptr;
    // Only a swap from null succeeds, so later calls fail and leave the first callback in place.
    // Storing a null callback also reports true but leaves the cell empty for a later call.
    return cell.compare_exchange_strong(expected, callback, std::memory_order_acq_rel,
                                        std::memory_order_acquire);
}

std::atomic<bool>& ws_connected() {
    static constinit std::atomic<bool> connected{false};
    return connected;
}

}  // namespace vantic
