// The model's decoding with real threads: its queue decodes while the main queue takes chunks,
// the pass phrase changes and decoded texts are forgotten meanwhile. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "credential_records.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "main_view_model.hpp"

namespace quillmar {
namespace {

TEST(CredentialRecordsThreadsTest, ChunksComeInOrderWhileThePassPhraseChangesAndTextsAreForgotten) {
    dispatch::ThreadDispatcher dispatcher;
    qv_test::RecordingLogger logger;
    MainViewModelEnvironment environment;
    environment.dispatcher = &dispatcher;
    environment.logger = &logger;
    environment.send = [](const std::string&) { return true; };
    environment.shell = [] { return static_cast<ShellServices*>(nullptr); };
    auto model = MainViewModel::create(environment);
    auto& driver = dispatcher.mainQueueDriver();
    // The test's thread is the main thread: it writes the model and runs the main queue.
    const auto runMainUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (driver.runPending() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return done();
    };

    constexpr std::size_t kCount = 3 * CredentialRecords::kChunk;
    std::vector<VanticReadPass> passes;
    for (std::size_t i = 0; i < kCount; ++i) {
        passes.push_back(qv_test::storedPass("p" + std::to_string(i)));
    }
    auto& records = model->credentialRecords();
    model->pass = std::string(qv_test::kPassphrase);
    model->passData = passes;
    ASSERT_TRUE(runMainUntil([&] { return records.passDataRecords->records->size() > 0; }));
    // Meanwhile: another pass phrase, texts forgotten, the right one again.
    model->pass = std::string("another phrase");
    records.forget();
    driver.runPending();
    model->pass = std::string(qv_test::kPassphrase);
    model->searchPassData = std::vector(passes.begin(), passes.begin() + 10);

    const auto decodedAll = [&] {
        const auto& list = records.passDataRecords.get();
        return list.complete() && list.total == kCount && !list.records->back().fields.empty() &&
               !list.records->front().fields.empty() && records.searchRecords->complete() &&
               records.searchRecords->total == 10;
    };
    ASSERT_TRUE(runMainUntil(decodedAll));
    const auto& list = *records.passDataRecords->records;
    for (std::size_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(list[i].id, passes[i].uid);
        ASSERT_EQ(list[i].fields.size(), 3u) << i;
    }
    model.reset();
    driver.runPending();
}

}  // namespace
}  // namespace quillmar
