// Incoming utility events through handleUtilityEvent: the dispatch rules, every event kind and
// sub-kind with the state it leaves, and what malformed events leave behind.

#include <gtest/gtest.h>

#include "main_view_model_test_support.hpp"

namespace {

using nlohmann::json;
using quillmar::MainViewModel;
using qv_test::makePass;
using qv_test::passJson;
using qv_test::ViewModelTest;

using EventDispatchTest = ViewModelTest;

// handleUtilityEvent decodes each event at once but applies its state in a queued main-queue turn.
// Two events make two turns, run in order, so the second list replaces the first.
TEST_F(EventDispatchTest, StateChangesLandInALaterMainQueueTurnInEventOrder) {
    auto& m = *vm();
    m.handleUtilityEvent(
        json{{"type", "macfirstthreecredentials"}, {"data", {{"credentials", {passJson(1, "a")}}}}}
            .dump());
    m.handleUtilityEvent(json{{"type", "macfirstthreecredentials"},
                              {"data", {{"credentials", {passJson(2, "b"), passJson(3, "c")}}}}}
                             .dump());
    // Straight after both calls nothing has been applied yet.
    EXPECT_TRUE(m.passData->empty());
    // runUntilIdle returns how many turns it ran: one per event.
    EXPECT_EQ(dispatcher.runUntilIdle(), 2u);
    EXPECT_EQ(m.passData.get(),
              (std::vector<quillmar::VanticReadPass>{makePass(2, "b"), makePass(3, "c")}));
    const auto decoded = logger.withMessage("Utility event decoded");
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].level, quillmar::LogLevel::trace);
    // The decoded entry carries only the type and a timestamp, never the payload.
    EXPECT_EQ(decoded[0].object,
              (json{{"type", "macfirstthreecredentials"}, {"ts", "2026-01-31T12:00:00Z"}}));
}

// One malformed or unknown payload, with the message and level its rejection is logged at.
struct RejectCase {
    std::string name;
    std::string payload;
    std::string message;
    quillmar::LogLevel level;
};

void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

class EventRejectTest : public ViewModelTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(EventRejectTest, MalformedOrUnknownEventIsLoggedAndDropped) {
    const RejectCase& c = GetParam();
    deliver(c.payload);
    // Apart from the first log entry, the log holds just the receipt and the one rejection
    // message, in that order.
    EXPECT_EQ(logger.messagesFrom(1),
              (std::vector<std::string>{"Utility event received", c.message}));
    EXPECT_EQ(logger.withMessage(c.message).at(0).level, c.level);
    // A rejected event queues no main-queue turn, sends no request and leaves isConnected false.
    EXPECT_EQ(dispatcher.queuedCount(), 0u);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(vm()->isConnected.get());
}

// Envelope failures, such as invalid UTF-8, not JSON, not an object, or a missing or non-string
// type, are errors. Type matching is case-sensitive, so DB-EVENT and Connection are only
// debug-level unhandled types.
INSTANTIATE_TEST_SUITE_P(
    Payloads, EventRejectTest,
    ::testing::Values(
        RejectCase{"NotUtf8", "{\"type\":\"connection\",\"data\":\"\xFF\"}",
                   "Utility event payload is not valid UTF-8", quillmar::LogLevel::error},
        RejectCase{"NotJson", "connected", "Failed to decode utility event envelope",
                   quillmar::LogLevel::error},
        RejectCase{"NotAnObject", "[1,2]", "Failed to decode utility event envelope",
                   quillmar::LogLevel::error},
        RejectCase{"NoType", R"({"data":{"connected":true}})",
                   "Failed to decode utility event envelope", quillmar::LogLevel::error},
        RejectCase{"NumericType", R"({"type":5,"data":{}})",
                   "Failed to decode utility event envelope", quillmar::LogLevel::error},
        RejectCase{"UpperCaseType", R"({"type":"DB-EVENT","data":{}})",
                   "Unhandled utility event type", quillmar::LogLevel::debug},
        RejectCase{"CapitalisedType", R"({"type":"Connection","data":{"connected":true}})",
                   "Unhandled utility event type", quillmar::LogLevel::debug}),
    [](const auto& info) { return info.param.name; });

TEST_F(EventDispatchTest, UnknownTypeIsLoggedAsReceivedAndEnvelopeErrorsDescribeWithoutQuoting) {
    // The unhandled-type entry names the type as received, with its case kept.
    deliver(R"({"type":"Connection","data":{}})");
    EXPECT_EQ(logger.withMessage("Unhandled utility event type").at(0).object,
              (json{{"type", "Connection"}}));
    // The truncated JSON fails to decode. The error text describes the failure, but the payload's
    // contents appear nowhere in the log.
    deliver(R"({"type":"connection","data":{"connected":tru-secret-fragment)");
    const auto failure = logger.withMessage("Failed to decode utility event envelope").at(0);
    ASSERT_TRUE(failure.object.contains("error"));
    EXPECT_FALSE(failure.object["error"].get<std::string>().empty());
    EXPECT_EQ(logger.everything().find("secret-fragment"), std::string::npos);
}

