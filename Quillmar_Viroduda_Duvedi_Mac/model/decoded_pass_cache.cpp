/*
 * Keeps decoded passes in one map behind a mutex, so each method may be called from any thread.
 * Reads and stores carry the epoch the caller took earlier, and forget() moves the epoch on, so a
 * decode begun before a forget finds nothing and stores nothing. Texts leave the map through
 * wipe(): in forget(), retainOnly() and an overwrite in store(). The destructor forgets too.
 */
#include "decoded_pass_cache.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>

namespace quillmar {

namespace {

// Overwrites each field's title and data and the decrypted JSON in place, leaving the DecodedPass
// empty but usable.
void wipe(DecodedPass& decoded) {
    for (auto& field : decoded.fields) {
        wipeText(field.title);
        wipeText(field.data);
    }
    wipeText(decoded.decryptedJson);
}

}  // namespace

// The uid, then the digest of the data: a short key that tells versions apart.
std::string DecodedPassCache::keyOf(const VanticReadPass& pass) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    std::string key = pass.uid;
    // The NUL between uid and digest keeps the two parts apart, so a uid cannot run on into digest
    // bytes and form another pass's key.
    key.push_back('\0');
    if (EVP_Digest(pass.data.data(), pass.data.size(), digest.data(), &length, EVP_sha256(),
                   nullptr) == 1) {
        key.append(reinterpret_cast<const char*>(digest.data()), length);
    } else {
        key.append(pass.data);  // no digest: the data itself still tells versions apart
    }
    return key;
}

void wipeText(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

DecodedPassCache::~DecodedPassCache() {
    forget();
}

std::uint64_t DecodedPassCache::epoch() const {
    std::lock_guard lock(mutex_);
    return epoch_;
}

std::optional<DecodedPass> DecodedPassCache::find(std::uint64_t epoch,
                                                  const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A mismatch means forget() ran after the caller took its epoch, so nothing is returned even
    // when the new epoch holds that key.
    if (epoch != epoch_) {
        return std::nullopt;
    }
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void DecodedPassCache::store(std::uint64_t epoch, std::string key, const DecodedPass& decoded) {
    std::lock_guard lock(mutex_);
    if (epoch != epoch_) {
        return;
    }
    auto [entry, added] = entries_.try_emplace(std::move(key), decoded);
    // On a repeated key the old texts are wiped before the new copy replaces them.
    if (!added) {
        wipe(entry->second);
        entry->second = decoded;
    }
}

void DecodedPassCache::retainOnly(const std::unordered_set<std::string>& keys) {
    std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (keys.contains(entry->first)) {
            ++entry;
            continue;
        }
        wipe(entry->second);
        entry = entries_.erase(entry);
    }
}

void DecodedPassCache::forget() {
    std::lock_guard lock(mutex_);
    for (auto& [key, decoded] : entries_) {
        wipe(decoded);
    }
    entries_.clear();
    // Any epoch taken before this call no longer matches, so find() and store() turn it away.
    ++epoch_;
}

std::size_t DecodedPassCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace quillmar
