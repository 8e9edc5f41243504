// The utility client end to end against the desktop-app stand-in on loopback: port scan,
// handshake, both directions of the encrypted channel, bad input, reconnects and the outbound
// queue. One start-up per process, so the scenarios run in sequence and each ends with the
// client disconnected and scanning again.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "client_test_env.hpp"
#include "constants.hpp"
#include "support/desktop_app_standin.hpp"
#include "support/event_recorder.hpp"
#include "utils/logger/log_buffer.hpp"
#include "utils/websocketclient/utility_client.hpp"

namespace {

using qv_test::client_ports;
using qv_test::CoreLogCursor;
using qv_test::DesktopAppStandin;
using qv_test::EventRecorder;
using qv_test::eventually;
using qv_test::kConnectedEvent;
using qv_test::kDisconnectedEvent;
using qv_test::record_detail;
using Observed = DesktopAppStandin::Observed;

// Global set-up that gtest runs once, before the first test of the process: it starts the core and
// routes every utility event into the shared recorder, so each scenario afterwards sees one
// long-lived client and one event history.
class ClientEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qv_test::start_core_with_short_timings();
        // The callback is registered after the core is started and is never removed, so events
        // from all scenarios accumulate in the same recorder.
        register_utility_event_callback(&EventRecorder::callback);
    }
};
// Storing the result at namespace scope makes the registration happen during static
// initialisation, before the test runner starts; gtest takes ownership of the environment object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

// The recorder is never emptied between scenarios, so tests take a mark (the current size) and
// count only events after it, or compare against counts taken from zero.
EventRecorder& recorder() {
    return EventRecorder::instance();
}

// Read from the client's shared atomic flag, which the scenarios below expect to be true only once
// a session key has been agreed.
bool connected() {
    return vantic::ws_connected().load();
}

// Starts a stand-in and waits for the application to hear "connected".
std::unique_ptr<DesktopAppStandin> connect_standin(std::uint16_t port,
                                                   DesktopAppStandin::Options options = {}) {
    const auto mark = recorder().size();
    auto standin = std::make_unique<DesktopAppStandin>(port, std::move(options));
    EXPECT_TRUE(recorder().wait_for_count(mark, kConnectedEvent, 1)) << "no connected event";
    // The register message follows the key-exchange request that the stand-in already answered.
    EXPECT_TRUE(standin->wait_until([](const Observed& o) { return o.frames.size() >= 2; }));
    return standin;
}

// The desktop app quits; waits for the application to hear "disconnected".
void quit(std::unique_ptr<DesktopAppStandin>& standin) {
    // The mark comes before the reset so that only the disconnect caused by this quit is counted.
    const auto mark = recorder().size();
    standin.reset();
    EXPECT_TRUE(recorder().wait_for_count(mark, kDisconnectedEvent, 1));
}

// A round trip both ways proves the connection and its session key are still good.
void expect_channel_works(DesktopAppStandin& standin, const std::string& tag) {
    // The tag makes each probe's text unique, so matching the recorder's last event proves this
    // probe arrived rather than an earlier one, and that the decrypted text reached the
    // application unchanged.
    const std::string inbound = R"({"type":"generalevent","data":{"probe":")" + tag + R"("}})";
    standin.send_encrypted(inbound);
    EXPECT_TRUE(recorder().wait_until([&](const auto& events) {
        return !events.empty() && events.back() == inbound;
    })) << tag;
    const std::string outbound = R"({"type":"getpersonalinfo","data":{"probe":")" + tag + R"("}})";
    // An ASSERT inside this void helper returns only from the helper; the calling test goes on
    // running.
    ASSERT_TRUE(utility_ws_send_message(outbound.c_str()));
    EXPECT_TRUE(standin.wait_until([&](const Observed& o) {
        return !o.plaintexts.empty() && o.plaintexts.back() == outbound;
    })) << tag;
}