// Every known type whose data is missing or null still decodes and reaches its handler. That makes
// 24 decoded entries for 12 types sent twice each, while state stays as it was and nothing is
// sent.
TEST_F(EventDispatchTest, EnvelopeWithoutDataReachesItsHandlerWhichChangesNothing) {
    vm()->passData = {makePass(1, "a")};
    for (const char* type :
         {"bluetoothevent", "db-event", "urldetectedpass", "generalevent", "utilitybuttonevent",
          "connection", "macauthappdata", "macfirstthreecredentials", "macbleconnectionstatus",
          "macpersonalinfo", "macaddcredentialresult", "chrome-session-closed"}) {
        deliver(json{{"type", type}}.dump());
        deliver(json{{"type", type}, {"data", nullptr}}.dump());
    }
    EXPECT_EQ(logger.count("Utility event decoded"), 24);
    // Only the connection handler logs on entry, once per delivery.
    EXPECT_EQ(logger.count("Handling connection event called"), 2);
    EXPECT_EQ(vm()->passData->size(), 1u);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(logger.count("Unhandled utility event type"), 0);
}

// --- Vault data events ---

json dbEvent(const std::string& purpose, const std::string& model, json data) {
    // Builds a db-event body with result "ok". A null data argument leaves the key out altogether,
    // so the no-data cases really have no data field.
    json event = {{"purpose", purpose}, {"model", model}, {"result", "ok"}};
    if (!data.is_null()) {
        event["data"] = std::move(data);
    }
    return event;
}

// One db-event row: the envelope type to deliver it under, its data, the state check, and whether
// an unhandled purpose/model entry is expected.
struct DbCase {
    std::string name;
    std::string envelopeType;
    json data;
    std::function<void(const MainViewModel&)> check;
    bool unhandled;
};

void PrintTo(const DbCase& c, std::ostream* os) {
    *os << c.name;
}

class DbEventTest : public ViewModelTest, public ::testing::WithParamInterface<DbCase> {};

TEST_P(DbEventTest, PurposeAndModelPickTheEffect) {
    const DbCase& c = GetParam();
    // Old values are planted first, so the checks can tell a change from no change.
    vm()->passData = {makePass(9, "old")};
    vm()->phone = std::string("old-phone");
    vm()->pass = std::string("old-pass");
    deliver(c.envelopeType, c.data);
    c.check(*vm());
    EXPECT_EQ(logger.count("Unhandled db-event purpose/model"), c.unhandled ? 1 : 0);
    // Every case logs the db handler's entry exactly once, including the one delivered under the
    // urldetectedpass envelope.
    EXPECT_EQ(logger.count("Handling db event called"), 1);
}

// Shared check for the cases that must change nothing: the planted list and pass are still in
// place.
const auto kPassesUnchanged = [](const MainViewModel& m) {
    EXPECT_EQ(m.passData.get(), std::vector<quillmar::VanticReadPass>{makePass(9, "old")});
    EXPECT_EQ(m.pass.get(), "old-pass");
};

