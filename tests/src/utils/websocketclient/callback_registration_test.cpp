// The utility-event callback registered late: events before it are lost, a registration while
// the channel is up replays "connected" once, and the slot takes one callback only. Its own
// process, because the callback slot is set once per process.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "client_test_env.hpp"
#include "constants.hpp"
#include "support/desktop_app_standin.hpp"
#include "support/event_recorder.hpp"

namespace {

using qv_test::client_ports;
using qv_test::CoreLogCursor;
using qv_test::DesktopAppStandin;
using qv_test::EventRecorder;
using qv_test::eventually;
using qv_test::kConnectedEvent;

bool other_callback(const char*) {
    return true;
}

TEST(CallbackRegistration, BeforeStartUpSendingAnswersFalseAsWhenDisconnected) {
    // The core keeps its host process alive and simply refuses.
    EXPECT_FALSE(utility_ws_send_message(R"({"type":"getpersonalinfo","data":{}})"));
    EXPECT_FALSE(utility_ws_send_message(nullptr));
    const auto records = qv_test::core_log_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["message"], "utility ws client: send failed, not connected");
    EXPECT_EQ(records[1]["message"], "utility ws client: send failed, payload is null");
}

TEST(CallbackRegistration, LateRegistrationReplaysConnectedOnceAndNothingElse) {
    qv_test::start_core_with_short_timings();
    EventRecorder& recorder = EventRecorder::instance();
    {
        const CoreLogCursor log;
        register_utility_event_callback(nullptr);
        EXPECT_EQ(vantic::utility_event_callback_slot().load(), nullptr);
        EXPECT_TRUE(eventually([&] {
            return log.count("utility event callback is null; not registered", "warning") == 1;
        }));
    }

    const CoreLogCursor log;
    DesktopAppStandin standin(client_ports().at(1));
    ASSERT_TRUE(eventually([] { return vantic::ws_connected().load(); }));
    standin.send_encrypted("said before anyone listened");
    ASSERT_TRUE(eventually([&] {
        return log.count("websocketclient utility ws client: utility event callback not registered",
                         "warning") == 2;  // "connected" and the message
    }));

    register_utility_event_callback(&EventRecorder::callback);
    ASSERT_TRUE(recorder.wait_until([](const auto& events) { return !events.empty(); }));
    EXPECT_TRUE(eventually([&] {
        return log.count("utility event callback registered successfully", "info") == 1 &&
               log.count(
                   "utility ws client: replaying connection event after callback registration",
                   "info") == 1;
    }));
    // The next event proves nothing else was pending before it.
    standin.send_encrypted("after registration");
    ASSERT_TRUE(recorder.wait_until([](const auto& events) { return events.size() == 2; }));
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{kConnectedEvent, "after registration"}));

    register_utility_event_callback(&other_callback);
    EXPECT_EQ(vantic::utility_event_callback_slot().load(), &EventRecorder::callback);
    EXPECT_TRUE(eventually(
        [&] { return log.count("utility event callback already registered", "warning") == 1; }));
}

}  // namespace
