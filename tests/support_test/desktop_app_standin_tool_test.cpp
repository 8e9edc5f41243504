// The stand-in program that tests of the real application drive: its transcript on stdout and
// its commands on stdin, against the core library's own client in this process.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "quillmar_vantic.h"
#include "src/utils/websocketclient/client_test_env.hpp"
#include "support/child_process.hpp"
#include "support/event_recorder.hpp"

namespace {

using namespace std::chrono_literals;
using qv_test::ChildProcess;
using qv_test::EventRecorder;

const std::string kTool = QV_STANDIN_TOOL;

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

TEST(DesktopAppStandinTool, TellsWhatHappensAndSendsWhatItIsTold) {
    register_utility_event_callback(&EventRecorder::callback);
    qv_test::start_core_with_short_timings();
    const std::string port = std::to_string(qv_test::client_ports().at(2));
    auto tool = ChildProcess::start({kTool, "--port", port});
    ASSERT_NE(tool, nullptr);

    EXPECT_TRUE(tool->waitForLine("listening " + port, 10s));
    EXPECT_TRUE(tool->waitForLine("connected", 10s));
    EXPECT_TRUE(tool->waitForLine("session", 10s));
    // The registration comes in the clear and is told as it came.
    const auto registration = tool->waitForLine(
        [](const std::string& l) {
            return startsWith(l, "plaintext ") && l.find("utilityregister") != std::string::npos;
        },
        10s);
    ASSERT_TRUE(registration);
    const auto message = nlohmann::json::parse(registration->substr(10));
    EXPECT_EQ(message["data"]["role"], "mac_utility");

    // A sealed message from the client is told opened.
    ASSERT_TRUE(
        EventRecorder::instance().wait_until([](const auto& events) { return !events.empty(); }));
    ASSERT_TRUE(utility_ws_send_message(R"({"type":"getpersonalinfo","data":{}})"));
    EXPECT_TRUE(tool->waitForLine(R"(plaintext {"type":"getpersonalinfo","data":{}})", 10s));

    // "send" seals the text for the client, which hands it to the application unchanged.
    const std::string event = R"({"type":"generalevent","data":{"text":"héllo"}})";
    ASSERT_TRUE(tool->writeLine("send " + event));
    EXPECT_TRUE(EventRecorder::instance().wait_until([&](const auto& events) {
        return std::find(events.begin(), events.end(), event) != events.end();
    }));

    ASSERT_TRUE(tool->writeLine("quit"));
    const auto status = tool->waitForExit(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(DesktopAppStandinTool, RefusesABadCommandLineAndEndsWithItsInput) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {{}, 2},
        {{"--port"}, 2},
        {{"--port", "0"}, 2},
        {{"--port", "65536"}, 2},
        {{"--port", "12x"}, 2},
        {{"--prot", "10001"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto tool = ChildProcess::start(argv);
        ASSERT_NE(tool, nullptr);
        const auto status = tool->waitForExit(10s);
        ASSERT_TRUE(status);
        EXPECT_EQ(WEXITSTATUS(*status), c.exitCode) << ::testing::PrintToString(c.arguments);
    }

    // A port already taken: a clear failure, not a silent stand-in.
    const std::string port = std::to_string(qv_test::free_port_block(1).first);
    auto first = ChildProcess::start({kTool, "--port", port});
    ASSERT_TRUE(first->waitForLine("listening " + port, 10s));
    auto second = ChildProcess::start({kTool, "--port", port});
    const auto refused = second->waitForExit(10s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(WEXITSTATUS(*refused), 1);
    EXPECT_TRUE(second->waitForErrorText("cannot listen on 127.0.0.1:" + port, 2s));

    first->closeInput();  // the end of its input ends it too
    const auto status = first->waitForExit(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
