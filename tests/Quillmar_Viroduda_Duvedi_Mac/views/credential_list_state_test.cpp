/*
 * Drives CredentialListState against the main view model and checks which pass list it shows, when
 * it rebuilds its decoded records, how searches are sent and answered, what autofill and biometric
 * sign-in send, and that no secret reaches the log. The fixture sets up the model first and then
 * opens the state, which records every change notification and calls appear. Each later model
 * change is followed by run(), so queued updates land before the checks. Rebuilds are counted
 * through a log line, and sent messages are read back from the fixture's record.
 */
#include "credential_list_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "credential_fixtures.hpp"

namespace quillmar::views {
namespace {

using qv_test::storedPass;

class CredentialListStateTest : public qv_test::ViewModelTest {
  protected:
    // Opens the list on the model as the test has set it up.
    CredentialListState& open() {
        // The listener is attached before appear, so the notifications caused by appearing are
        // recorded too; run() then delivers the work that appear queued.
        list = std::make_unique<CredentialListState>(vm(), dispatcher, logger);
        list->setListener(
            [this](CredentialListState::Change change) { changes.push_back(change); });
        list->appear();
        run();
        return *list;
    }

    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& record : list->shownRecords()) {
            ids.push_back(record.id);
        }
        return ids;
    }

    // receivedAt is stamped with the model's clock, so the 120 s lifetime of the context counts
    // from this call.
    void setContext(std::vector<VanticReadPass> passes) {
        auto details = qv_test::makeUrlDetails("https://page.test");
        details.passes = std::move(passes);
        vm()->urlDetectedDetails = details;
        vm()->urlDetectedReceivedAt = vm()->now();
        run();
    }

    // A search reply reaches the state only through the model's searchPassData, so assigning it
    // and running the queue plays an answer.
    void answer(std::vector<VanticReadPass> passes) {
        vm()->searchPassData = std::move(passes);
        run();
    }

    // Rebuilds are read from the log, so these tests depend on that exact message text.
    int builds() const {
        return logger.count("ListCredentialsModalView: buildCredentialDisplays result");
    }

    // Held here so a test can destroy the state with reset before it changes the model.
    std::unique_ptr<CredentialListState> list;
    std::vector<CredentialListState::Change> changes;
};

// The priority, as the steps show, is browser sessions, then an unexpired page context, then the
// stored passes; only the stored passes show the search bar, and only a context shows the reset
// button.
TEST_F(CredentialListStateTest, ChoosesBrowserSessionsThenAnActiveContextThenFirstPasses) {
    connectAndSignIn(qv_test::kPassphrase);
    vm()->passData = std::vector{storedPass("p1"), storedPass("p2")};
    run();
    auto& state = open();
    EXPECT_EQ(state.source(), ListSource::passData);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_TRUE(state.showsSearchBar());
    EXPECT_FALSE(state.showsResetButton());

    setContext({storedPass("c1"), storedPass("c2")});
    EXPECT_EQ(state.source(), ListSource::urlContext);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_FALSE(state.showsSearchBar());
    EXPECT_TRUE(state.showsResetButton());
    EXPECT_EQ(state.expandedCredentialUid(), std::nullopt);  // two passes expand nothing

    // The context lasts 120 s; the tick after that falls back to the first passes.
    advanceSeconds(120);
    // At exactly 120 s the context still holds, so it expires strictly after its lifetime, on the
    // next tick.
    EXPECT_EQ(state.source(), ListSource::urlContext);
    advanceSeconds(1);
    EXPECT_EQ(state.source(), ListSource::passData);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_TRUE(state.showsSearchBar());
    EXPECT_FALSE(state.showsResetButton());

    // A session row's id joins the instance id and the pass uid with an underscore, giving
    // "inst_s1".
    vm()->chromeSessionPasses =
        std::vector{ChromeSession{Uuid::random(), "inst", storedPass("s1")}};
    run();
    EXPECT_EQ(state.source(), ListSource::browserSessions);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"inst_s1"}));
    EXPECT_EQ(state.shownRecords()[0].instanceId, "inst");
    EXPECT_EQ(state.expandedCredentialUid(), "inst_s1");  // the only session row opens
    EXPECT_FALSE(state.showsSearchBar());
    EXPECT_EQ(logger.count("ListCredentialsModalView: buildCredentialDisplays called"), 3);
    EXPECT_EQ(builds(), 3) << "browser sessions are built without the two records";
}

