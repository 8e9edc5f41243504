#pragma once
// The model's decoding of what the credential list and the user details panel show. It hears the
// listed passes (first passes, the detected page's, the browser sessions', search results), the
// personal information and the pass phrase on a queue of its own, decodes there, and publishes
// ready records on the main queue; views only draw them.
//
// Large lists come in steps: the first rows (what a panel shows) are published before the rest,
// which follow in chunks in the list's order. The next chunk is decoded only once the main queue
// has taken the previous one, so the main queue never holds more than one chunk's work. Each
// pass is decoded once per pass phrase (see DecodedPassCache); a new pass phrase, sign-out and
// reset forget every decoded text.
//
// Forgetting (on the main queue) starts a new cache epoch, and the epoch is what ends a build:
// every chunk carries the epoch it was decoded under, the main queue drops a chunk of an older
// one, and it hands the epoch it saw to the decoding of the next chunk. The pass phrase heard
// before a forget is not used again until the pass phrase is assigned anew.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "credential_display.hpp"
#include "decoded_pass_cache.hpp"
#include "dispatch/dispatcher.hpp"
#include "logger_protocol.hpp"
#include "personal_info_rows.hpp"
#include "published/cancellable.hpp"
#include "published/published.hpp"
#include "session_records.hpp"
#include "utility_payloads.hpp"

namespace quillmar {

class MainViewModel;

// One listed source as decoded so far: its records in the source's order.
struct CredentialDisplayList {
    // Each decode of the source has its own build (0: none published yet); each new value of the
    // source its own assignment (a new pass phrase decodes the same value again).
    std::uint64_t build = 0;
    std::uint64_t assignment = 0;
    std::size_t total = 0;  // passes in the source
    bool present = false;   // the source holds a value (the detected page may hold none)
    bool passphraseEmpty = true;
    // Grows on the main queue while the build is being decoded; read it there.
    std::shared_ptr<const std::vector<CredentialDisplay>> records =
        std::make_shared<const std::vector<CredentialDisplay>>();

    bool complete() const { return records->size() >= total; }
};

class CredentialRecords : public std::enable_shared_from_this<CredentialRecords> {
    struct Token {};

  public:
    // Rows decoded before anything is published: more than a panel shows.
    static constexpr std::size_t kFirstChunk = 32;
    static constexpr std::size_t kChunk = 256;
    static constexpr std::string_view kQueueLabel = "mainViewModel.credentialRecords";

    // Hears `model` from now on; call on the main queue. The model must outlive the hearing
    // (it owns the result).
    static std::shared_ptr<CredentialRecords> start(MainViewModel& model,
                                                    dispatch::Dispatcher& dispatcher,
                                                    LoggerProtocol& logger);
    CredentialRecords(Token, dispatch::Dispatcher& dispatcher, LoggerProtocol& logger);
    CredentialRecords(const CredentialRecords&) = delete;
    CredentialRecords& operator=(const CredentialRecords&) = delete;

    // Written on the main queue only.
    published::Published<CredentialDisplayList> passDataRecords{{}};
    published::Published<CredentialDisplayList> urlContextRecords{{}};
    published::Published<CredentialDisplayList> browserSessionRecords{{}};
    published::Published<CredentialDisplayList> searchRecords{{}};
    published::Published<PersonalInfoReading> personalInfo{{}};

    // Wipes every decoded text held for later and ends every build under way: nothing of it is
    // decoded, kept or published afterwards. Call on the main queue.
    void forget() { cache_.forget(); }
    std::size_t cachedPassCount() const { return cache_.size(); }

  private:
    enum Source : std::size_t { passData, urlContext, browserSessions, search, sourceCount };

    // A source as last heard, on the decoding queue.
    struct Heard {
        std::vector<VanticReadPass> passes;
        std::vector<std::string> instanceIds;  // browser sessions only
        std::vector<std::string> keys;         // cache keys of the passes decoded so far
        bool present = false;
        bool started = false;
        bool decoded = false;  // every pass of the build is decoded
        std::uint64_t assignment = 0;
        std::uint64_t build = 0;
    };
    struct Chunk {
        Source source;
        std::uint64_t build;
        std::uint64_t epoch;  // of the cache, when the chunk was decoded
        std::uint64_t assignment;
        std::size_t total;
        bool present;
        bool passphraseEmpty;
        std::size_t offset;
        std::vector<CredentialDisplay> records;
    };
    // What is published of a source, on the main queue.
    struct Shown {
        std::uint64_t build = 0;
        std::shared_ptr<std::vector<CredentialDisplay>> records;
    };

    void subscribe(MainViewModel& model);
    // On the decoding queue.
    void hear(Source source, std::vector<VanticReadPass> passes,
              std::vector<std::string> instanceIds, bool present, bool everyAssignment);
    void hearPass(const std::string& pass);
    void hearPersonalInfo(const std::optional<UsableMainDataType>& item);
    void startBuild(Source source);
    void decodeChunk(Source source, std::uint64_t build, std::size_t offset, std::uint64_t epoch);
    CredentialDisplay decode(Heard& heard, std::size_t index, std::uint64_t epoch);
    // The pass phrase that decodes under `epoch`: none once the texts were forgotten since it
    // was heard.
    const std::string& passphraseFor(std::uint64_t epoch) const;
    // Once every build is decoded: drops the texts none of them uses.
    void dropUnused();
    void publishPersonalInfo();
    // On the main queue.
    void take(Chunk chunk);
    std::shared_ptr<std::vector<CredentialDisplay>> releasedOffMain();
    published::Published<CredentialDisplayList>& published(Source source);

    dispatch::Dispatcher& dispatcher_;
    LoggerProtocol& logger_;
    std::shared_ptr<dispatch::DispatchQueue> queue_;
    DecodedPassCache cache_;
    std::vector<published::AnyCancellable> subscriptions_;

    // The decoding queue's.
    std::array<Heard, sourceCount> heard_;
    std::string passphrase_;
    std::uint64_t passphraseEpoch_ = 0;  // the cache epoch under which passphrase_ was heard
    bool passHeard_ = false;
    std::optional<UsableMainDataType> personalItem_;
    std::uint64_t nextBuild_ = 0;

    // The main queue's.
    std::array<Shown, sourceCount> shown_;
};

}  // namespace quillmar
