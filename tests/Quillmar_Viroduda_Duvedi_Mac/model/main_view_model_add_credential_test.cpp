// Adding a credential: the item sent, every way a request can end (each calls the completion
// exactly once, on the main queue), the acknowledgement timeout, and the password generator.

#include <gtest/gtest.h>

#include <set>

#include "dispatch/current_queue.hpp"
#include "main_view_model_test_support.hpp"
#include "passphrase_cipher.hpp"

namespace {

using namespace std::chrono_literals;
using quillmar::MainViewModel;
using qv_test::ViewModelTest;

// The fixture's add() passes the url, user name and password through to addCredential. Its
// completion appends each outcome and the label of the queue it ran on, or "(called directly)"
// when there is no current queue, so each test can check that the completion runs once and where
// it runs.
class AddCredentialTest : public ViewModelTest {
  protected:
    // Adds a credential whose completion records its outcomes and where it ran.
    void add(std::optional<std::string> url = std::string("https://svc.test/login"),
             std::string user = "alice", std::string password = "pw-secret") {
        vm()->addCredential("Service", user, password, url, std::nullopt, false, [this](bool ok) {
            outcomes.push_back(ok);
            auto* queue = quillmar::dispatch::currentQueue();
            completionQueues.insert(queue != nullptr ? queue->label() : "(called directly)");
        });
    }
    std::optional<std::string> error() { return vm()->errorMessage.get(); }
    // Counts only messages of type addcredentials, so other traffic from signing in or connecting
    // is ignored.
    int addRequestsSent() const {
        const auto types = sentTypes();
        return static_cast<int>(std::count(types.begin(), types.end(), "addcredentials"));
    }

    std::vector<bool> outcomes;
    std::set<std::string> completionQueues;
};

// The mobile number and the pass given to connectAndSignIn come back here. The credential is
// decrypted with that same pass to read the item that was sent.
TEST_F(AddCredentialTest, SendsTheNewItemEncryptedWithThePassAndTheMobileNumber) {
    connectAndSignIn("vault-pass", "5550199");
    add();
    // The pending flag is set at once, before run() lets the request go out.
    EXPECT_TRUE(vm()->isAddCredentialPending.get()) << "in flight from the moment it is accepted";
    run();

    ASSERT_EQ(sent().size(), 1u);
    const auto messages = sent();
    const auto& message = messages[0];
    EXPECT_EQ(message.type, "addcredentials");
    EXPECT_EQ(message.queue, "mainViewModel.vantic");
    EXPECT_EQ(message.data.at("mobileno"), "5550199");
    const std::string& credential = message.data.at("credential");
    EXPECT_TRUE(credential.starts_with("U2FsdGVk"));
    const auto plain = quillmar::cryptoJSDecrypt(credential, "vault-pass");
    ASSERT_TRUE(plain.has_value());

    const auto item = nlohmann::ordered_json::parse(*plain);
    std::vector<std::string> keys;
    for (const auto& [key, value] : item.items()) {
        keys.push_back(key);
    }
    // The item keys must appear in exactly this order; a new item has the same create and update
    // stamp, and its uid must parse as a UUID.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "uid", "name", "typeofmaindata", "onlyble",
                                              "createdate", "updatedate", "fields"}));
    EXPECT_EQ(item["version"], 1);
    EXPECT_EQ(item["name"], "Service");
    EXPECT_EQ(item["typeofmaindata"], "credentials");
    EXPECT_EQ(item["onlyble"], false);
    EXPECT_EQ(item["createdate"], "2026-01-31T12:00:00Z");
    EXPECT_EQ(item["updatedate"], item["createdate"]);
    EXPECT_TRUE(quillmar::Uuid::fromString(item["uid"].get<std::string>()).has_value());
    const auto& fields = item["fields"];
    EXPECT_EQ(fields["website"], "https://svc.test/login");
    EXPECT_EQ(fields["servicename"], "Service");
    EXPECT_EQ(fields["additionalFields"],
              (nlohmann::ordered_json{{"password", "pw-secret"}, {"username", "alice"}}));
    EXPECT_EQ(fields["additionalUrls"], nlohmann::ordered_json::array());
    // No completion has run yet, and one scheduled task is waiting: the acknowledgement timeout.
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(dispatcher.scheduledCount(), 1u);
}

