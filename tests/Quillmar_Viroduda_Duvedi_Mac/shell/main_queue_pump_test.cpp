// The Qt main-queue pump with the core bridge in front of it: work queued from any thread runs
// on the Qt loop in FIFO order, and shutting down while 8 threads keep queueing posts nothing
// afterwards and runs nothing late.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "core_bridge.hpp"
#include "dispatch/main_queue.hpp"
#include "fake_core.hpp"
#include "main_queue_pump.hpp"

namespace {

using qv_test::FakeCore;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "pump_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// Turns the Qt loop until `done` holds or 10 s pass.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(MainQueuePump, RunsWorkFromOtherThreadsInOrderOnTheLoop) {
    application();
    auto queue = std::make_shared<quillmar::dispatch::MainQueue>();
    std::vector<int> ran;
    queue->async([&] { ran.push_back(0); });  // queued before the pump: runs once it starts
    quillmar::MainQueuePump pump(*queue);
    std::thread worker([&] {
        for (int i = 1; i <= 500; ++i) {
            queue->async([&, i] { ran.push_back(i); });
        }
    });
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return ran.size() == 501; }));
    for (int i = 0; i <= 500; ++i) {
        EXPECT_EQ(ran[i], i);
    }
}

// Counts the client's work; touched on the main thread only.
class CountingClient final : public quillmar::CoreBridgeClient {
  public:
    void processTextWriteRequest(std::string) override { ++texts; }
    void receiveUtilityEvent(std::string) override { ++events; }
    int texts = 0;
    int events = 0;
};

TEST(MainQueuePump, ShutdownWhileEightThreadsQueueLeavesNothingToRunLate) {
    application();
    FakeCore::reset(R"({"success":true})");
    auto queue = std::make_shared<quillmar::dispatch::MainQueue>();
    qv_test::RecordingLogger logger;
    CountingClient client;
    quillmar::CoreBridge::Environment environment;
    environment.core = FakeCore::entryPoints();
    environment.logger = &logger;
    environment.mainQueue = queue;
    environment.client = [&client] { return &client; };
    quillmar::CoreBridge bridge(std::move(environment));
    bridge.initializeVanticCore();
    auto pump = std::make_unique<quillmar::MainQueuePump>(*queue);

    std::atomic<int> accepted{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            // Until the bridge refuses: then nothing more is queued by this thread.
            for (;;) {
                const bool taken =
                    (t % 2 == 0) ? FakeCore::utilityEvent("{}") : FakeCore::writeText("text");
                if (!taken) {
                    break;
                }
                accepted.fetch_add(1);
            }
        });
    }
    go.store(true);
    ASSERT_TRUE(spinUntil([&] { return client.events + client.texts > 1000; }));

    bridge.shutDown();
    pump->stop();
    for (auto& thread : threads) {
        thread.join();
    }
    const int handled = client.events + client.texts;
    EXPECT_LE(handled, accepted.load());
    // Work queued after the stop is never run by the loop, and blocks from before do nothing.
    std::atomic<bool> late{false};
    queue->async([&] { late.store(true); });
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(late.load());
    EXPECT_EQ(client.events + client.texts, handled);
    pump.reset();
    queue->runPending();  // what was left runs now, and the bridge's blocks stay empty
    EXPECT_TRUE(late.load());
    EXPECT_EQ(client.events + client.texts, handled);
}

}  // namespace