// Purpose and model match without regard to case. The pass list may come as an array or as its
// JSON text. A single undecodable pass, such as id 7.5, drops the whole list.
INSTANTIATE_TEST_SUITE_P(
    Events, DbEventTest,
    ::testing::Values(
        DbCase{"ReadFirstThreeAnyCase", "db-event",
               dbEvent("ReadFirstThree", "pass", {passJson(1, "a")}),
               [](const MainViewModel& m) {
                   // The decoded list replaces the planted one entirely.
                   EXPECT_EQ(m.passData.get(),
                             std::vector<quillmar::VanticReadPass>{makePass(1, "a")});
               },
               false},
        DbCase{"ReadFirstThreeAsString", "db-event",
               dbEvent("readfirstthree", "Pass", json::array({passJson(2, "b")}).dump()),
               [](const MainViewModel& m) { EXPECT_EQ(m.passData->at(0).uid, "b"); }, false},
        DbCase{"OneBadPassDropsTheList", "db-event",
               dbEvent("readfirstthree", "Pass", {passJson(1, "a"), {{"id", 7.5}}}),
               kPassesUnchanged, false},
        DbCase{"SearchResults", "db-event", dbEvent("searchpass", "PASS", {passJson(3, "c")}),
               [](const MainViewModel& m) {
                   // A search fills searchPassData and leaves passData alone.
                   EXPECT_EQ(m.searchPassData->size(), 1u);
                   EXPECT_EQ(m.passData->at(0).uid, "old");
               },
               false},
        DbCase{"DeleteWithoutData", "db-event", dbEvent("delete", "Pass", nullptr),
               [](const MainViewModel& m) { EXPECT_TRUE(m.passData->empty()); }, false},
        DbCase{"ReadFirstAppDataWithoutPass", "db-event",
               dbEvent("readfirst", "appdata", {{"mobileno", "777"}}),
               [](const MainViewModel& m) {
                   // readfirst on appdata sets the phone from mobileno, and with no pass in the
                   // data the pass becomes empty.
                   EXPECT_EQ(m.phone.get(), "777");
                   EXPECT_EQ(m.pass.get(), "");
               },
               false},
        DbCase{"PersonalInfoUpdate", "urldetectedpass",
               dbEvent("personalinfoupdate", "PersonalInfo",
                       {{"version", 1},
                        {"uid", "p1"},
                        {"name", "Me"},
                        {"typeofmaindata", "personal_information"},
                        {"fields", "{}"},
                        {"onlyble", false},
                        {"createdate", "c"},
                        {"updatedate", "u"}}),
               [](const MainViewModel& m) { EXPECT_EQ((*m.personalInfo)->uid, "p1"); }, false},
        DbCase{"BulkAddIsNotHandled", "db-event", dbEvent("bulkadd", "Pass", {passJson(1, "a")}),
               kPassesUnchanged, true},
        DbCase{"KnownPurposeWrongModel", "db-event",
               dbEvent("readfirst", "Pass", {{"mobileno", "1"}}), kPassesUnchanged, true},
        DbCase{"UnknownPurpose", "db-event", dbEvent("readall", "Pass", nullptr), kPassesUnchanged,
               true},
        DbCase{"UndecodableInnerDataIsSilent", "db-event",
               dbEvent("readfirst", "AppData", {{"pass", "x"}}), kPassesUnchanged, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(EventDispatchTest, UndecodableDbEventIsAWarning) {
    // A db-event body missing its result field fails to decode and is logged as a warning.
    deliver("db-event", {{"purpose", "delete"}, {"model", "Pass"}});  // "result" missing
    EXPECT_EQ(logger.withMessage("Failed to decode db-event response").at(0).level,
              quillmar::LogLevel::warning);
}

// An instance id that is null or an empty string both count as no instance. The event then sets
// the URL context and brings the list window forward, each time it arrives.
TEST_F(EventDispatchTest, UrlDetectedWithoutInstanceSetsTheContextAndBringsTheListForward) {
    shell.observe(*vm(), dispatcher);
    advanceSeconds(5);
    for (const json& instance : {json(nullptr), json("")}) {
        json details = {
            {"weburl", "https://shop.test"}, {"passes", {passJson(1, "a")}}, {"clientid", "c"}};
        if (!instance.is_null()) {
            details["instance_id"] = instance;
        }
        deliver("urldetectedpass", dbEvent("urldetectedpass", "Pass", details));
    }
    auto& m = *vm();
    ASSERT_TRUE(m.urlDetectedDetails->has_value());
    EXPECT_EQ((*m.urlDetectedDetails)->weburl, "https://shop.test");
    // The receipt time is taken from the model's clock, here 5 s after the fixture's start.
    EXPECT_EQ(m.urlDetectedReceivedAt.get(), std::optional(m.now()));
    EXPECT_EQ(m.currentTabUrl.get(), std::optional<std::string>("https://shop.test"));
    EXPECT_TRUE(m.chromeSessionPasses->empty());
    EXPECT_TRUE(m.showCredentialListWindow.get());
    // Just received, so the context is active at the current time.
    EXPECT_TRUE(m.hasActiveUrlDetectedContext(m.now()));
    // Raised once (the second event found it raised), brought forward twice.
    EXPECT_EQ(
        std::count(shell.timeline.begin(), shell.timeline.end(), "showCredentialListWindow=true"),
        1);
    EXPECT_EQ(
        std::count(shell.timeline.begin(), shell.timeline.end(), "bringCredentialListToFront"), 2);
    EXPECT_TRUE(shell.openWindows.contains("List Credentials"));
}

TEST_F(EventDispatchTest, UrlDetectedForAnInstanceKeepsEachCredentialOnceAtTheEnd) {
    // Offers passes for one Chrome instance, the way a db-event with an instance_id carries them.
    const auto offer = [&](const std::string& instance, std::vector<json> passes) {
        deliver("db-event", dbEvent("urldetectedpass", "Pass",
                                    {{"weburl", "https://w.test"},
                                     {"passes", passes},
                                     {"clientid", "c"},
                                     {"instance_id", instance}}));
    };
    offer("i1", {passJson(1, "u1"), passJson(2, "u2")});
    offer("i2", {passJson(1, "u1")});
    // The identity given to the first session, instance i1 with uid u1, is kept so the resend can
    // be shown to replace it.
    const auto firstId = vm()->chromeSessionPasses->at(0).id;
    offer("i1", {passJson(1, "u1")});  // sent again: moves to the end with a new identity
    offer("i1", {});                   // nothing offered: nothing changes

    const auto& sessions = vm()->chromeSessionPasses.get();
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(std::make_pair(sessions[0].instanceId, sessions[0].pass.uid),
              std::make_pair(std::string("i1"), std::string("u2")));
    EXPECT_EQ(std::make_pair(sessions[1].instanceId, sessions[1].pass.uid),
              std::make_pair(std::string("i2"), std::string("u1")));
    EXPECT_EQ(std::make_pair(sessions[2].instanceId, sessions[2].pass.uid),
              std::make_pair(std::string("i1"), std::string("u1")));
    EXPECT_NE(sessions[2].id, firstId);
    // Offers tied to an instance set no URL context and no current tab URL, yet they still raise
    // the list window.
    EXPECT_FALSE(vm()->urlDetectedDetails->has_value());
    EXPECT_FALSE(vm()->currentTabUrl->has_value());
    EXPECT_TRUE(vm()->showCredentialListWindow.get());

    // Without a shell nothing is brought forward, and nothing fails.
    shellExists = false;
    // With no shell, the session is still added and nothing fails.
    offer("i3", {passJson(5, "u5")});
    EXPECT_EQ(vm()->chromeSessionPasses->size(), 4u);
}

// The rule applied literally, one pass at a time: the session of the same instance and uid
// leaves, a new one joins at the end.
std::vector<quillmar::ChromeSession> offeredOneByOne(
    std::vector<quillmar::ChromeSession> sessions, const std::string& instance,
    const std::vector<quillmar::VanticReadPass>& passes) {
    // For each pass in turn, any session of this instance with the same uid is removed and a new
    // one is appended. For example, held (i1,u1),(i1,u2) offered u1 gives (i1,u2),(i1,u1).
    for (const auto& pass : passes) {
        std::erase_if(sessions, [&](const quillmar::ChromeSession& s) {
            return s.instanceId == instance && s.pass.uid == pass.uid;
        });
        sessions.push_back(quillmar::ChromeSession{.instanceId = instance, .pass = pass});
    }
    return sessions;
}

// A session to seed: instance, pass id and uid.
struct Held {
    std::string instance;
    std::int64_t id;
    std::string uid;
};

// Turns Held rows into sessions built with makePass.
std::vector<quillmar::ChromeSession> sessionsOf(const std::vector<Held>& held) {
    std::vector<quillmar::ChromeSession> sessions;
    for (const auto& h : held) {
        sessions.push_back(
            quillmar::ChromeSession{.instanceId = h.instance, .pass = makePass(h.id, h.uid)});
    }
    return sessions;
}

// Hundreds of sessions of three instances, and an offer in which most uids repeat.
std::vector<Held> manyHeld() {
    // i % 3 spreads the sessions over three instances, and i % 250 repeats uids across them. For
    // example, i = 251 gives instance i2 and uid u1.
    std::vector<Held> held;
    for (int i = 0; i < 600; ++i) {
        held.push_back({"i" + std::to_string(i % 3), i, "u" + std::to_string(i % 250)});
    }
    return held;
}

std::vector<Held> manyOffered() {
    std::vector<Held> offered;
    // Since 7 and 300 share no factor, offers 0 to 299 hit each uid once, and offer i + 300
    // repeats the uid of offer i. The instance field is left empty because the case supplies the
    // instance.
    for (int i = 0; i < 800; ++i) {
        offered.push_back({"", 10000 + i, "u" + std::to_string((i * 7) % 300)});
    }
    return offered;
}

// Each case checks the model's result against offeredOneByOne: same order, same instances, same
// passes. It also checks that kept sessions keep their ids and that offered ones get ids that are
// new and distinct.
TEST_F(EventDispatchTest, UrlDetectedForAnInstanceGivesWhatOfferingEachPassInTurnGives) {
    struct Case {
        const char* name;
        std::vector<Held> held;
        std::string instance;
        std::vector<Held> offered;  // instance unused
    };
    const Case cases[] = {
        {"into an empty list", {}, "i1", {{"", 1, "u1"}, {"", 2, "u2"}, {"", 3, "u3"}}},
        {"repeated uids in one offer: the last copy, at its place",
         {},
         "i1",
         {{"", 1, "u1"}, {"", 2, "u2"}, {"", 3, "u1"}, {"", 4, "u3"}, {"", 5, "u2"}}},
        {"a held pair moves to the end; other instances keep theirs",
         {{"i1", 1, "u1"}, {"i1", 2, "u2"}, {"i2", 3, "u1"}},
         "i1",
         {{"", 7, "u1"}}},
        {"several instances interleaved",
         {{"i2", 1, "u1"}, {"i1", 2, "u3"}, {"i3", 3, "u3"}, {"i1", 4, "u4"}, {"i1", 5, "u6"}},
         "i1",
         {{"", 10, "u4"}, {"", 11, "u5"}, {"", 12, "u3"}, {"", 13, "u4"}}},
        {"uids and instances compare exactly",
         {{"i1", 1, "U1"}, {"I1", 2, "u1"}, {"i1", 3, "u1 "}},
         "i1",
         {{"", 9, "u1"}}},
        {"an empty offer", {{"i1", 1, "u1"}, {"i2", 2, "u2"}}, "i1", {}},
        {"hundreds held and offered", manyHeld(), "i1", manyOffered()},
    };
    for (const auto& c : cases) {
        // The same starting list feeds both the model and the reference, so their ids can be
        // compared.
        const std::vector<quillmar::ChromeSession> before = sessionsOf(c.held);
        std::vector<quillmar::VanticReadPass> passes;
        json passesJson = json::array();
        for (const auto& offered : c.offered) {
            passes.push_back(makePass(offered.id, offered.uid));
            passesJson.push_back(passJson(offered.id, offered.uid));
        }
        vm()->chromeSessionPasses = before;
        deliver("db-event", dbEvent("urldetectedpass", "Pass",
                                    {{"weburl", "https://w.test"},
                                     {"passes", passesJson},
                                     {"clientid", "c"},
                                     {"instance_id", c.instance}}));

        const auto expected = offeredOneByOne(before, c.instance, passes);
        const auto& after = vm()->chromeSessionPasses.get();
        ASSERT_EQ(after.size(), expected.size()) << c.name;
        std::set<quillmar::Uuid> oldIds;
        for (const auto& session : before) {
            oldIds.insert(session.id);
        }
        std::set<quillmar::Uuid> seenIds;
        for (std::size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i].instanceId, expected[i].instanceId) << c.name << " at " << i;
            ASSERT_EQ(after[i].pass, expected[i].pass) << c.name << " at " << i;
            // A session kept keeps its identity; one offered gets a fresh one.
            EXPECT_EQ(after[i].id == expected[i].id, oldIds.contains(expected[i].id))
                << c.name << " at " << i;
            // No two sessions after the offer share an id.
            EXPECT_TRUE(seenIds.insert(after[i].id).second) << c.name << " at " << i;
        }
    }
}

// The closed event's data and the instances expected to remain, in order.
struct ClosedCase {
    std::string name;
    json data;
    std::vector<std::string> remainingInstances;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
    *os << c.name;
}

class ChromeSessionClosedTest : public ViewModelTest,
                                public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ChromeSessionClosedTest, RemovesTheSessionsOfTheNamedInstance) {
    vm()->chromeSessionPasses = {
        quillmar::ChromeSession{.instanceId = "abc", .pass = makePass(1, "u1")},
        quillmar::ChromeSession{.instanceId = "xyz", .pass = makePass(2, "u2")},
        quillmar::ChromeSession{.instanceId = "abc", .pass = makePass(3, "u3")},
        quillmar::ChromeSession{.instanceId = R"({"id":"abc"})", .pass = makePass(4, "u4")},
        quillmar::ChromeSession{.instanceId = "42", .pass = makePass(5, "u5")}};
    // A string is matched against instanceId as it stands. Any other value is matched by its JSON
    // text: the object matches the session whose id is its serialised text, and 42 matches "42".
    // The empty string and an unknown id match nothing.
    deliver("chrome-session-closed", GetParam().data);
    std::vector<std::string> remaining;
    for (const auto& session : vm()->chromeSessionPasses.get()) {
        remaining.push_back(session.instanceId);
    }
    EXPECT_EQ(remaining, GetParam().remainingInstances);
    // The last entry is the decode log, since this handler writes nothing of its own.
    EXPECT_EQ(logger.messagesFrom(1).back(), "Utility event decoded")
        << "this handler writes no log";
}