class UtilityClient : public ::testing::Test {
  protected:
    void TearDown() override {
        // Restores the callback's answer even when a scenario that set it to false failed before
        // restoring it itself.
        recorder().set_answer(true);
        // Each scenario leaves the client without a desktop app, scanning.
        EXPECT_TRUE(eventually([] { return !connected(); }));
    }
};

TEST_F(UtilityClient, ScansTheWholeRangeThenWaitsAndScansAgain) {
    const CoreLogCursor log;
    // Two scan lines prove the client ran a full scan with nothing listening, waited, and started
    // a second one.
    ASSERT_TRUE(eventually([&] {
        return log.count(
                   "websocketclient connect_with_fallback utility ws client: scanning ports") >= 2;
    }));
    const auto scans = log.with_message(
        "websocketclient connect_with_fallback utility ws client: scanning ports", "warning");
    ASSERT_FALSE(scans.empty());
    // The scan's detail names the first and last port of the configured range.
    EXPECT_EQ(record_detail(scans.front()),
              nlohmann::json({{"start", client_ports().first}, {"end", client_ports().last}}));
    const auto failures = log.with_message("utility ws client: connect failed", "warning");
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(record_detail(failures.front()),
              nlohmann::json({{"error",
                               "Internal error: websocketclient utility ws client: no "
                               "websocket server found"}}));
    // Compared against the recorder's total rather than a mark, so it holds only if no earlier
    // scenario in the process has delivered an event.
    EXPECT_EQ(recorder().size(), 0u) << "nothing reaches the application without a desktop app";
}

TEST_F(UtilityClient, SendIsRefusedUntilAKeyIsAgreed) {
    const CoreLogCursor log;
    // A null payload is checked before the connection, giving the single "payload is null" line.
    EXPECT_FALSE(utility_ws_send_message(nullptr));
    EXPECT_FALSE(utility_ws_send_message(R"({"type":"getpersonalinfo","data":{}})"));
    // With no key agreed, both non-null texts fail on the connection check, which is why there are
    // two "not connected" lines and no UTF-8 line even though this text is not valid UTF-8.
    EXPECT_FALSE(
        utility_ws_send_message("\xC3\x28 not utf-8"));  // the connection check comes first
    // Log lines may land after the call returns, so the counts are polled rather than read once.
    EXPECT_TRUE(eventually([&] {
        return log.count("utility ws client: send failed, payload is null", "warning") == 1 &&
               log.count("utility ws client: send failed, not connected", "warning") == 2;
    }));
    EXPECT_EQ(log.count("utility ws client: send failed, invalid utf8"), 0);
}

