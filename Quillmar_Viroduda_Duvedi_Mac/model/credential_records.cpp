/*
 * Keeps the credential lists of each source decoded for display. Model values and the pass phrase
 * arrive on the decoding queue, where each accepted value starts a numbered build that is decoded
 * in chunks through a cache of decoded passes. Each chunk is posted to the main queue, where take
 * appends it to the source's shown list and publishes it; only then is the next chunk requested.
 * Build numbers, epochs and offsets let both sides drop work that a newer value, pass phrase or
 * forget has overtaken. Personal info is read on the decoding queue and published the same way.
 */
#include "credential_records.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "main_view_model.hpp"

namespace quillmar {

std::shared_ptr<CredentialRecords> CredentialRecords::start(MainViewModel& model,
                                                            dispatch::Dispatcher& dispatcher,
                                                            LoggerProtocol& logger) {
    // Subscribing comes after construction because weak_from_this yields a lockable pointer only
    // once a shared_ptr owns the object.
    auto records = std::make_shared<CredentialRecords>(Token{}, dispatcher, logger);
    records->subscribe(model);
    return records;
}

CredentialRecords::CredentialRecords(Token, dispatch::Dispatcher& dispatcher,
                                     LoggerProtocol& logger)
    : dispatcher_(dispatcher),
      logger_(logger),
      queue_(dispatcher.makeQueue(std::string(kQueueLabel))) {}

void CredentialRecords::subscribe(MainViewModel& model) {
    std::weak_ptr<CredentialRecords> weak = weak_from_this();
    // Callbacks hold only a weak pointer, so subscriptions never keep the records alive, and
    // values that arrive after destruction are dropped.
    const auto on = [weak](auto step) {
        return [weak, step](const auto& value) {
            if (auto self = weak.lock()) {
                step(*self, value);
            }
        };
    };
    // The pass phrase first: each source's first value is decoded with the current one.
    subscriptions_.push_back(model.pass.subscribe(
        queue_, on([](CredentialRecords& self, const std::string& pass) { self.hearPass(pass); })));
    subscriptions_.push_back(model.passData.subscribe(
        queue_, on([](CredentialRecords& self, const std::vector<VanticReadPass>& passes) {
            self.hear(passData, passes, {}, true, false);
        })));
    subscriptions_.push_back(model.urlDetectedDetails.subscribe(
        queue_, on([](CredentialRecords& self, const std::optional<UrlDetectedDetails>& details) {
            // Absent details differ from details with no passes through present, so hear treats
            // the change as a new value.
            self.hear(urlContext, details ? details->passes : std::vector<VanticReadPass>{}, {},
                      details.has_value(), false);
        })));
    subscriptions_.push_back(model.chromeSessionPasses.subscribe(
        queue_, on([](CredentialRecords& self, const std::vector<ChromeSession>& sessions) {
            std::vector<VanticReadPass> passes;
            std::vector<std::string> instanceIds;
            passes.reserve(sessions.size());
            instanceIds.reserve(sessions.size());
            // The two lists are kept parallel: instanceIds[i] belongs to passes[i], which decode
            // relies on.
            for (const auto& session : sessions) {
                passes.push_back(session.pass);
                instanceIds.push_back(session.instanceId);
            }
            self.hear(browserSessions, std::move(passes), std::move(instanceIds), true, false);
        })));
    // Every answer counts, also one equal to the last: it ends the search that awaits it.
    subscriptions_.push_back(model.searchPassData.subscribe(
        queue_, on([](CredentialRecords& self, const std::vector<VanticReadPass>& passes) {
            self.hear(search, passes, {}, true, true);
        })));
    subscriptions_.push_back(model.personalInfo.subscribe(
        queue_, on([](CredentialRecords& self, const std::optional<UsableMainDataType>& item) {
            self.hearPersonalInfo(item);
        })));
}

// --- The decoding queue ---

void CredentialRecords::hear(Source source, std::vector<VanticReadPass> passes,
                             std::vector<std::string> instanceIds, bool present,
                             bool everyAssignment) {
    // A value equal to the last one, present included, starts no build unless everyAssignment is
    // set; assignment counts every accepted value.
    Heard& heard = heard_[source];
    const bool same = heard.started && heard.present == present && heard.passes == passes &&
                      heard.instanceIds == instanceIds;
    if (same && !everyAssignment) {
        return;
    }
    heard.started = true;
    heard.passes = std::move(passes);
    heard.instanceIds = std::move(instanceIds);
    heard.present = present;
    ++heard.assignment;
    startBuild(source);
}

void CredentialRecords::hearPass(const std::string& pass) {
    // After a forget the same pass phrase counts as new: the builds it ended are made again.
    if (std::exchange(passHeard_, true) && pass == passphrase_ &&
        passphraseEpoch_ == cache_.epoch()) {
        // The first phrase always gets through, since exchange returns false then; after that,
        // only an equal phrase under an unchanged epoch is ignored.
        return;
    }
    wipeText(passphrase_);
    passphrase_ = pass;
    // Texts decoded with the former pass phrase are of no further use.
    cache_.forget();
    // passphraseFor hands this phrase only to work carrying the epoch recorded here.
    passphraseEpoch_ = cache_.epoch();
    // Only sources that have had a value are rebuilt; the others stay unbuilt.
    for (std::size_t source = 0; source < sourceCount; ++source) {
        if (heard_[source].started) {
            startBuild(static_cast<Source>(source));
        }
    }
    if (personalItem_) {
        publishPersonalInfo();
    }
}

void CredentialRecords::hearPersonalInfo(const std::optional<UsableMainDataType>& item) {
    personalItem_ = item;
    publishPersonalInfo();
}

void CredentialRecords::publishPersonalInfo() {
    // The reading is done here on the decoding queue; only its result crosses to the main queue.
    auto reading = readPersonalInfo(personalItem_, passphraseFor(cache_.epoch()));
    std::weak_ptr<CredentialRecords> weak = weak_from_this();
    dispatcher_.mainQueue()->async([weak, reading = std::move(reading)]() mutable {
        if (auto self = weak.lock()) {
            self->personalInfo = std::move(reading);
        }
    });
}

void CredentialRecords::startBuild(Source source) {
    // A fresh build number makes decodeChunk and take ignore every chunk of the build it replaces;
    // keys are collected again as this build decodes.
    heard_[source].build = ++nextBuild_;
    heard_[source].decoded = false;
    heard_[source].keys.clear();
    // The first chunk is decoded at once; each later chunk is requested by take.
    decodeChunk(source, heard_[source].build, 0, cache_.epoch());
}

const std::string& CredentialRecords::passphraseFor(std::uint64_t epoch) const {
    static const std::string none;
    // The empty string is static so the returned reference stays valid; work from another epoch
    // decrypts nothing and stores nothing.
    return epoch == passphraseEpoch_ ? passphrase_ : none;
}

CredentialDisplay CredentialRecords::decode(Heard& heard, std::size_t index, std::uint64_t epoch) {
    const VanticReadPass& pass = heard.passes[index];
    std::string key = DecodedPassCache::keyOf(pass);
    // Without a pass phrase nothing is decrypted, and nothing is kept: signed out, the cache
    // stays empty.
    const std::string& passphrase = passphraseFor(epoch);
    const bool keep = !passphrase.empty();
    auto decoded = keep ? cache_.find(epoch, key) : std::nullopt;
    if (!decoded) {
        decoded = decodePass(pass, passphrase, &logger_);
        if (keep) {
            cache_.store(epoch, key, *decoded);
        }
    }
    // Recorded on a cache hit too, so dropUnused sees every key the build uses.
    heard.keys.push_back(std::move(key));
    std::optional<std::string> instanceId;
    // Only browser-session values carry instance ids; rows from other sources keep the bare uid.
    if (index < heard.instanceIds.size()) {
        instanceId = heard.instanceIds[index];
    }
    return credentialDisplayOf(pass, std::move(*decoded), std::move(instanceId));
}

void CredentialRecords::decodeChunk(Source source, std::uint64_t build, std::size_t offset,
                                    std::uint64_t epoch) {
    Heard& heard = heard_[source];
    if (heard.build != build || heard.decoded) {
        return;  // a newer value or pass phrase took over
    }
    if (epoch != cache_.epoch()) {
        return;  // the texts were forgotten: this build is over
    }
    const std::size_t total = heard.passes.size();
    // The first chunk takes kFirstChunk records and later ones kChunk. An empty list gives end ==
    // total == 0, so one empty chunk is still published and the build is marked decoded.
    const std::size_t end = std::min(total, offset + (offset == 0 ? kFirstChunk : kChunk));
    Chunk chunk{.source = source,
                .build = build,
                .epoch = epoch,
                .assignment = heard.assignment,
                .total = total,
                .present = heard.present,
                .passphraseEmpty = passphraseFor(epoch).empty(),
                .offset = offset,
                .records = {}};
    chunk.records.reserve(end - offset);
    for (std::size_t i = offset; i < end; ++i) {
        chunk.records.push_back(decode(heard, i, epoch));
    }
    // Marked decoded before dropUnused, so this source's keys count as final.
    if (end == total) {
        heard.decoded = true;
        dropUnused();
    }
    std::weak_ptr<CredentialRecords> weak = weak_from_this();
    // decodeChunk never schedules the next chunk itself; take does that once this chunk is taken.
    dispatcher_.mainQueue()->async([weak, chunk = std::move(chunk)]() mutable {
        if (auto self = weak.lock()) {
            self->take(std::move(chunk));
        }
    });
}

void CredentialRecords::dropUnused() {
    std::unordered_set<std::string> used;
    // Pruning waits until every started source is fully decoded; the cache then keeps only keys
    // that some current build used.
    for (const Heard& heard : heard_) {
        if (heard.started && !heard.decoded) {
            return;  // its passes may still find their texts
        }
        used.insert(heard.keys.begin(), heard.keys.end());
    }
    cache_.retainOnly(used);
}

// --- The main queue ---

// Freeing a hundred thousand records is not work for the main queue: whoever lets go of the
// list last, its release happens on the decoding queue, or at once when that is gone.
std::shared_ptr<std::vector<CredentialDisplay>> CredentialRecords::releasedOffMain() {
    std::weak_ptr<CredentialRecords> weak = weak_from_this();
    // The deleter runs wherever the last owner lets go. It rewraps the vector and hands it to the
    // decoding queue, or frees it at once when the records object is gone.
    return {new std::vector<CredentialDisplay>(), [weak](std::vector<CredentialDisplay>* records) {
                std::shared_ptr<std::vector<CredentialDisplay>> owned(records);
                if (auto self = weak.lock()) {
                    self->queue_->async([owned = std::move(owned)]() mutable { owned.reset(); });
                }
            }};
}

published::Published<CredentialDisplayList>& CredentialRecords::published(Source source) {
    // passData and the sourceCount sentinel both map to passDataRecords.
    switch (source) {
        case urlContext:
            return urlContextRecords;
        case browserSessions:
            return browserSessionRecords;
        case search:
            return searchRecords;
        case passData:
        case sourceCount:
            break;
    }
    return passDataRecords;
}

void CredentialRecords::take(Chunk chunk) {
    Shown& shown = shown_[chunk.source];
    // Build numbers only grow, so a smaller one is stale.
    if (chunk.build < shown.build) {
        return;  // a later build is already shown
    }
    const std::uint64_t epoch = cache_.epoch();
    if (chunk.epoch != epoch) {
        return;  // decoded before the texts were forgotten
    }
    // A new build must start with its first chunk. It replaces the shown vector, and the old one
    // is freed off the main queue.
    if (chunk.build != shown.build) {
        if (chunk.offset != 0) {
            return;
        }
        shown.build = chunk.build;
        shown.records = releasedOffMain();
        shown.records->reserve(chunk.total);
    }
    // A chunk must continue where the shown list ends: with 40 records shown, only a chunk at
    // offset 40 is appended, so a repeated or skipped chunk is dropped.
    if (chunk.offset != shown.records->size()) {
        return;
    }
    std::move(chunk.records.begin(), chunk.records.end(), std::back_inserter(*shown.records));
    CredentialDisplayList list;
    list.build = chunk.build;
    list.assignment = chunk.assignment;
    list.total = chunk.total;
    list.present = chunk.present;
    list.passphraseEmpty = chunk.passphraseEmpty;
    // The published list points at the same vector that later chunks extend; complete() is read
    // before the list is moved.
    list.records = shown.records;
    const bool complete = list.complete();
    published(chunk.source) = std::move(list);
    if (!complete) {
        // The next chunk once this one is taken: the main queue never has more than one waiting.
        std::weak_ptr<CredentialRecords> weak = weak_from_this();
        // With the epoch seen here: a forget before the decoding queue gets to it ends the build.
        queue_->async([weak, source = chunk.source, build = chunk.build,
                       offset = shown.records->size(), epoch] {
            // The captured offset is the shown size, exactly what the offset guard in take will
            // expect when this chunk returns.
            if (auto self = weak.lock()) {
                self->decodeChunk(source, build, offset, epoch);
            }
        });
    }
}

}  // namespace quillmar