INSTANTIATE_TEST_SUITE_P(
    Ids, ChromeSessionClosedTest,
    ::testing::Values(
        ClosedCase{"String", "abc", {"xyz", R"({"id":"abc"})", "42"}},
        ClosedCase{"EmptyString", "", {"abc", "xyz", "abc", R"({"id":"abc"})", "42"}},
        ClosedCase{"ObjectByItsJsonText", {{"id", "abc"}}, {"abc", "xyz", "abc", "42"}},
        ClosedCase{"Number", 42, {"abc", "xyz", "abc", R"({"id":"abc"})"}},
        ClosedCase{"UnknownInstance", "nope", {"abc", "xyz", "abc", R"({"id":"abc"})", "42"}}),
    [](const auto& info) { return info.param.name; });

// --- Replies ---

TEST_F(EventDispatchTest, FirstThreeReplyReplacesTheListAlsoWithAnEmptyOne) {
    deliver("macfirstthreecredentials", {{"credentials", {passJson(1, "a"), passJson(2, "b")}}});
    EXPECT_EQ(vm()->passData->size(), 2u);
    // An empty array also replaces the list, leaving it empty.
    deliver("macfirstthreecredentials", {{"credentials", json::array()}});
    EXPECT_TRUE(vm()->passData->empty());
    // A misnamed key fails the whole reply's decode, and that is logged once.
    deliver("macfirstthreecredentials", {{"credential", json::array()}});
    EXPECT_EQ(logger.count("Failed to decode first three credentials response"), 1);
}