TEST_F(UtilityClient, HandshakeFramesInOrderWithNullVersionThenTrafficBothWays) {
    const CoreLogCursor log;
    auto standin = connect_standin(client_ports().at(2));
    ASSERT_TRUE(connected());

    const Observed seen = standin->observed();
    ASSERT_GE(seen.frames.size(), 2u);
    // The key-exchange request is always the first frame; rfind with position 0 is a starts-with
    // test, pinning sorted member order and the null alg while leaving the key's coordinates free.
    const std::string& request = seen.frames[0];
    EXPECT_EQ(
        request.rfind(
            R"({"data":{"clientid":"standin-client-1","publickey":{"alg":null,"crv":"P-256","ext":true,"key_ops":["deriveKey","deriveBits"],"kty":"EC","x":")",
            0),
        0u)
        << request;
    EXPECT_TRUE(request.ends_with(R"("}},"type":"doKeyExchange"})")) << request;
    const auto jwk = nlohmann::json::parse(request)["data"]["publickey"];
    // A P-256 coordinate is 32 bytes, and 32 bytes in unpadded base64url take 43 characters, so
    // both lengths check that full-size coordinates were sent.
    EXPECT_EQ(jwk["x"].get<std::string>().size(), 43u);
    EXPECT_EQ(jwk["y"].get<std::string>().size(), 43u);
    // The register message follows the request; its version is null because no version has been
    // given to the client at this point in the run.
    EXPECT_EQ(
        seen.frames[1],
        R"({"data":{"clientid":"standin-client-1","role":"mac_utility","version":null},"type":"utilityregister"})");
    EXPECT_EQ(seen.sessions_agreed, 1);

    // Secrets keep their log line but only their size.
    const auto key_lines = log.with_message("utility ws client: key exchange successful", "debug");
    ASSERT_EQ(key_lines.size(), 1u);
    // The encoded key keeps its log line, but its value is replaced by its length, the same 43
    // characters as a key coordinate.
    EXPECT_EQ(record_detail(key_lines[0]),
              nlohmann::json({{"encoded_key", "<redacted 43 bytes>"}}));

    // Outbound: the desktop app sees only an envelope on the wire.
    const std::string request_text = R"({"type":"getpersonalinfo","data":{}})";
    ASSERT_TRUE(utility_ws_send_message(request_text.c_str()));
    ASSERT_TRUE(standin->wait_until([&](const Observed& o) { return o.plaintexts.size() == 1; }));
    const Observed after_send = standin->observed();
    EXPECT_EQ(after_send.plaintexts[0], request_text);
    // The last frame is the sealed outbound text: the cipher envelope is itself JSON, carried as
    // an escaped string in "payload", and the plaintext type name must appear nowhere in it.
    const std::string& wire = after_send.frames.back();
    EXPECT_EQ(wire.rfind(R"({"data":{"payload":"{\"encrypted\":\")", 0), 0u) << wire;
    EXPECT_TRUE(wire.ends_with(R"("},"type":"encrypted"})")) << wire;
    EXPECT_EQ(wire.find("getpersonalinfo"), std::string::npos);

    // Inbound: the decrypted text reaches the application unchanged.
    const std::string event = R"({"type":"macfirstthreecredentials","data":{"passes":[]}})";
    standin->send_encrypted(event);
    ASSERT_TRUE(recorder().wait_until([&](const auto& events) { return events.back() == event; }));

    ASSERT_TRUE(eventually([&] {
        return log.count("utility ws client: send_outbound_message sent successfully") == 1 &&
               log.count("utility ws client: processing encrypted message") == 1;
    }));
    // The preview is redacted to the request's length: the text
    // {"type":"getpersonalinfo","data":{}} is 36 characters.
    EXPECT_EQ(record_detail(log.with_message("utility ws client: send_outbound_message called")[0]),
              nlohmann::json({{"payload_preview", "<redacted 36 bytes>"}}));
    EXPECT_EQ(record_detail(log.with_message("utility ws client: processing encrypted message")[0]),
              nlohmann::json({{"message", fmt::format("<redacted {} bytes>", event.size())}}));
    EXPECT_EQ(record_detail(log.with_message("utility ws client: decrypting message")[0]),
              nlohmann::json({{"secretkey", "<redacted 43 bytes>"}}));
    EXPECT_EQ(log.count("utility ws client: message queued successfully", "info"), 1);

    // From the client_id on, nothing on this connection was worth a warning.
    for (const auto& record : log.warnings_or_worse()) {
        const std::string message = record["message"];
        EXPECT_TRUE(message ==
                        "websocketclient connect_with_fallback utility ws client: scanning ports" ||
                    message == "utility ws client: connect failed")
            << record.dump();
    }

    // Connected, a text that is not UTF-8 is refused and says where it goes wrong.
    const CoreLogCursor refusal_log;
    // "ok " is three bytes, so the cut sequence starts at index 3, which is what the expected
    // detail reports.
    EXPECT_FALSE(utility_ws_send_message("ok \xE2\x82 cut"));
    ASSERT_TRUE(eventually([&] {
        return refusal_log.count("utility ws client: send failed, invalid utf8", "warning") == 1;
    }));
    EXPECT_EQ(
        record_detail(refusal_log.with_message("utility ws client: send failed, invalid utf8")[0]),
        nlohmann::json({{"error", "invalid utf-8 sequence of 2 bytes from index 3"}}));
    quit(standin);
}

