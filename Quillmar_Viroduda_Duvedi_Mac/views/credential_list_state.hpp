#pragma once
// The state of the credential list, apart from any toolkit: which passes are listed (browser
// sessions, the detected page's passes or the first passes), their display records, the search
// through the desktop app, the detected-page context and the one expanded row.
//
// The model decodes the passes (CredentialRecords) and publishes their records, the first rows
// before the rest; the list takes a new build of records only when the listed passes or the
// pass phrase change, or on refresh, so that field rows keep their identity (a revealed password
// stays revealed) while the 1 s tick and unrelated model changes only re-evaluate what depends on
// time. While search results hide them, the list's own records are taken when the search ends.
// Search results, once shown, follow every later answer until the search ends, so the latest
// answer is the one left.
//
// A new build of the list on show (the same list sent again, a new pass phrase, sign-out) replaces
// it only once it covers the rows shown, so the list never shrinks while the build comes in, and
// its listener is told to keep the user's place.
//
// Hears the model on the dispatcher's main queue and runs there; the tick runs while shown.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "credential_display.hpp"
#include "credential_records.hpp"
#include "dispatch/repeating_timer.hpp"
#include "main_view_model.hpp"
#include "published/cancellable.hpp"

namespace quillmar::views {

enum class ListSource { browserSessions, urlContext, passData };

class CredentialListState {
  public:
    // What a listener has to redo: the rows (new records: another list, or a list put in place
    // of the one shown), the rows of the list on show built anew (replaced: the user's place
    // stays), the layout for rows decoded after the first ones (appended), the row layout
    // (expansion), or only the time- and model-dependent parts (search bar, "Reset", overlays,
    // page filling).
    enum class Change { records, replaced, appended, expansion, state };
    using Listener = std::function<void(Change)>;
    // The biometric session test of locked rows and the field label rule; tests put their
    // own in place of isBiometricSessionValid and prettifyLabel.
    using SessionCheck = std::function<bool(const std::optional<AuthDoneStruct>& authDone,
                                            std::int64_t maxAuthTime, dispatch::WallTime now)>;
    using LabelRule = std::function<std::string(std::string_view title)>;

    static constexpr std::size_t kMinimumQueryLength = 3;
    static constexpr double kTickSeconds = 1.0;

    CredentialListState(std::shared_ptr<MainViewModel> model, dispatch::Dispatcher& dispatcher,
                        LoggerProtocol& logger);
    ~CredentialListState();
    CredentialListState(const CredentialListState&) = delete;
    CredentialListState& operator=(const CredentialListState&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    void setSessionCheck(SessionCheck check) { sessionCheck_ = std::move(check); }
    void setLabelRule(LabelRule rule) { labelRule_ = std::move(rule); }

    // The panel is shown: takes over the detected page or the model's held results and starts
    // the tick. Hidden: stops the tick.
    void appear();
    void disappear();
    void tick();
    // The refresh button: builds the records anew.
    void refresh();

    void setSearchQuery(std::string query);
    void submitSearch();
    void clearSearch();
    void resetList();
    // Shows the detected page's passes when a context is active; true when it did (and so
    // cleared any search).
    bool applyUrlContext();
    void toggleExpanded(const std::string& id);

    // Page filling of an expanded row and the overlay of a locked one; nothing without a
    // connection.
    void autofill(const CredentialDisplay& display);
    void authenticateBiometric();

    const std::vector<CredentialDisplay>& shownRecords() const;
    // The same list, shared: it stays as it is while held, whatever is shown next.
    std::shared_ptr<const std::vector<CredentialDisplay>> shownList() const;
    bool showsSearchResults() const { return searchResults_ != nullptr; }
    const std::string& searchQuery() const { return searchQuery_; }
    bool isSearching() const { return isSearching_; }
    const std::optional<std::string>& expandedCredentialUid() const { return expanded_; }
    ListSource source() const { return source_; }
    // Record builds taken so far.
    std::uint64_t buildCount() const { return buildCount_; }

    bool hasActiveContext() const;
    bool showsResetButton() const { return hasActiveContext() || showsSearchResults(); }
    bool showsSearchBar() const { return !hasActiveContext(); }
    bool showsClearButton() const { return showsSearchResults() || isSearching_; }
    bool queryLongEnough() const;
    bool canSubmitSearch() const { return queryLongEnough() && !isSearching_; }
    // The text of an empty list.
    std::string emptyText() const;
    bool isBiometricSessionValid() const;
    std::string label(std::string_view title) const;

    MainViewModel& model() const { return *model_; }

  private:
    // A build of one source's records.
    struct Snapshot {
        ListSource source = ListSource::passData;
        std::uint64_t build = 0;
        bool operator==(const Snapshot&) const = default;
    };

    void subscribe();
    const CredentialDisplayList& listOf(ListSource source) const;
    Snapshot currentSnapshot(bool usingUrlContext) const;
    ListSource currentSource(bool usingUrlContext) const;
    void rebuild(bool usingUrlContext);
    void rebuildIfListChanged();
    // A new build of the list on show that does not yet cover the rows shown: it waits.
    bool awaitsCover(const Snapshot& next) const;
    // The "result" record of the build taken, once all of its records have come.
    void logResultIfComplete();
    void handleSearchRecords(const CredentialDisplayList& list);
    // Leaves any search: no results shown, none awaited, the model's cleared.
    void endSearch();
    void notify(Change change);

    std::shared_ptr<MainViewModel> model_;
    dispatch::Dispatcher& dispatcher_;
    LoggerProtocol& logger_;
    Listener listener_;
    SessionCheck sessionCheck_;
    LabelRule labelRule_;

    std::optional<std::string> expanded_;
    std::string searchQuery_;
    std::string submittedQuery_;
    std::shared_ptr<const std::vector<CredentialDisplay>> searchResults_;  // null: none shown
    std::uint64_t searchAssignment_ = 0;
    std::uint64_t searchBuild_ = 0;
    std::size_t searchShownCount_ = 0;
    bool isSearching_ = false;

    CredentialRecords& decoded_;
    Snapshot snapshot_;
    ListSource source_ = ListSource::passData;
    std::shared_ptr<const std::vector<CredentialDisplay>> records_;
    std::size_t recordsShownCount_ = 0;
    bool resultPending_ = false;
    std::uint64_t buildCount_ = 0;
    bool recordsStale_ = false;  // the listed passes changed while search results were shown

    std::optional<std::size_t> lastContextPassCount_;
    std::size_t lastSessionCount_ = 0;
    std::unique_ptr<dispatch::RepeatingTimer> timer_;
    std::vector<published::AnyCancellable> subscriptions_;
    std::shared_ptr<CredentialListState*> self_;  // deliveries hold it weakly
};

}  // namespace quillmar::views
