/*
 * Chooses which decoded list from CredentialRecords is shown and keeps a shared pointer to its
 * records, reacting to the model's published values through subscriptions that ignore their first
 * delivery. Each change funnels into rebuildIfListChanged, which compares a Snapshot of source and
 * build number with the one taken and either rebuilds, waits, or only reports progress. Search
 * results lie over the list: while they are shown, list changes only set recordsStale_, and
 * endSearch rebuilds. Every outcome reaches the listener as one Change. Timer and subscription
 * callbacks reach the object only through weak pointers to self_, so once it is destroyed they do
 * nothing.
 */
#include "credential_list_state.hpp"

#include <utility>

#include "biometric_session.hpp"
#include "field_label.hpp"
#include "unicode_text.hpp"

namespace quillmar::views {

namespace {

// The number of passes of a detected page; nothing without one (a value of its own).
std::optional<std::size_t> contextPassCount(const std::optional<UrlDetectedDetails>& details) {
    if (!details) {
        return std::nullopt;
    }
    return details->passes.size();
}

// A new build may take the place of the rows shown once it has as many, or all it will have.
bool coversShown(const CredentialDisplayList& next, const std::vector<CredentialDisplay>& shown) {
    // With 20 rows shown, an incomplete build of 12 records does not cover them and waits; at 20
    // records, or once complete, it does.
    return next.complete() || next.records->size() >= shown.size();
}

}  // namespace

// records_ reads decoded_, which is declared, and so initialised, before it; self_ holds this for
// the weak pointers given to callbacks.
CredentialListState::CredentialListState(std::shared_ptr<MainViewModel> model,
                                         dispatch::Dispatcher& dispatcher, LoggerProtocol& logger)
    : model_(std::move(model)),
      dispatcher_(dispatcher),
      logger_(logger),
      sessionCheck_(views::isBiometricSessionValid),
      labelRule_(prettifyLabel),
      decoded_(model_->credentialRecords()),
      records_(decoded_.passDataRecords->records),
      self_(std::make_shared<CredentialListState*>(this)) {
    // The counts are taken before subscribing, so the first later change is compared with the
    // values the list started from.
    lastContextPassCount_ = contextPassCount(model_->urlDetectedDetails.get());
    lastSessionCount_ = model_->chromeSessionPasses->size();
    // The constructor takes the current values itself, which is why each subscription skips its
    // first delivery.
    rebuild(hasActiveContext());
    subscribe();
}

// The timer and subscription handles are dropped in the body, before any other member is
// destroyed.
CredentialListState::~CredentialListState() {
    timer_.reset();
    subscriptions_.clear();
}

void CredentialListState::subscribe() {
    const auto& queue = dispatcher_.mainQueue();
    std::weak_ptr<CredentialListState*> weak = self_;
    // Each subscription hears the current value first; only later assignments are changes.
    const auto later = [weak](auto step) {
        return [weak, step, first = true](const auto& value) mutable {
            // std::exchange returns the old flag and clears it, so only the first delivery returns
            // here.
            if (std::exchange(first, false)) {
                return;
            }
            // Once self_ is destroyed the lock fails and the delivery is dropped.
            if (auto self = weak.lock()) {
                step(**self, value);
            }
        };
    };
    const auto listed = [](CredentialListState& self, const auto&) { self.rebuildIfListChanged(); };
    subscriptions_.push_back(decoded_.passDataRecords.subscribe(queue, later(listed)));
    subscriptions_.push_back(decoded_.urlContextRecords.subscribe(queue, later(listed)));
    subscriptions_.push_back(decoded_.browserSessionRecords.subscribe(queue, later(listed)));
    subscriptions_.push_back(model_->urlDetectedReceivedAt.subscribe(queue, later(listed)));
    subscriptions_.push_back(model_->urlDetectedDetails.subscribe(
        queue, later([](CredentialListState& self, const std::optional<UrlDetectedDetails>& d) {
            const auto count = contextPassCount(d);
            // Comparing counts means a new details value with the same number of passes leaves the
            // search and the expanded row alone; going from none to one pass applies the context
            // and expands that pass.
            if (count != self.lastContextPassCount_) {
                self.lastContextPassCount_ = count;
                self.applyUrlContext();
            }
            self.rebuildIfListChanged();
        })));
    subscriptions_.push_back(model_->chromeSessionPasses.subscribe(
        queue, later([](CredentialListState& self, const std::vector<ChromeSession>& sessions) {
            // As with the detected page, only a change in the number of sessions reapplies the
            // context.
            if (sessions.size() != self.lastSessionCount_) {
                self.lastSessionCount_ = sessions.size();
                self.applyUrlContext();
            }
            self.rebuildIfListChanged();
        })));
    subscriptions_.push_back(decoded_.searchRecords.subscribe(
        queue, later([](CredentialListState& self, const CredentialDisplayList& list) {
            self.handleSearchRecords(list);
        })));
    // Authentication and its time limit change only which rows are locked, not the records.
    const auto state = [](CredentialListState& self, const auto&) { self.notify(Change::state); };
    subscriptions_.push_back(model_->authDone.subscribe(queue, later(state)));
    subscriptions_.push_back(model_->maxAuthTime.subscribe(queue, later(state)));
}

// --- Which list is shown ---

bool CredentialListState::hasActiveContext() const {
    return model_->hasActiveUrlDetectedContext(model_->now());
}

const CredentialDisplayList& CredentialListState::listOf(ListSource source) const {
    // passData is both its own case and the fallback after the switch.
    switch (source) {
        case ListSource::browserSessions:
            return decoded_.browserSessionRecords.get();
        case ListSource::urlContext:
            return decoded_.urlContextRecords.get();
        case ListSource::passData:
            break;
    }
    return decoded_.passDataRecords.get();
}

// Browser sessions as the model holds them (they also make the context active); the detected
// page once its records are there, so that its build is not taken before it is decoded.
ListSource CredentialListState::currentSource(bool usingUrlContext) const {
    // Browser sessions win even when the context is not active.
    if (!model_->chromeSessionPasses->empty()) {
        return ListSource::browserSessions;
    }
    if (usingUrlContext && decoded_.urlContextRecords->present) {
        return ListSource::urlContext;
    }
    return ListSource::passData;
}

CredentialListState::Snapshot CredentialListState::currentSnapshot(bool usingUrlContext) const {
    const ListSource source = currentSource(usingUrlContext);
    return {source, listOf(source).build};
}

void CredentialListState::rebuild(bool usingUrlContext) {
    // A rebuild takes whatever the source holds now, so a stale mark is settled by it.
    recordsStale_ = false;
    snapshot_ = currentSnapshot(usingUrlContext);
    source_ = snapshot_.source;
    ++buildCount_;
    const CredentialDisplayList& list = listOf(source_);
    records_ = list.records;
    recordsShownCount_ = records_->size();
    // Cleared first so a previous build's pending result is never logged for this one.
    resultPending_ = false;
    // Browser sessions are never logged; build 0 means nothing has been decoded for this source.
    if (source_ == ListSource::browserSessions || list.build == 0) {
        return;  // nothing decoded yet: logged when the first records come
    }
    const auto& authDone = model_->authDone.get();
    logger_.info("ListCredentialsModalView: buildCredentialDisplays called",
                 {{"sourceCount", static_cast<std::int64_t>(list.total)},
                  {"passphraseEmpty", list.passphraseEmpty},
                  {"isAuthenticated", model_->isAuthenticated.get()},
                  {"usingUrlContext", usingUrlContext},
                  {"authDone_mkey", authDone ? authDone->mkey : false},
                  {"authDone_ble", authDone ? authDone->ble : false}});
    resultPending_ = true;
    logResultIfComplete();
}

void CredentialListState::logResultIfComplete() {
    // Logs once per build, only when the source's list is complete and its records pointer is
    // still the one taken; a newer build replaces the pointer and keeps this from logging.
    if (!resultPending_ || !listOf(source_).complete() || listOf(source_).records != records_) {
        return;
    }
    resultPending_ = false;
    std::int64_t withFields = 0;
    // A record counts as with fields when its field list is not empty.
    for (const auto& record : *records_) {
        withFields += record.fields.empty() ? 0 : 1;
    }
    logger_.info("ListCredentialsModalView: buildCredentialDisplays result",
                 {{"total", static_cast<std::int64_t>(records_->size())},
                  {"withFields", withFields},
                  {"withoutFields", static_cast<std::int64_t>(records_->size()) - withFields}});
}

bool CredentialListState::awaitsCover(const Snapshot& next) const {
    // Only a new build of the same source waits; a change of source is taken at once.
    return next != snapshot_ && next.source == source_ &&
           !coversShown(listOf(next.source), *records_);
}

void CredentialListState::rebuildIfListChanged() {
    const bool usingUrlContext = hasActiveContext();
    const Snapshot next = currentSnapshot(usingUrlContext);
    // The vector behind records_ can grow within one build, so its size against recordsShownCount_
    // tells whether rows were appended.
    if (next == snapshot_) {
        // The same build: more of its records may have come.
        logResultIfComplete();
        if (!searchResults_ && records_->size() != recordsShownCount_) {
            recordsShownCount_ = records_->size();
            notify(Change::appended);
            return;
        }
        notify(Change::state);
        return;
    }
    // The search results stay on show; the new list is taken in endSearch.
    if (searchResults_) {
        // Hidden behind the results: taken when the search ends.
        recordsStale_ = true;
        notify(Change::state);
        return;
    }
    if (awaitsCover(next)) {
        notify(Change::state);
        return;
    }
    // A new build of the same source keeps the user's place (replaced); another source gets new
    // rows.
    const bool sameList = next.source == source_;
    rebuild(usingUrlContext);
    notify(sameList ? Change::replaced : Change::records);
}

const std::vector<CredentialDisplay>& CredentialListState::shownRecords() const {
    return searchResults_ ? *searchResults_ : *records_;
}

std::shared_ptr<const std::vector<CredentialDisplay>> CredentialListState::shownList() const {
    return searchResults_ ? searchResults_ : records_;
}

// --- Time and refresh ---

void CredentialListState::appear() {
    // When the context is applied, it has already ended any search, so the model's held results
    // are not taken over.
    const bool cleared = applyUrlContext();
    // The context's clearing of the model's results lands later: do not show them again.
    if (!cleared && !model_->searchPassData->empty()) {
        const CredentialDisplayList& held = decoded_.searchRecords.get();
        searchResults_ = held.records;
        searchAssignment_ = held.assignment;
        searchBuild_ = held.build;
        searchShownCount_ = held.records->size();
        // Set so that emptyText names the query of the results taken over.
        submittedQuery_ = searchQuery_;
    }
    rebuildIfListChanged();
    notify(Change::records);
    // The timer is created once per showing; disappear drops it so the next appear makes a new
    // one.
    if (!timer_) {
        std::weak_ptr<CredentialListState*> weak = self_;
        timer_ = std::make_unique<dispatch::RepeatingTimer>(
            dispatcher_, dispatcher_.mainQueue(), dispatch::durationFromSeconds(kTickSeconds),
            [weak] {
                if (auto self = weak.lock()) {
                    (*self)->tick();
                }
            });
    }
}

void CredentialListState::disappear() {
    timer_.reset();
}

void CredentialListState::tick() {
    // Only the passage of time can change here: a lapsed context changes the source.
    const bool usingUrlContext = hasActiveContext();
    // A context that has lapsed while search results are shown is only marked stale, then taken
    // when the search ends.
    if (currentSource(usingUrlContext) != source_) {
        if (searchResults_) {
            recordsStale_ = true;
        } else {
            rebuild(usingUrlContext);
            notify(Change::records);
            return;
        }
    }
    notify(Change::state);
}

void CredentialListState::refresh() {
    // Search results are not rebuilt, but their rows are made anew like any refreshed row; so
    // are the rows of a list whose next build has not yet covered them.
    const bool usingUrlContext = hasActiveContext();
    const ListSource before = source_;
    // Even without a rebuild the listener is told to remake its rows.
    if (searchResults_) {
        recordsStale_ = true;
    } else if (!awaitsCover(currentSnapshot(usingUrlContext))) {
        rebuild(usingUrlContext);
    }
    notify(source_ == before ? Change::replaced : Change::records);
}

// --- Search ---

bool CredentialListState::queryLongEnough() const {
    // Counts Unicode scalars after trimming, so "  ab " has 2 and is too short for the minimum of
    // 3.
    return unicodeScalarCount(trimmingWhitespace(searchQuery_)) >= kMinimumQueryLength;
}

void CredentialListState::setSearchQuery(std::string query) {
    // An unchanged query sends no notification.
    if (query == searchQuery_) {
        return;
    }
    searchQuery_ = std::move(query);
    // Only an empty query ends the search; one of blanks alone does not, and it stays too short to
    // submit.
    if (searchQuery_.empty()) {
        endSearch();
        notify(Change::records);
        return;
    }
    notify(Change::state);
}

void CredentialListState::submitSearch() {
    if (!queryLongEnough()) {
        return;
    }
    isSearching_ = true;
    submittedQuery_ = searchQuery_;
    // The model is sent the trimmed query; submittedQuery_ keeps it as typed.
    model_->requestSearchCredentials(std::string(trimmingWhitespace(searchQuery_)));
    notify(Change::state);
}

void CredentialListState::handleSearchRecords(const CredentialDisplayList& list) {
    // With nothing awaited or shown, the assignment is remembered so that only a later, different
    // one counts as an answer.
    if (!isSearching_ && !searchResults_) {
        searchAssignment_ = list.assignment;  // no search awaits it
        return;
    }
    // A different assignment is the answer to the search; the same one is more of, or a rebuild
    // of, the results shown.
    const bool answer = list.assignment != searchAssignment_;
    if (!answer && !searchResults_) {
        return;  // the answer awaited has not come yet
    }
    if (answer || list.build != searchBuild_) {
        // An answer, or the shown one decoded anew (a new pass phrase), which waits until it
        // covers the rows shown.
        if (!answer && !coversShown(list, *searchResults_)) {
            return;
        }
        searchAssignment_ = list.assignment;
        searchBuild_ = list.build;
        searchResults_ = list.records;
        searchShownCount_ = list.records->size();
        if (answer) {
            isSearching_ = false;
        }
        notify(answer ? Change::records : Change::replaced);
        return;
    }
    // Same assignment and build: only records appended to the shown vector.
    if (searchResults_->size() != searchShownCount_) {
        searchShownCount_ = searchResults_->size();
        notify(Change::appended);
    }
}

void CredentialListState::endSearch() {
    searchResults_.reset();
    searchShownCount_ = 0;
    isSearching_ = false;
    model_->clearSearchResults();
    // A rebuild happens only if the list changed while hidden, so the list's own records otherwise
    // stay as they were.
    if (recordsStale_) {
        rebuild(hasActiveContext());
    }
}

void CredentialListState::clearSearch() {
    searchQuery_.clear();
    endSearch();
    notify(Change::records);
}

void CredentialListState::resetList() {
    expanded_.reset();
    searchQuery_.clear();
    endSearch();
    if (hasActiveContext()) {
        model_->clearUrlDetectedContext();
    }
    notify(Change::records);
}

std::string CredentialListState::emptyText() const {
    if (!searchResults_) {
        return "No credentials found";
    }
    return "No results for \"" + submittedQuery_ + "\"";
}

// --- Detected page and rows ---

bool CredentialListState::applyUrlContext() {
    if (!hasActiveContext()) {
        return false;
    }
    // Showing the detected page ends any search first.
    searchQuery_.clear();
    endSearch();
    const auto& sessions = model_->chromeSessionPasses.get();
    const auto& details = model_->urlDetectedDetails.get();
    if (!sessions.empty()) {
        if (sessions.size() == 1) {
            // A session row's id joins instance and pass uid, so instance "i1" with uid "u9" gives
            // "i1_u9". Only a single session or pass is expanded; otherwise the previous expansion
            // stays.
            expanded_ = sessions.front().instanceId + "_" + sessions.front().pass.uid;
        }
    } else if (details && details->passes.size() == 1) {
        expanded_ = details->passes.front().uid;
    }
    notify(Change::records);
    return true;
}

void CredentialListState::toggleExpanded(const std::string& id) {
    logger_.info("ListCredentialsModalView: Toggling expanded state for credential with ID: " + id);
    // Toggling the expanded id collapses it, so at most one row is expanded.
    if (expanded_ == id) {
        expanded_.reset();
    } else {
        expanded_ = id;
    }
    notify(Change::expansion);
}

void CredentialListState::autofill(const CredentialDisplay& display) {
    if (!model_->ensureConnected()) {
        return;
    }
    std::weak_ptr<MainViewModel> weak = model_;
    // The display's fields are copied into the work, which runs on the model's vantic queue and
    // does nothing once the model is gone.
    model_->vanticQueue()->async([weak, instanceId = display.instanceId,
                                  json = display.decryptedJson, passtype = display.passtype] {
        auto model = weak.lock();
        if (!model) {
            return;
        }
        // An instance id picks the browser session; without one the webview is filled.
        if (instanceId) {
            model->triggerChromeViroduda(*instanceId, json, passtype);
        } else {
            model->triggerWebviewViroduda(json, passtype);
        }
    });
}

void CredentialListState::authenticateBiometric() {
    if (!model_->ensureConnected()) {
        return;
    }
    // The biometric view comes back to this list once the user has authenticated.
    model_->bleAuthReturnToList = true;
    std::weak_ptr<MainViewModel> weak = model_;
    // The model is told to show the biometric view on a later turn of the main queue.
    dispatcher_.mainQueue()->async([weak] {
        if (auto model = weak.lock()) {
            model->showBiometric();
        }
    });
}

bool CredentialListState::isBiometricSessionValid() const {
    // Without a session check every locked row counts as not authenticated.
    return sessionCheck_ &&
           sessionCheck_(model_->authDone.get(), model_->maxAuthTime.get(), model_->now());
}

std::string CredentialListState::label(std::string_view title) const {
    // Without a label rule the title is shown unchanged.
    return labelRule_ ? labelRule_(title) : std::string(title);
}

void CredentialListState::notify(Change change) {
    // Without a listener, changes are dropped.
    if (listener_) {
        listener_(change);
    }
}

}  // namespace quillmar::views