TEST_F(UtilityClient, ASecondClientIdBeforeTheAnswerOnlyRegistersAgain) {
    DesktopAppStandin::Options silent_about_keys;
    // With the key exchange never answered, the client stays connected at the socket level but has
    // no session key.
    silent_about_keys.answer_key_exchange = false;
    DesktopAppStandin standin(client_ports().at(1), silent_about_keys);
    // Exactly two frames: one request and one register, with nothing retried while the answer is
    // outstanding.
    ASSERT_TRUE(standin.wait_until([](const Observed& o) { return o.frames.size() == 2; }));

    const CoreLogCursor log;
    // A new client id before any answer brings only a fresh register frame, not a second
    // key-exchange request.
    standin.send_client_id("second-id");
    ASSERT_TRUE(standin.wait_until([](const Observed& o) { return o.frames.size() == 3; }));
    EXPECT_EQ(
        standin.observed().frames[2],
        R"({"data":{"clientid":"second-id","role":"mac_utility","version":null},"type":"utilityregister"})");

    // An "encrypted" message before any key is lost, and the connection stays up.
    standin.send_text(R"({"type":"encrypted","data":{"payload":"{}"}})");
    // The third id's register arriving as frame 4 proves the earlier bogus encrypted frame was
    // handled without closing the connection.
    standin.send_client_id("third-id");
    ASSERT_TRUE(standin.wait_until([](const Observed& o) { return o.frames.size() == 4; }));
    EXPECT_TRUE(eventually([&] {
        return log.count("utility ws client: decrypting message", "debug") == 1 &&
               log.count("utility ws client: decrypt blocked, key not set", "error") == 1 &&
               log.count("utility ws client: message handling failed", "warning") == 1;
    }));
    // Without an agreed key the client reports itself not connected and refuses sends, and the
    // application has heard no unmatched connected event.
    EXPECT_FALSE(connected());
    EXPECT_FALSE(utility_ws_send_message(R"({"type":"bleconnect","data":{}})"));
    // One accepted connection means the client never dropped and rescanned during this scenario.
    EXPECT_EQ(standin.observed().connections_accepted, 1);
    EXPECT_EQ(recorder().count_from(0, kConnectedEvent),
              recorder().count_from(0, kDisconnectedEvent));
}

TEST_F(UtilityClient, ASecondClientIdAfterTheKeyExchangeRenewsTheKeySilently) {
    auto standin = connect_standin(client_ports().at(2));
    const auto mark = recorder().size();
    const CoreLogCursor log;

    standin->send_client_id("renewed-id");
    const std::string renewed_register =
        R"({"data":{"clientid":"renewed-id","role":"mac_utility","version":null},"type":"utilityregister"})";
    ASSERT_TRUE(standin->wait_until([&](const Observed& o) {
        return o.sessions_agreed == 2 && o.frames.back() == renewed_register;
    }));
    const Observed seen = standin->observed();
    // The frame before the renewed register is the new key-exchange request carrying the renewed
    // id.
    EXPECT_EQ(seen.frames[seen.frames.size() - 2].rfind(
                  R"({"data":{"clientid":"renewed-id","publickey":)", 0),
              0u);
    // The stand-in now seals with the renewed key only: traffic proves the client switched.
    expect_channel_works(*standin, "renewed");

    // An answer nobody asked for changes nothing.
    standin->send_unsolicited_key_exchange();
    ASSERT_TRUE(eventually([&] {
        // A key-exchange answer with no pending request is logged and ignored; the probe after it
        // shows the renewed key is still in use.
        return log.count("utility ws client: key exchange missing state", "warning") == 1;
    }));
    expect_channel_works(*standin, "after unsolicited");

    // The renewal is invisible to the application: no connected event since the mark, and the
    // cursor, opened after the first exchange, sees only the renewal's single success line.
    EXPECT_EQ(recorder().count_from(mark, kConnectedEvent), 0);
    EXPECT_EQ(log.count("utility ws client: key exchange successful"), 1);
    quit(standin);
}