// A record that decodes replaces the held one, whether it comes as an object or as JSON text.
// Anything that is not a usable record, including an empty object, clears it. Only a non-object
// payload counts as a decode failure.
TEST_F(EventDispatchTest, PersonalInfoReplyWithoutAUsableRecordClearsThePreviousOne) {
    const json record = {{"version", 2},
                         {"uid", "me"},
                         {"name", "Me"},
                         {"typeofmaindata", "personal_information"},
                         {"fields", "U2FsdGVkX1..."},
                         {"onlyble", false},
                         {"createdate", "c"},
                         {"updatedate", "u"}};
    deliver("macpersonalinfo", {{"personal_info", record}});
    ASSERT_TRUE(vm()->personalInfo->has_value());
    deliver("macpersonalinfo", {{"personal_info", record.dump()}});  // held as text
    EXPECT_EQ((*vm()->personalInfo)->uid, "me");
    deliver("macpersonalinfo", {{"personal_info", {{"uid", "not a vault item"}}}});
    EXPECT_FALSE(vm()->personalInfo->has_value());
    deliver("macpersonalinfo", {{"personal_info", record}});
    deliver("macpersonalinfo", json::object());
    EXPECT_FALSE(vm()->personalInfo->has_value());
    deliver("macpersonalinfo", json::array());
    EXPECT_EQ(logger.count("Failed to decode personal info response"), 1);
}

