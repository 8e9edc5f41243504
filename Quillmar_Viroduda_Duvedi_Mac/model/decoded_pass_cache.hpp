#pragma once
// Passes already decoded with the current pass phrase, so that each is decrypted once: keyed by
// the pass's uid and a digest of its stored data (a new version of an item always comes with new
// cipher text). Forgetting drops every entry and wipes its texts; a decode that began before
// (an older epoch) is not stored afterwards. Safe to use from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "credential_display.hpp"
#include "utility_payloads.hpp"

namespace quillmar {

class DecodedPassCache {
  public:
    DecodedPassCache() = default;
    ~DecodedPassCache();
    DecodedPassCache(const DecodedPassCache&) = delete;
    DecodedPassCache& operator=(const DecodedPassCache&) = delete;

    // What decodes read and store under; changes with every forget().
    std::uint64_t epoch() const;
    // The key of a pass: its uid and the SHA-256 digest of its data.
    static std::string keyOf(const VanticReadPass& pass);
    std::optional<DecodedPass> find(std::uint64_t epoch, const std::string& key) const;
    // Ignored when `epoch` is no longer current.
    void store(std::uint64_t epoch, std::string key, const DecodedPass& decoded);
    // Wipes and drops every entry whose key is not in `keys`.
    void retainOnly(const std::unordered_set<std::string>& keys);
    // Wipes and drops every entry and starts a new epoch.
    void forget();
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::uint64_t epoch_ = 1;
    std::unordered_map<std::string, DecodedPass> entries_;
};

// Overwrites the text's bytes before it is released.
void wipeText(std::string& text);

}  // namespace quillmar