TEST_F(UtilityClient, BadFramesOfEveryKindLeaveTheConnectionUp) {
    auto standin = connect_standin(client_ports().at(0));
    // One bad input: how to send it, the exact warnings-or-worse lines it must cause (message and
    // level, order ignored), and optionally the detail of the first listed line; a null detail
    // skips that check.
    struct BadFrame {
        const char* name;
        std::function<void(DesktopAppStandin&)> send;
        std::vector<std::pair<std::string, std::string>> lines;  // message, level
        nlohmann::json detail_of_first = nullptr;
    };
    const std::vector<BadFrame> cases = {
        {"not JSON",
         [](auto& s) { s.send_text("hello"); },
         {{"utility ws client: unexpected plaintext message", "warning"},
          {"utility ws client: message handling failed", "warning"}},
         {{"error", "expected value at line 1 column 1"}}},
        {"unknown type",
         [](auto& s) { s.send_text(R"({"type":"Client_id","data":{"id":"x"}})"); },
         {{"utility ws client: unexpected plaintext message", "warning"},
          {"utility ws client: message handling failed", "warning"}}},
        {"record before its type, refused once the type is known",
         [](auto& s) { s.send_text(R"({"data":["a","b"],"type":"client_id"})"); },
         {{"utility ws client: unexpected plaintext message", "warning"},
          {"utility ws client: message handling failed", "warning"}},
         {{"error", "invalid length 2, expected 1 element in sequence at line 1 column 37"}}},
        {"binary frame", [](auto& s) { s.send_binary("\x01\x02"); }, {}},
        {"ping", [](auto& s) { s.ping(); }, {}},
        {"tampered envelope",
         [](auto& s) { s.send_tampered_envelope(R"({"type":"generalevent","data":{}})"); },
         {{"utility ws client: decrypt failed", "error"},
          {"utility ws client: message handling failed", "warning"}}},
        {"envelope sealed with other additional data",
         [](auto& s) { s.send_wrongly_sealed_envelope(R"({"type":"generalevent","data":{}})"); },
         {{"utility ws client: decrypt failed", "error"},
          {"utility ws client: message handling failed", "warning"}}},
        {"payload that is no envelope",
         [](auto& s) {
             s.send_text(R"({"type":"encrypted","data":{"payload":"not an envelope"}})");
         },
         {{"utility ws client: decrypt failed", "error"},
          {"utility ws client: message handling failed", "warning"}},
         {{"error", "Internal error: Decryption failure"}}},
        {"unsolicited key exchange",
         [](auto& s) { s.send_unsolicited_key_exchange(); },
         {{"utility ws client: key exchange missing state", "warning"}}},
    };
    // Each case's probe delivers exactly one inbound event, so the total since this mark is
    // checked against the number of cases after the loop.
    const auto events_before = recorder().size();
    int probe = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cursor per case keeps each case's log lines apart from the others.
        const CoreLogCursor log;
        c.send(*standin);
        // Frames are served in order, so the probe's arrival means the bad frame was handled.
        expect_channel_works(*standin, std::to_string(++probe));
        // Exactly one successful outbound send per case: the probe's own reply, and nothing from
        // the bad frame.
        EXPECT_TRUE(eventually([&] {
            return log.count("utility ws client: send_outbound_message sent successfully") == 1;
        }));
        std::vector<std::pair<std::string, std::string>> warnings;
        for (const auto& record : log.warnings_or_worse()) {
            warnings.emplace_back(record["message"], record["level"]);
        }
        // Both lists are sorted because only the set of lines matters, not the order they were
        // logged in.
        std::sort(warnings.begin(), warnings.end());
        auto expected = c.lines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(warnings, expected);
        if (!c.detail_of_first.is_null()) {
            // The detail is taken from the case's first listed line, which is not necessarily the
            // first line logged.
            EXPECT_EQ(record_detail(log.with_message(c.lines.front().first).at(0)),
                      c.detail_of_first);
        }
    }
    // The application heard only the probes, and the connection never dropped.
    EXPECT_EQ(recorder().size() - events_before, cases.size());
    // Only the ping case makes the client answer, so exactly one pong arrives.
    EXPECT_EQ(standin->observed().pongs_received, 1);
    EXPECT_EQ(standin->observed().connections_accepted, 1);
    quit(standin);
}