// --- General and utility button events ---

TEST_F(EventDispatchTest, GeneralEventsMatchTheirTypeWhateverItsCase) {
    // General event types match without regard to case.
    deliver("generalevent", {{"type", "InitDone"}});
    EXPECT_TRUE(vm()->initDone.get());
    deliver("generalevent",
            {{"type", "LOGINDONE"}, {"data", {{"mobileno", "123"}, {"pass", "pw"}}}});
    EXPECT_EQ(vm()->phone.get(), "123");
    EXPECT_EQ(vm()->pass.get(), "pw");
    // logindone without a pass sets the phone and empties the pass.
    deliver("generalevent", {{"type", "logindone"}, {"data", {{"mobileno", "456"}}}});
    EXPECT_EQ(vm()->pass.get(), "");
    // With no inner data the event is dropped without a log entry, and the phone keeps 456.
    deliver("generalevent", {{"type", "logindone"}});  // no inner data: silent
    EXPECT_EQ(vm()->phone.get(), "456");
    deliver("generalevent",
            {{"type", "authdone"},
             {"data", {{"authdone", {{"mkey", true}, {"mkeytime", "t1"}, {"ble", false}}}}}});
    EXPECT_EQ(vm()->authDone.get(),
              (std::optional<quillmar::AuthDoneStruct>(quillmar::AuthDoneStruct{
                  .mkey = true, .mkeytime = "t1", .ble = false, .bletime = std::nullopt})));
    // The type is compared without trimming, so a leading space makes it unhandled.
    deliver("generalevent", {{"type", " initdone"}});
    EXPECT_EQ(logger.withMessage("Unhandled generalevent type").at(0).object,
              (json{{"type", " initdone"}}));
    // A payload with no type key fails to decode.
    deliver("generalevent", {{"kind", "logout"}});
    EXPECT_EQ(logger.count("Failed to decode generalevent response"), 1);
}

// Logout clears the credentials, the session values and the Bluetooth state, and closes the open
// windows. It leaves the connection and maxAuthTime as they were.
TEST_F(EventDispatchTest, LogoutClearsTheSessionAndTheListsButNotTheConnection) {
    connectAndSignIn("pp");
    shell.observe(*vm(), dispatcher);
    deliver("macfirstthreecredentials", {{"credentials", {passJson(1, "a")}}});
    deliver("db-event", dbEvent("searchpass", "Pass", {passJson(2, "b")}));
    deliver("macbleconnectionstatus",
            {{"is_connected", true}, {"device_name", "Ring"}, {"blefirstmsg", true}});
    vm()->showBiometric();
    run();
    shell.timeline.clear();

    deliver("generalevent", {{"type", "Logout"}});
    auto& m = *vm();
    EXPECT_FALSE(m.isAuthenticated.get());
    EXPECT_TRUE(m.pass.get().empty());
    EXPECT_TRUE(m.phone.get().empty());
    EXPECT_TRUE(m.passData->empty());
    EXPECT_TRUE(m.searchPassData->empty());
    EXPECT_FALSE(m.isBluetoothConnected.get());
    EXPECT_FALSE(m.bleFirstMessage.get());
    EXPECT_TRUE(m.isConnected.get());
    EXPECT_EQ(m.maxAuthTime.get(), 7) << "left as it was";
    EXPECT_FALSE(shell.openWindows.contains("Biometric Auth"));
    // No timer is scheduled or cancelled by the logout.
    EXPECT_EQ(dispatcher.scheduledCount(), 0u) << "the login retry is untouched (none pending)";
}

TEST_F(EventDispatchTest, UtilityButtonEvents) {
    vm()->currentTabUrl = std::string("https://before.test");
    // The form-window-closed event only writes its ignore message.
    deliver("utilitybuttonevent", {{"type", "UtilityFormWindowClosed"}});
    EXPECT_EQ(logger.count("Utility form window closed event ignored"), 1);
    // currenttabinfo without a weburl clears the URL held before.
    deliver("utilitybuttonevent", {{"type", "currenttabinfo"}, {"data", json::object()}});
    EXPECT_FALSE(vm()->currentTabUrl->has_value()) << "no weburl clears it";
    deliver("utilitybuttonevent", {{"type", "somethingelse"}});
    EXPECT_EQ(logger.count("Unhandled utilitybuttonevent type"), 1);
    // Data that is a string rather than an object fails the decode.
    deliver("utilitybuttonevent", "not an object");
    EXPECT_EQ(logger.count("Failed to decode utilitybuttonevent response"), 1);
}