// A context with exactly one pass opens that pass and ends any search, clearing the query, the
// searching flag and the model's held results; it takes over again only when the number of context
// passes changes.
TEST_F(CredentialListStateTest, AContextOpensItsOnlyPassAndClearsTheSearchOnlyWhenItsCountChanges) {
    connectAndSignIn(qv_test::kPassphrase);
    auto& state = open();
    state.setSearchQuery("abc");
    state.submitSearch();
    setContext({storedPass("c1")});
    EXPECT_EQ(state.expandedCredentialUid(), "c1");
    EXPECT_EQ(state.searchQuery(), "");
    EXPECT_FALSE(state.isSearching());
    EXPECT_TRUE(vm()->searchPassData->empty());

    // The same number of passes again: no second take-over, so a collapsed row stays so.
    state.toggleExpanded("c1");
    setContext({storedPass("c9")});
    // c9 replaces c1 at the same count of one, so nothing is opened for it.
    EXPECT_EQ(state.expandedCredentialUid(), std::nullopt);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"c9"}));

    // Two passes: expansion unchanged.
    state.toggleExpanded("c9");
    setContext({storedPass("c1"), storedPass("c2")});
    // A change to two passes opens nothing and leaves the row the user opened.
    EXPECT_EQ(state.expandedCredentialUid(), "c9");

    // Reset: back to the first passes, the context dropped, nothing requested.
    clearSent();
    state.resetList();
    run();
    EXPECT_EQ(state.expandedCredentialUid(), std::nullopt);
    EXPECT_FALSE(vm()->urlDetectedDetails->has_value());
    EXPECT_EQ(state.source(), ListSource::passData);
    EXPECT_TRUE(sent().empty());
}

// The first record's field id serves as its identity: it survives anything that does not rebuild,
// and the build count shows each rebuild directly.
TEST_F(CredentialListStateTest, RecordsKeepTheirIdentityUntilTheListedPassesChange) {
    connectAndSignIn(qv_test::kPassphrase);
    vm()->passData = std::vector{storedPass("p1")};
    run();
    auto& state = open();
    const auto fieldId = state.shownRecords()[0].fields[0].id;
    EXPECT_EQ(builds(), 1);

    // Ticks, an equal assignment and unrelated changes rebuild nothing.
    advanceSeconds(5);
    const auto same = vm()->passData.get();
    // Assigning an equal list must not count as a change of the passes.
    vm()->passData = same;
    vm()->authDone = AuthDoneStruct{.mkey = true, .mkeytime = {}, .ble = true, .bletime = {}};
    vm()->maxAuthTime = 9;
    vm()->isBluetoothConnected = true;
    advanceSeconds(3);
    EXPECT_EQ(builds(), 1);
    EXPECT_EQ(state.shownRecords()[0].fields[0].id, fieldId);

    // The pass phrase, the passes and the refresh button build anew.
    const auto counts = std::vector<std::function<void()>>{
        [&] { vm()->pass = "other"; },
        [&] {
            vm()->passData = std::vector{storedPass("p1"), storedPass("p2")};
        },
        [&] { state.refresh(); },
    };
    // Each of the three changes, run on its own, must produce exactly one build.
    for (const auto& change : counts) {
        const auto before = builds();
        change();
        run();
        EXPECT_EQ(builds(), before + 1);
    }
}