TEST_F(UtilityClient, DecryptedTextsAreDeliveredAsTheyAreUnlessTheyHoldANulByte) {
    auto standin = connect_standin(client_ports().at(0));
    const CoreLogCursor log;

    // The length argument keeps the embedded nul, making an 8-byte text whose nul sits at position
    // 5.
    standin->send_encrypted(std::string("abcde\0fg", 8));
    standin->send_encrypted("not JSON at all");
    // Sealed texts are delivered in order, so seeing the second means the first was already
    // handled; the first, with its nul, never reaches the application.
    ASSERT_TRUE(recorder().wait_until([](const auto& e) { return e.back() == "not JSON at all"; }));
    EXPECT_EQ(recorder().count_from(0, "abcde"), 0);
    ASSERT_TRUE(eventually([&] {
        return log.count("websocketclient utility ws client: invalid payload for callback",
                         "error") == 1;
    }));
    EXPECT_EQ(record_detail(log.with_message(
                  "websocketclient utility ws client: invalid payload for callback")[0]),
              nlohmann::json({{"error", "nul byte found in provided data at position: 5"}}));

    // A callback that answers false costs one warning per event and nothing else.
    recorder().set_answer(false);
    standin->send_encrypted("first refused");
    standin->send_encrypted("second refused");
    ASSERT_TRUE(recorder().wait_until([](const auto& e) { return e.back() == "second refused"; }));
    recorder().set_answer(true);
    EXPECT_TRUE(eventually([&] {
        return log.count("websocketclient utility ws client: utility event callback returned false",
                         "warning") == 2;
    }));
    expect_channel_works(*standin, "after refusals");
    quit(standin);
}

TEST_F(UtilityClient, VersionGivenByTheApplicationIsRegistered) {
    set_utility_version("3.1.4");
    auto standin = connect_standin(client_ports().at(0));
    EXPECT_EQ(
        standin->observed().frames.at(1),
        R"({"data":{"clientid":"standin-client-1","role":"mac_utility","version":"3.1.4"},"type":"utilityregister"})");
    quit(standin);
}

