// Clicks and re-arming on the main queue while the typing job types on its own thread, with the
// thread backend: runs never overlap, each armed click types at most once, and the fields are
// only ever touched on the main queue (ThreadSanitizer checks the last).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "input_fakes.hpp"
#include "input_manager.hpp"

namespace {

using quillmar::input::MouseEventType;

TEST(InputManagerThreads, ClicksAndReArmingWhileTypingGiveWholeRunsOneAtATime) {
    quillmar::dispatch::ThreadDispatcher dispatcher;
    qv_test::RecordingLogger logger;
    qv_test::Timeline timeline;
    auto clicks = std::make_shared<qv_test::FakeClickMonitor>();
    quillmar::InputEnvironment env;
    env.dispatcher = &dispatcher;
    env.logger = &logger;
    env.permissions = std::make_shared<qv_test::FakePermissions>();
    env.clicks = clicks;
    env.keyboard = std::make_shared<qv_test::RecordingPoster>(timeline);
    // Real waits, a hundred times shorter.
    env.sleep = [](quillmar::dispatch::Duration duration) {
        std::this_thread::sleep_for(duration / 100);
    };
    auto manager = std::make_unique<quillmar::InputManager>(std::move(env));
    auto& main = dispatcher.mainQueueDriver();
    main.async([&] { manager->startMouseMonitoring(); });

    // Another thread hands presses and re-arming to the main queue, as the monitor and the
    // shell do, faster than a run takes.
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::thread source([&] {
        for (int i = 0; i < kRounds; ++i) {
            main.async([&, i] {
                if (i % 3 == 0) {
                    manager->storedText = "xy";
                    manager->typingEnabled = true;
                }
                clicks->press(i % 5 == 4 ? MouseEventType::rightMouseDown
                                         : MouseEventType::leftMouseDown);
            });
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        main.async([&] { done = true; });
    });
    while (!done) {
        main.runPending();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    source.join();
    // Let the last run end.
    bool running = true;
    while (running) {
        main.runPending();
        std::atomic<bool> answer{true};
        main.async([&] { answer = manager->isRunInProgress(); });
        main.runPending();
        running = answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const auto lines = timeline.lines();
    int runs = 0;
    bool inRun = false;
    std::vector<std::string> run;
    for (const auto& line : lines) {
        if (line.rfind("begin", 0) == 0) {
            ASSERT_FALSE(inRun) << "a run began inside another";
            inRun = true;
            run.clear();
        }
        run.push_back(line);
        if (line == "end") {
            ASSERT_TRUE(inRun);
            inRun = false;
            ++runs;
            EXPECT_EQ(run, (std::vector<std::string>{"begin k7 k16", "down k7", "up k7", "down k16",
                                                     "up k16", "end"}));
        }
    }
    EXPECT_FALSE(inRun);
    EXPECT_GT(runs, 1);
    EXPECT_EQ(logger.count("Triggering text simulation"), runs);
    EXPECT_EQ(logger.count("Stored text cleared and typing disabled"), runs);
    manager.reset();  // joins the typing queue before the dispatcher goes
}

}  // namespace