// A success clears the earlier error, the pending flag and the timeout. A second result that
// arrives afterwards still sets its error code but never runs the completion again.
TEST_F(AddCredentialTest, SuccessResultCompletesOnceAndLaterResultsCallNothing) {
    connectAndSignIn();
    vm()->setErrorMessage("old error");
    add();
    run();
    deliver("macaddcredentialresult", {{"success", true}});
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_FALSE(error().has_value());
    EXPECT_FALSE(vm()->isAddCredentialPending.get());
    EXPECT_EQ(dispatcher.scheduledCount(), 0u) << "the acknowledgement timeout was cancelled";

    deliver("macaddcredentialresult", {{"success", false}, {"code", "X-9"}});
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(error(), std::optional<std::string>("X-9"));
    EXPECT_EQ(completionQueues, std::set<std::string>{"main"});
}

// A failure result and the error text it should leave, each case named so its failure can be told
// apart.
struct ResultCase {
    std::string name;
    nlohmann::json result;
    std::optional<std::string> error;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

class AddCredentialResultTest : public AddCredentialTest,
                                public ::testing::WithParamInterface<ResultCase> {};

TEST_P(AddCredentialResultTest, FailureResultReportsItsCodeOrTheGenericOne) {
    connectAndSignIn();
    add();
    run();
    deliver("macaddcredentialresult", GetParam().result);
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_EQ(error(), GetParam().error);
}

// A missing or null code falls back to C-001. In the last case the result is held as a JSON string
// rather than an object, and it is decoded the same way.
INSTANTIATE_TEST_SUITE_P(
    Results, AddCredentialResultTest,
    ::testing::Values(ResultCase{"NoCode", {{"success", false}}, "C-001"},
                      ResultCase{"NullCode", {{"success", false}, {"code", nullptr}}, "C-001"},
                      ResultCase{"OwnCode", {{"success", false}, {"code", "B-003"}}, "B-003"},
                      ResultCase{"StringHeldResult", R"({"success":false,"code":"E-7"})", "E-7"}),
    [](const auto& info) { return info.param.name; });

// A result whose success is not a boolean, and a result with no data, both leave the request
// pending. Only the first logs a decode failure, so the count is 1. The timeout fires at exactly
// 20 seconds, not at 19.999.
TEST_F(AddCredentialTest,
       UnacknowledgedRequestFailsAfter20SecondsAndALateSuccessOnlyClearsTheError) {
    connectAndSignIn();
    add();
    run();
    deliver("macaddcredentialresult", {{"success", "yes"}});  // undecodable: still pending
    deliver(R"({"type":"macaddcredentialresult"})");          // no data: still pending
    EXPECT_EQ(logger.count("Failed to decode mac add credential result response"), 1);
    advanceSeconds(19.999);
    EXPECT_TRUE(vm()->isAddCredentialPending.get());
    EXPECT_TRUE(outcomes.empty());
    advanceSeconds(0.001);
    EXPECT_FALSE(vm()->isAddCredentialPending.get());
    EXPECT_EQ(error(), std::optional<std::string>("C-001"));
    EXPECT_EQ(outcomes, std::vector<bool>{false});

    // A success after the timeout clears the error but cannot run the completion again.
    deliver("macaddcredentialresult", {{"success", true}});
    EXPECT_FALSE(error().has_value());
    EXPECT_EQ(outcomes, std::vector<bool>{false});
}

// setUp brings the fixture into the state under test. reachesTheCore tells whether the request was
// handed on before it was refused.
struct RefusalCase {
    std::string name;
    std::function<void(AddCredentialTest&)> setUp;
    std::optional<std::string> url;
    std::string user;
    std::string error;
    bool reachesTheCore;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class AddCredentialRefusalTest : public AddCredentialTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

// However the request is refused, the completion runs once with false, the error is set, nothing
// stays pending and no timeout is armed, so 30 seconds later there is still only one outcome.
TEST_P(AddCredentialRefusalTest, RefusedRequestCompletesOnceWithFalseAndArmsNothing) {
    const RefusalCase& c = GetParam();
    c.setUp(*this);
    add(c.url, c.user);
    run();
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_EQ(error(), std::optional<std::string>(c.error));
    EXPECT_FALSE(vm()->isAddCredentialPending.get());
    EXPECT_EQ(addRequestsSent(), c.reachesTheCore ? 1 : 0);
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
    advanceSeconds(30);
    EXPECT_EQ(outcomes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AddCredentialRefusalTest,
    ::testing::Values(
        RefusalCase{"NoUrl", [](AddCredentialTest& t) { t.connectAndSignIn(); }, std::nullopt,
                    "alice", "Website URL is required", false},
        RefusalCase{"EmptyUrl", [](AddCredentialTest& t) { t.connectAndSignIn(); }, "", "alice",
                    "Website URL is required", false},
        RefusalCase{"UserNameNotUtf8", [](AddCredentialTest& t) { t.connectAndSignIn(); },
                    "https://a.test", "al\xC3ice", "Failed to encode credential payload", false},
        RefusalCase{"NoMobileNumber", [](AddCredentialTest&) {}, "https://a.test", "alice",
                    "Mobile number not available", false},
        RefusalCase{
            "NoPass",
            [](AddCredentialTest& t) {
                // This event supplies a mobile number but no pass, so the request fails on the
                // missing pass rather than the missing number.
                t.deliver("generalevent", {{"type", "logindone"}, {"data", {{"mobileno", "555"}}}});
            },
            "https://a.test", "alice", "User password not available", false},
        RefusalCase{"CoreRefusesTheText",
                    [](AddCredentialTest& t) {
                        t.connectAndSignIn();
                        // Here the request is sent and the core refuses it, so exactly one
                        // addcredentials message goes out and the generic C-001 is reported.
                        t.coreAccepts = false;
                    },
                    "https://a.test", "alice", "C-001", true}),
    [](const auto& info) { return info.param.name; });

// A second add while the first is pending is refused with C-001 and sends nothing. The first
// request keeps running and still completes with true.
TEST_F(AddCredentialTest, SecondRequestWhileOneIsInFlightIsRefusedAtOnce) {
    connectAndSignIn();
    std::vector<bool> second;
    add();
    // Still before the hop through the request queue.
    vm()->addCredential("Other", "bob", "pw2", "https://other.test", std::nullopt, false,
                        [&](bool ok) { second.push_back(ok); });
    run();
    EXPECT_EQ(second, std::vector<bool>{false});
    EXPECT_EQ(error(), std::optional<std::string>("C-001"));
    EXPECT_EQ(addRequestsSent(), 1);
    EXPECT_TRUE(vm()->isAddCredentialPending.get()) << "the first one is unaffected";
    deliver("macaddcredentialresult", {{"success", true}});
    EXPECT_EQ(outcomes, std::vector<bool>{true});
}

struct AbandonCase {
    std::string name;
    std::function<void(AddCredentialTest&)> abandon;
};

void PrintTo(const AbandonCase& c, std::ostream* os) {
    *os << c.name;
}

class AddCredentialAbandonTest : public AddCredentialTest,
                                 public ::testing::WithParamInterface<AbandonCase> {};

// The loop runs each way of abandoning twice: once before run() has sent the request and once
// while it waits for a result. Each round clears the recorded outcomes and queues first.
TEST_P(AddCredentialAbandonTest, AbandonedRequestCompletesOnceWithFalseOnTheMainQueue) {
    for (bool stillInTheRequestQueue : {false, true}) {
        SCOPED_TRACE(stillInTheRequestQueue ? "abandoned before it was sent"
                                            : "abandoned while waiting");
        outcomes.clear();
        completionQueues.clear();
        connectAndSignIn();
        add();
        if (!stillInTheRequestQueue) {
            run();
        }
        GetParam().abandon(*this);
        run();
        EXPECT_EQ(outcomes, std::vector<bool>{false});
        EXPECT_FALSE(vm()->isAddCredentialPending.get());
        EXPECT_EQ(completionQueues, std::set<std::string>{"main"});

        // Nothing of the abandoned request comes back later: not the timeout, not a result.
        advanceSeconds(25);
        deliver("macaddcredentialresult", {{"success", true}});
        EXPECT_EQ(outcomes, std::vector<bool>{false});
        EXPECT_FALSE(vm()->isAddCredentialPending.get());
        deliver("connection", {{"connected", true}});  // recover for the next round
    }
}

INSTANTIATE_TEST_SUITE_P(
    Abandons, AddCredentialAbandonTest,
    ::testing::Values(AbandonCase{"SignOutAnswer",
                                  [](AddCredentialTest& t) {
                                      t.deliver("macauthappdata", {{"isauth", false},
                                                                   {"pass", ""},
                                                                   {"mobileno", ""},
                                                                   {"maxauthtime", 5}});
                                  }},
                      AbandonCase{"Logout",
                                  [](AddCredentialTest& t) {
                                      t.deliver("generalevent", {{"type", "logout"}});
                                  }},
                      AbandonCase{"DisconnectCleanup",
                                  [](AddCredentialTest& t) {
                                      // A disconnect alone is not enough; the pending request is
                                      // dropped only after the 10 seconds that follow.
                                      t.deliver("connection", {{"connected", false}});
                                      t.advanceSeconds(10);
                                  }},
                      AbandonCase{"Reset", [](AddCredentialTest& t) { t.vm()->resetState(); }}),
    [](const auto& info) { return info.param.name; });

// The late success from the first, timed-out request arrives while the second is still queued. It
// must not end the second one, which stays pending until its own failure result arrives with Q-1.
TEST_F(AddCredentialTest, ResultOfAnEndedRequestDoesNotEndTheNextOneBeforeItIsSent) {
    connectAndSignIn();
    add();
    run();
    advanceSeconds(20);  // the first one times out
    ASSERT_EQ(outcomes, std::vector<bool>{false});
    add();  // in flight, not yet handed to the core library...
    vm()->handleUtilityEvent(R"({"type":"macaddcredentialresult","data":{"success":true}})");
    run();  // ...when the first one's late result is applied
    EXPECT_TRUE(vm()->isAddCredentialPending.get());
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    deliver("macaddcredentialresult", {{"success", false}, {"code", "Q-1"}});
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
    EXPECT_EQ(error(), std::optional<std::string>("Q-1"));
}

// Every character must come from the chosen set: 62 letters and digits, or 88 with the symbols
// added. A length of zero or less gives no password.
TEST(PasswordGeneratorTest, DrawsEachCharacterUniformlyFromItsSet) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string symbols = letters + "!@#$%^&*()_+-=[]{}|;:,.<>?";
    ASSERT_EQ(symbols.size(), 88u);
    for (const auto& [includeSymbols, set] :
         {std::pair{true, symbols}, std::pair{false, letters}}) {
        const auto password = MainViewModel::generatePassword(16, includeSymbols);
        ASSERT_TRUE(password.has_value());
        EXPECT_EQ(password->size(), 16u);
        for (char c : *password) {
            EXPECT_NE(set.find(c), std::string::npos) << c;
        }
    }
    for (std::int64_t length : {0, -3}) {
        EXPECT_FALSE(MainViewModel::generatePassword(length, true).has_value());
        EXPECT_FALSE(MainViewModel::generatePassword(length, false).has_value());
    }
}

// Only bytes below the largest multiple of the set size are used, each taken modulo the size. For
// 62 characters, 248 and 255 are redrawn, then 247 % 62 = 61 gives 9, 0 gives a, 61 gives 9 and 62
// gives a. For 88 characters, 176 and 200 are redrawn, 175 % 88 = 87 gives the last symbol ?, 1
// gives b and 88 gives a.
TEST(PasswordGeneratorTest, RedrawsBytesAboveTheLastWholeMultipleOfTheSetSize) {
    // 62 characters: bytes 248..255 are redrawn; 88 characters: 176..255.
    struct Case {
        bool includeSymbols;
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    for (const Case& c : {Case{false, {248, 255, 247, 0, 61, 62}, "9a9a"},
                          Case{true, {176, 200, 175, 1, 88}, "?ba"}}) {
        std::size_t next = 0;
        const auto password =
            MainViewModel::generatePassword(static_cast<std::int64_t>(c.expected.size()),
                                            c.includeSymbols, [&](std::uint8_t& byte) {
                                                byte = c.bytes.at(next++);
                                                return true;
                                            });
        EXPECT_EQ(password, std::optional<std::string>(c.expected));
        // Every supplied byte is consumed, which also shows that no extra draws were made.
        EXPECT_EQ(next, c.bytes.size());
    }
}

// The fifth draw reports failure. Generation stops there and gives no password, and the count
// shows that no draw was attempted after the failure.
TEST(PasswordGeneratorTest, FailedRandomDrawGivesNoPasswordRatherThanAShorterOne) {
    int draws = 0;
    const auto password = MainViewModel::generatePassword(16, true, [&](std::uint8_t& byte) {
        byte = 1;
        return ++draws != 5;
    });
    EXPECT_FALSE(password.has_value());
    EXPECT_EQ(draws, 5);
}

}  // namespace