TEST_F(UtilityClient, CloseOrDropGivesOneDisconnectedEventAndARescan) {
    // One way for the desktop app to end a connection, whether a key was agreed first, how many
    // disconnected events the application should hear, and whether the client logs a receive
    // error.
    struct Ending {
        const char* name;
        bool answer_key_exchange;
        std::function<void(DesktopAppStandin&)> end;
        int disconnected_events;
        bool receive_error;  // logged as one, or ended quietly
    };
    const std::vector<Ending> cases = {
        {"close frame after the key exchange", true, [](auto& s) { s.close(); }, 1, false},
        {"TCP dropped after the key exchange", true, [](auto& s) { s.drop(); }, 1, true},
        {"close frame before any key exchange", false, [](auto& s) { s.close(); }, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopAppStandin::Options options;
        options.answer_key_exchange = c.answer_key_exchange;
        DesktopAppStandin standin(client_ports().at(3), options);
        ASSERT_TRUE(standin.wait_until([](const Observed& o) { return o.frames.size() >= 2; }));
        if (c.answer_key_exchange) {
            ASSERT_TRUE(eventually(connected));
        }
        const auto mark = recorder().size();
        const CoreLogCursor log;
        c.end(standin);
        // The client scans again and comes back to the same desktop app.
        ASSERT_TRUE(
            standin.wait_until([](const Observed& o) { return o.connections_accepted == 2; }));
        EXPECT_EQ(recorder().count_from(mark, kDisconnectedEvent), c.disconnected_events);
        if (c.receive_error) {
            EXPECT_TRUE(eventually(
                [&] { return log.count("utility ws client: receive error", "warning") == 1; }));
        } else {
            EXPECT_EQ(log.count("utility ws client: receive error"), 0);
        }
        if (c.answer_key_exchange) {
            ASSERT_TRUE(eventually(connected));
            // After the reconnect, a full round trip proves a new key was agreed on the new
            // connection.
            expect_channel_works(standin, c.name);
        }
    }
}

TEST_F(UtilityClient, HugeFramesBeforeAnyKeyNeitherFillTheLogNorPassTheReadLimit) {
    // Whatever listens on the port may send before a key is agreed.
    DesktopAppStandin::Options options;
    options.answer_key_exchange = false;
    DesktopAppStandin standin(client_ports().at(2), options);
    ASSERT_TRUE(standin.wait_until([](const Observed& o) { return o.frames.size() >= 2; }));

    const CoreLogCursor log;
    // Sixty-four frames of one mebibyte each are sent before any key, the first kind of input a
    // stray listener on the port could produce.
    constexpr int kFrames = 64;
    const std::string mebibyte(1 << 20, 'a');
    for (int i = 0; i < kFrames; ++i) {
        standin.send_text(mebibyte);
    }
    ASSERT_TRUE(eventually(
        [&] { return log.count("utility ws client: handling message", "debug") == kFrames; },
        std::chrono::seconds(60)));
    // Every frame is logged, each cut to its head with its length noted.
    const std::string kept = std::string(4096, 'a') + " ... (1048576 bytes)";
    for (const auto& record : log.with_message("utility ws client: handling message")) {
        EXPECT_EQ(record_detail(record), nlohmann::json({{"message", kept}}));
    }
    // Truncation keeps the log buffer's text under its byte budget, however much was received.
    EXPECT_LT(vantic::log_buffer_text_bytes(), vantic::kLogBufferByteBudget);
    EXPECT_EQ(standin.observed().connections_accepted, 1);

    // A frame past the read limit ends the connection; the client scans again and comes back.
    standin.send_text(std::string(9 << 20, 'a'));
    ASSERT_TRUE(standin.wait_until([](const Observed& o) { return o.connections_accepted == 2; }));
    EXPECT_TRUE(
        eventually([&] { return log.count("utility ws client: receive error", "warning") == 1; }));
    const auto error = log.with_message("utility ws client: receive error");
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(
        record_detail(error[0]),
        nlohmann::json({{"error", "The WebSocket message exceeded the locally configured limit"}}));
    // The frame over the limit was never read, so never logged.
    int cut_frames = 0;
    for (const auto& record : log.with_message("utility ws client: handling message")) {
        cut_frames += record_detail(record) == nlohmann::json({{"message", kept}}) ? 1 : 0;
    }
    EXPECT_EQ(cut_frames, kFrames);
}

TEST_F(UtilityClient, ASilentPortIsSkippedAfterItsTimeout) {
    qv_test::SilentTcpServer silent(client_ports().at(0));
    auto standin = connect_standin(client_ports().at(1));
    EXPECT_GE(silent.accepted(), 1);
    // The client gave up on the silent port and closed its socket there.
    EXPECT_TRUE(silent.wait_until_closed_by_peer(1, std::chrono::seconds(5)));
    quit(standin);
}

TEST_F(UtilityClient, OfTwoDesktopAppsTheLowerPortWins) {
    auto first = connect_standin(client_ports().at(6));
    // Both listen before the client scans again.
    DesktopAppStandin lower(client_ports().at(3));
    DesktopAppStandin higher(client_ports().at(5));
    quit(first);
    ASSERT_TRUE(lower.wait_until([](const Observed& o) { return o.sessions_agreed == 1; }));
    ASSERT_TRUE(eventually(connected));
    EXPECT_EQ(higher.observed().connections_accepted, 0);
}

TEST_F(UtilityClient, WhileTheTaskIsStalledThe65thTextIsRefused) {
    auto standin = connect_standin(client_ports().at(2));
    const CoreLogCursor log;
    // Stalling the application callback on this event holds the client's task, so nothing drains
    // the outbound queue while texts are added.
    recorder().stall_on("stall");
    standin->send_encrypted("stall");
    ASSERT_TRUE(recorder().wait_until_stalled());

    std::vector<std::string> texts;
    // The queue takes 64 texts while nothing drains it, and the 65th send is refused at once.
    for (int i = 0; i < 64; ++i) {
        texts.push_back(R"({"type":"searchcredentials","data":{"n":")" + std::to_string(i) +
                        R"("}})");
        EXPECT_TRUE(utility_ws_send_message(texts.back().c_str())) << i;
    }
    EXPECT_FALSE(utility_ws_send_message(R"({"type":"searchcredentials","data":{"n":"64"}})"));
    recorder().release();

    ASSERT_TRUE(standin->wait_until([](const Observed& o) { return o.plaintexts.size() == 64; }));
    // After the release, all 64 texts arrive in the order they were sent.
    EXPECT_EQ(standin->observed().plaintexts, texts);
    ASSERT_TRUE(
        eventually([&] { return log.count("utility ws client: send failed, channel full") == 1; }));
    EXPECT_EQ(record_detail(log.with_message("utility ws client: send failed, channel full")[0]),
              nlohmann::json({{"error", "no available capacity"}}));
    quit(standin);
}