TEST_F(EventDispatchTest, MacAuthAppDataThatDoesNotDecodeIsAnError) {
    // maxauthtime 1.5 does not decode as whole seconds, so the whole payload fails at error level
    // and the user stays signed out.
    deliver("macauthappdata",
            {{"isauth", true}, {"pass", "p"}, {"mobileno", "1"}, {"maxauthtime", 1.5}});
    EXPECT_EQ(logger.withMessage("Failed to decode mac auth app data payload").at(0).level,
              quillmar::LogLevel::error);
    EXPECT_FALSE(vm()->isAuthenticated.get());
}

// --- Bluetooth ---

struct BluetoothCase {
    std::string name;
    json event;
    std::function<void(const MainViewModel&)> check;
};

void PrintTo(const BluetoothCase& c, std::ostream* os) {
    *os << c.name;
}

class BluetoothEventTest : public ViewModelTest,
                           public ::testing::WithParamInterface<BluetoothCase> {};

// Every case starts from the same connected device with an error already set, so each case's check
// can see what changed.
TEST_P(BluetoothEventTest, SubTypeDecidesTheEffect) {
    // Start from a connected device whose first message has arrived, after a failed check.
    auto& m = *vm();
    m.isBluetoothConnected = true;
    m.bleDeviceName = std::string("Ring");
    m.bleFirstMessage = true;
    m.bleAuthError = std::string("B-002");
    deliver("bluetoothevent", GetParam().event);
    GetParam().check(m);
}

// Shared check for the cases that must change nothing.
const auto kBluetoothUnchanged = [](const MainViewModel& m) {
    EXPECT_TRUE(m.isBluetoothConnected.get());
    EXPECT_EQ(m.bleDeviceName.get(), std::optional<std::string>("Ring"));
    EXPECT_TRUE(m.bleFirstMessage.get());
    EXPECT_EQ(m.bleAuthError.get(), std::optional<std::string>("B-002"));
};

// Sub-types match without regard to case. blefirstmessage is read only under the key spelled
// blefirtstmsg, and the other spelling changes nothing. Reasons are trimmed before mapping, and
// unknown types or authresponse without data change nothing.
INSTANTIATE_TEST_SUITE_P(
    Events, BluetoothEventTest,
    ::testing::Values(
        BluetoothCase{"DeviceConnectedAnyCase",
                      {{"type", "DEVICECONNECTED"},
                       {"data", {{"is_connected", true}, {"device_name", "Band"}}}},
                      [](const MainViewModel& m) {
                          EXPECT_EQ(m.bleDeviceName.get(), std::optional<std::string>("Band"));
                          // A connected report resets the first-message flag.
                          EXPECT_FALSE(m.bleFirstMessage.get());
                      }},
        BluetoothCase{"DeviceReportedNotConnectedKeepsTheFirstMessageFlag",
                      {{"type", "deviceconnected"},
                       {"data", {{"is_connected", false}, {"device_name", "Band"}}}},
                      [](const MainViewModel& m) {
                          EXPECT_FALSE(m.isBluetoothConnected.get());
                          EXPECT_EQ(m.bleDeviceName.get(), std::optional<std::string>("Band"));
                          // A report of not connected still takes the device name but keeps the
                          // first-message flag.
                          EXPECT_TRUE(m.bleFirstMessage.get());
                      }},
        BluetoothCase{"DeviceDisconnectedWithoutData",
                      {{"type", "DeviceDisconnected"}},
                      [](const MainViewModel& m) {
                          EXPECT_FALSE(m.isBluetoothConnected.get());
                          EXPECT_FALSE(m.bleDeviceName->has_value());
                          EXPECT_FALSE(m.bleFirstMessage.get());
                      }},
        BluetoothCase{"FirstMessageUsesTheMisspeltKey",
                      {{"type", "blefirstmessage"}, {"data", {{"blefirtstmsg", false}}}},
                      [](const MainViewModel& m) { EXPECT_FALSE(m.bleFirstMessage.get()); }},
        BluetoothCase{"FirstMessageWithTheOtherSpellingIsDropped",
                      {{"type", "blefirstmessage"}, {"data", {{"blefirstmsg", false}}}},
                      kBluetoothUnchanged},
        BluetoothCase{"CommandErrorMapsItsReason",
                      {{"type", "commanderror"},
                       {"data", {{"commandpurpose", "enroll"}, {"reason", " SlotsFull\n"}}}},
                      [](const MainViewModel& m) {
                          // The reason " SlotsFull\n" is trimmed and matched without case, giving
                          // B-004.
                          EXPECT_EQ(m.bleAuthError.get(), std::optional<std::string>("B-004"));
                      }},
        BluetoothCase{"DeviceBusyWithoutData",
                      {{"type", "devicebusy"}},
                      [](const MainViewModel& m) {
                          // devicebusy sets C-001 even without data.
                          EXPECT_EQ(m.bleAuthError.get(), std::optional<std::string>("C-001"));
                      }},
        BluetoothCase{"Unknown", {{"type", "firmware"}}, kBluetoothUnchanged},
        BluetoothCase{"AuthResponseWithoutData", {{"type", "authresponse"}}, kBluetoothUnchanged}),
    [](const auto& info) { return info.param.name; });