// While search results are on show, changes behind them are held back; hiding results with nothing
// changed builds nothing, and three causes met during one search give a single build when it ends.
TEST_F(CredentialListStateTest, NothingIsDecodedBehindSearchResultsUntilTheSearchEnds) {
    connectAndSignIn(qv_test::kPassphrase);
    vm()->passData = std::vector{storedPass("p1")};
    run();
    auto& state = open();
    // ASSERT_EQ inside the lambda returns only from the lambda, so a failure there is recorded but
    // the test carries on.
    const auto showResults = [&] {
        state.setSearchQuery("abc");
        state.submitSearch();
        answer({storedPass("r1")});
        ASSERT_EQ(shownIds(), std::vector<std::string>{"r1"});
    };

    // Results shown and hidden again with nothing changed behind them: no build.
    const auto first = builds();
    showResults();
    advanceSeconds(2);
    state.clearSearch();
    run();
    EXPECT_EQ(builds(), first);

    // The passes, the pass phrase and refresh while results are shown: built once, at the end.
    showResults();
    vm()->passData = std::vector{storedPass("p1"), storedPass("p2")};
    run();
    vm()->pass = "other";
    run();
    state.refresh();
    run();
    advanceSeconds(2);
    // The passes, the pass phrase and refresh have all changed, yet no build has run and the
    // results are still the ones on show.
    EXPECT_EQ(builds(), first);
    EXPECT_EQ(shownIds(), std::vector<std::string>{"r1"});
    state.clearSearch();
    run();
    // One build covers all three deferred causes and shows the new stored passes.
    EXPECT_EQ(builds(), first + 1);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(CredentialListStateTest, SearchSequences) {
    connectAndSignIn(qv_test::kPassphrase);
    vm()->passData = std::vector{storedPass("p1")};
    run();
    auto& state = open();
    // Collects the text of every searchcredentials message sent so far, so each check sees the
    // whole history of searches.
    const auto searchesSent = [this] {
        std::vector<std::string> texts;
        for (const auto& message : sent()) {
            if (message.type == "searchcredentials") {
                texts.push_back(message.data.at("text"));
            }
        }
        return texts;
    };

    // Two letters with blanks around them: nothing to send.
    state.setSearchQuery("  ab\t");
    // Trimmed, this leaves two letters, below the three a search needs.
    EXPECT_FALSE(state.canSubmitSearch());
    state.submitSearch();
    run();
    EXPECT_TRUE(searchesSent().empty());
    EXPECT_FALSE(state.isSearching());

    // Three letters with blanks: the letters are sent, the empty state quotes the query as typed,
    // also when more has been typed since. The answer equals what the model held (empty).
    state.setSearchQuery(" abc ");
    EXPECT_TRUE(state.canSubmitSearch());
    state.submitSearch();
    run();
    EXPECT_EQ(searchesSent(), std::vector<std::string>{"abc"});
    EXPECT_TRUE(state.isSearching());
    EXPECT_TRUE(state.showsClearButton());
    // A second submit is refused while a search is in flight.
    EXPECT_FALSE(state.canSubmitSearch());
    state.setSearchQuery(" abcd");
    answer({});
    EXPECT_FALSE(state.isSearching());
    EXPECT_TRUE(state.shownRecords().empty());
    // The quote is the query as submitted, " abc ", not the " abcd" typed afterwards.
    EXPECT_EQ(state.emptyText(), "No results for \" abc \"");
    EXPECT_TRUE(state.showsResetButton());

    // The same answer twice, and two answers in flight: the last one is what shows.
    state.submitSearch();
    answer({storedPass("r1")});
    state.submitSearch();
    answer({storedPass("r1")});
    EXPECT_FALSE(state.isSearching());
    EXPECT_EQ(shownIds(), std::vector<std::string>{"r1"});
    state.submitSearch();
    state.submitSearch();
    answer({storedPass("r2")});
    answer({storedPass("r3")});
    // With two submits ahead of two answers, the later answer wins; the empty text now quotes "
    // abcd", the query at those submits.
    EXPECT_EQ(shownIds(), std::vector<std::string>{"r3"});
    EXPECT_EQ(state.emptyText(), "No results for \" abcd\"");

    // Cleared, then a late answer: the first passes stay.
    state.submitSearch();
    state.clearSearch();
    run();
    answer({storedPass("late")});
    // A late answer after clearing changes nothing on show, and the empty text falls back to the
    // generic one.
    EXPECT_EQ(shownIds(), std::vector<std::string>{"p1"});
    EXPECT_EQ(state.searchQuery(), "");
    EXPECT_EQ(state.emptyText(), "No credentials found");

    // Emptying the query ends a search the same way.
    state.setSearchQuery("xyz");
    state.submitSearch();
    state.setSearchQuery("");
    run();
    EXPECT_FALSE(state.isSearching());
    // Emptying the query also clears the model's held results.
    EXPECT_TRUE(vm()->searchPassData->empty());

    // A refused send leaves the search open until the user ends it.
    coreAccepts = false;
    state.setSearchQuery("refused");
    state.submitSearch();
    run();
    EXPECT_EQ(logger.count("Search credentials request not sent"), 1);
    EXPECT_TRUE(state.isSearching());
    EXPECT_TRUE(state.showsClearButton());
    state.clearSearch();
    EXPECT_FALSE(state.isSearching());
}

// Search results decoded anew (signed out, then in again) stay on show until the new decoding
// covers them, and are then put in place of them as the same list; a new answer is another list.
TEST_F(CredentialListStateTest, SearchResultsDecodedAnewReplaceTheShownOnesOnceCovered) {
    connectAndSignIn(qv_test::kPassphrase);
    auto& state = open();
    std::vector<VanticReadPass> results;
    // The loop below runs the queue one step at a time and asserts after each step that all 300
    // rows are still shown.
    for (int i = 0; i < 300; ++i) {
        results.push_back(storedPass("r" + std::to_string(i)));
    }
    state.setSearchQuery("Pass");
    state.submitSearch();
    answer(results);
    ASSERT_EQ(state.shownRecords().size(), results.size());
    ASSERT_FALSE(state.shownRecords().front().fields.empty());

    for (const std::string& pass : {std::string(), std::string(qv_test::kPassphrase)}) {
        SCOPED_TRACE(pass.empty() ? "signed out" : "signed in again");
        changes.clear();
        vm()->pass = pass;
        while (dispatcher.runOne()) {
            ASSERT_EQ(state.shownRecords().size(), results.size());
        }
        // Signed out, the rows keep their place with empty fields; signed in again, the fields are
        // decoded; either way the swap is announced as one replaced change and no records change,
        // and the search stays open.
        EXPECT_EQ(state.shownRecords().front().fields.empty(), pass.empty());
        EXPECT_EQ(state.shownRecords().back().fields.empty(), pass.empty());
        EXPECT_EQ(std::count(changes.begin(), changes.end(), CredentialListState::Change::replaced),
                  1);
        EXPECT_EQ(std::count(changes.begin(), changes.end(), CredentialListState::Change::records),
                  0);
        EXPECT_TRUE(state.showsSearchResults());
        EXPECT_EQ(state.searchQuery(), "Pass");
    }

    changes.clear();
    answer({storedPass("other")});
    EXPECT_EQ(shownIds(), std::vector<std::string>{"other"});
    // A new answer, unlike re-decoding, is announced as records.
    EXPECT_EQ(changes, std::vector{CredentialListState::Change::records});
}

// Results the model already holds are taken over on appear and follow later answers; when a page
// context is shown instead, appear clears them and the context stays.
TEST_F(CredentialListStateTest, OnAppearTakesOverHeldResultsUnlessAContextIsShown) {
    connectAndSignIn(qv_test::kPassphrase);
    vm()->passData = std::vector{storedPass("p1")};
    vm()->searchPassData = std::vector{storedPass("held")};
    run();
    open();
    EXPECT_EQ(shownIds(), std::vector<std::string>{"held"});
    EXPECT_TRUE(list->showsResetButton());
    // Shown results follow the next answer.
    answer({storedPass("next")});
    EXPECT_EQ(shownIds(), std::vector<std::string>{"next"});

    // The first state is destroyed before the context is set, so only the freshly opened one
    // reacts.
    list.reset();
    setContext({storedPass("c1"), storedPass("c2")});
    vm()->searchPassData = std::vector{storedPass("held")};
    run();
    open();
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_TRUE(vm()->searchPassData->empty());
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(CredentialListStateTest, PageFillingAndBiometricNeedAConnection) {
    connectAndSignIn(qv_test::kPassphrase);
    auto& state = open();
    // A record made with an instance id is filled through the browser message, which carries
    // instance_id; one made without goes to the web view message, which does not.
    auto session = makeCredentialDisplay(storedPass("s1"), qv_test::kPassphrase, logger, "inst");
    auto page = makeCredentialDisplay(storedPass("w1"), qv_test::kPassphrase, logger);

    state.autofill(session);
    state.autofill(page);
    run();
    const auto messages = sent();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, "triggerchromeautofill");
    EXPECT_EQ(messages[0].data,
              (std::map<std::string, std::string>{{"instance_id", "inst"},
                                                  {"credential_data", session.decryptedJson},
                                                  {"passtype", "login"}}));
    EXPECT_EQ(messages[0].queue, "mainViewModel.vantic");
    EXPECT_EQ(messages[1].type, "triggerwebviewautofill");
    EXPECT_EQ(messages[1].data,
              (std::map<std::string, std::string>{{"credential_data", page.decryptedJson},
                                                  {"passtype", "login"}}));

    // The shell observes the model, so windows the model asks to open appear in openWindows.
    shell.observe(*vm(), dispatcher);
    run();
    state.authenticateBiometric();
    EXPECT_TRUE(vm()->bleAuthReturnToList);
    EXPECT_FALSE(vm()->showBiometricWindow.get());  // after the tap has been handled
    run();
    EXPECT_TRUE(shell.openWindows.contains("Biometric Auth"));

    // After a disconnect, with the windows closed and the flag reset, neither autofill nor
    // biometric sign-in sends or opens anything; the model shows the not-connected error instead.
    deliver("connection", {{"connected", false}});
    vm()->closeAllWindows();
    vm()->bleAuthReturnToList = false;
    run();
    clearSent();
    state.autofill(page);
    state.authenticateBiometric();
    run();
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(vm()->bleAuthReturnToList);
    EXPECT_FALSE(shell.openWindows.contains("Biometric Auth"));
    EXPECT_EQ(vm()->errorMessage.get(), "Desktop app not connected");
}

// Every fixture secret carries the SECRET marker, and so does the search query here, so searching,
// autofill, refresh, reset and ticks must not write the query or any decoded field to the log.
TEST_F(CredentialListStateTest, NoSecretReachesTheLog) {
    connectAndSignIn(qv_test::kPassphrase);
    vm()->passData = std::vector{storedPass("p1"), storedPass("p2")};
    vm()->searchPassData = std::vector{storedPass("held")};
    run();
    auto& state = open();
    state.setSearchQuery("find-SECRET-query");
    state.submitSearch();
    answer({storedPass("r1")});
    setContext({storedPass("c1")});
    vm()->chromeSessionPasses =
        std::vector{ChromeSession{Uuid::random(), "inst", storedPass("s1")}};
    run();
    state.autofill(state.shownRecords()[0]);
    state.refresh();
    state.resetList();
    advanceSeconds(3);
    const auto everything = logger.everything();
    EXPECT_EQ(everything.find("SECRET"), std::string::npos) << everything;
    EXPECT_EQ(everything.find(qv_test::kPassphrase), std::string::npos);
}

}  // namespace
}  // namespace quillmar::views