TEST_F(UtilityClient, TextsQueuedAcrossAReconnectAreSentAfterTheNewKeyExchange) {
    auto standin = connect_standin(client_ports().at(4));
    const CoreLogCursor log;
    // The channel is still reported up while the application hears "disconnected", so texts
    // sent in that moment are accepted and outlive the connection.
    recorder().stall_on(kDisconnectedEvent);
    standin->drop();
    ASSERT_TRUE(recorder().wait_until_stalled());
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) {
        texts.push_back(R"({"type":"requestcurrenttaburl","data":{"n":")" + std::to_string(i) +
                        R"("}})");
        EXPECT_TRUE(utility_ws_send_message(texts.back().c_str()));
    }
    // After the release, the client rescans, reconnects and agrees a new key before it sends the
    // queued texts.
    recorder().release();

    ASSERT_TRUE(standin->wait_until([](const Observed& o) { return o.plaintexts.size() == 5; }));
    const Observed seen = standin->observed();
    EXPECT_EQ(seen.plaintexts, texts);
    EXPECT_EQ(seen.connections_accepted, 2);
    // On the new connection: request, register, then the five texts.
    ASSERT_GE(seen.frames.size(), 7u);
    // The last seven frames are the new connection's request and register followed by the five
    // queued texts, each sealed under the new key.
    const auto tail = std::vector<std::string>(seen.frames.end() - 7, seen.frames.end());
    EXPECT_NE(tail[0].find(R"("type":"doKeyExchange")"), std::string::npos);
    EXPECT_NE(tail[1].find(R"("type":"utilityregister")"), std::string::npos);
    for (int i = 2; i < 7; ++i) {
        EXPECT_NE(tail[i].find(R"("type":"encrypted")"), std::string::npos) << i;
    }
    // No queued text was tried with a missing key or failed to send.
    EXPECT_EQ(log.count("utility ws client: outbound blocked, key not set"), 0);
    EXPECT_EQ(log.count("utility ws client: outbound send failed"), 0);
    quit(standin);
}

TEST_F(UtilityClient, AReplayedConnectedEventNeverFollowsDisconnected) {
    auto standin = connect_standin(client_ports().at(2));
    const auto mark = recorder().size();
    recorder().stall_on(kDisconnectedEvent);
    standin->drop();
    ASSERT_TRUE(recorder().wait_until_stalled());
    // A replay due while the client is telling the application "disconnected"...
    vantic::schedule_connection_event_replay();
    // The sleep gives the replay time to come due before the stall is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    recorder().release();
    // ...finds the channel down and stays silent; the next event is the reconnect's own.
    ASSERT_TRUE(recorder().wait_for_count(mark, kConnectedEvent, 1));
    const auto events = recorder().events();
    EXPECT_EQ(
        std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(mark), events.end()),
        (std::vector<std::string>{kDisconnectedEvent, kConnectedEvent}));
    EXPECT_EQ(standin->observed().connections_accepted, 2);
    quit(standin);
}

}  // namespace