// Failed checks map their reason, trimmed and without regard to case, to a code. Unknown or
// missing reasons fall back to B-001, and a failure never sets authDone.
TEST_F(EventDispatchTest, BluetoothFailureCodesFollowTheReason) {
    const std::vector<std::pair<json, std::string>> cases = {
        {"wrongfinger", "B-001"},   {"FingerNotMatched", "B-001"}, {"nofinger", "B-002"},
        {"failedtowrite", "B-003"}, {"duplicatefinger", "B-004"},  {"duplicateid", "B-004"},
        {"invalidid", "B-004"},     {"slotsfull", "B-004"},        {"DeviceBusy", "C-001"},
        {"\tnofinger ", "B-002"},   {"overheated", "B-001"},       {nullptr, "B-001"}};
    for (const auto& [reason, code] : cases) {
        json data = {{"authsuccess", false}, {"commandpurpose", "auth"}};
        if (!reason.is_null()) {
            data["reason"] = reason;
        }
        // Cleared before each case so every code comes from this delivery alone.
        vm()->bleAuthError = std::nullopt;
        deliver("bluetoothevent", {{"type", "AuthResponse"}, {"data", data}});
        EXPECT_EQ(vm()->bleAuthError.get(), std::optional<std::string>(code)) << reason.dump();
        EXPECT_FALSE(vm()->authDone->has_value());
    }
}

TEST_F(EventDispatchTest, SuccessfulFingerprintCheckStampsAuthDoneKeepingTheDesktopsPart) {
    // The clock is moved 61.7 s past the fixture's start. The stamp shows 61 s later, so the
    // fraction of a second is dropped.
    advanceSeconds(61.7);
    vm()->bleAuthError = std::string("B-001");
    deliver("bluetoothevent", {{"type", "authresponse"},
                               {"data", {{"authsuccess", true}, {"commandpurpose", "auth"}}}});
    EXPECT_EQ(vm()->authDone.get(),
              (std::optional<quillmar::AuthDoneStruct>(
                  quillmar::AuthDoneStruct{.mkey = false,
                                           .mkeytime = std::nullopt,
                                           .ble = true,
                                           .bletime = "2026-01-31T12:01:01Z"})));
    // A successful check clears any previous error.
    EXPECT_FALSE(vm()->bleAuthError->has_value());
    EXPECT_EQ(logger.withMessage("BLE auth success: authDone stamped").at(0).object,
              (json{{"bletime", "2026-01-31T12:01:01Z"}}));

    // The desktop's own authdone sets the mkey fields, which the next fingerprint success leaves
    // in place.
    deliver(
        "generalevent",
        {{"type", "authdone"},
         {"data",
          {{"authdone", {{"mkey", true}, {"mkeytime", "2026-01-31 11:00:00"}, {"ble", false}}}}}});
    advanceSeconds(60);
    deliver("bluetoothevent", {{"type", "authresponse"},
                               {"data", {{"authsuccess", true}, {"commandpurpose", "auth"}}}});
    // Only the ble fields are replaced, with the stamp now 121 s after the start.
    EXPECT_EQ(vm()->authDone.get(),
              (std::optional<quillmar::AuthDoneStruct>(
                  quillmar::AuthDoneStruct{.mkey = true,
                                           .mkeytime = "2026-01-31 11:00:00",
                                           .ble = true,
                                           .bletime = "2026-01-31T12:02:01Z"})));
}

// bleFirstMessage is copied from a status reply only while the device is connected. A disconnected
// reply clears the device name and keeps the flag.
TEST_F(EventDispatchTest, BluetoothStatusReplyCopiesTheFirstMessageFlagOnlyWhenConnected) {
    deliver("macbleconnectionstatus",
            {{"is_connected", true}, {"device_name", "Ring"}, {"blefirstmsg", true}});
    EXPECT_TRUE(vm()->isBluetoothConnected.get());
    EXPECT_TRUE(vm()->bleFirstMessage.get());
    deliver("macbleconnectionstatus",
            {{"is_connected", false}, {"device_name", "Ring"}, {"blefirstmsg", false}});
    EXPECT_FALSE(vm()->bleDeviceName->has_value());
    EXPECT_TRUE(vm()->bleFirstMessage.get());
    // A reply missing its other fields fails to decode.
    deliver("macbleconnectionstatus", {{"is_connected", false}});
    EXPECT_EQ(logger.count("Failed to decode BLE connection status response"), 1);
    // A string in place of an event object fails to decode.
    deliver("bluetoothevent", "[]");
    EXPECT_EQ(logger.count("Failed to decode bluetoothevent response"), 1);
}

}  // namespace
