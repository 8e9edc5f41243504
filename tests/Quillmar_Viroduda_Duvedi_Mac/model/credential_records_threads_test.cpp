// The model's decoding with real threads: its queue decodes while the main queue takes chunks,
// the pass phrase changes and decoded texts are forgotten meanwhile. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "credential_records.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "main_view_model.hpp"

namespace quillmar {
namespace {

// The test's thread is the main thread: it writes the model and runs the main queue.
class CredentialRecordsThreadsTest : public ::testing::Test {
  protected:
    CredentialRecordsThreadsTest() : model(qv_test::modelWithoutShell(dispatcher, logger)) {}
    ~CredentialRecordsThreadsTest() override {
        model.reset();
        driver.runPending();
    }

    bool runMainUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (driver.runPending() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return done();
    }

    static std::vector<VanticReadPass> storedPasses(std::size_t count) {
        std::vector<VanticReadPass> passes;
        passes.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            passes.push_back(qv_test::storedPass("p" + std::to_string(i)));
        }
        return passes;
    }

    dispatch::ThreadDispatcher dispatcher;
    dispatch::MainQueue& driver = dispatcher.mainQueueDriver();
    qv_test::RecordingLogger logger;
    std::shared_ptr<MainViewModel> model;
};

TEST_F(CredentialRecordsThreadsTest,
       ChunksComeInOrderWhileThePassPhraseChangesAndTextsAreForgotten) {
    constexpr std::size_t kCount = 3 * CredentialRecords::kChunk;
    const auto passes = storedPasses(kCount);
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
}

// Signed out while a large list is half published: the build under way ends there, whatever
// its decoding queue is doing at that moment.
TEST_F(CredentialRecordsThreadsTest, SignOutMidBuildLeavesNothingDecoded) {
    constexpr std::size_t kCount = 10'000;
    const auto passes = storedPasses(kCount);
    auto& records = model->credentialRecords();
    model->isAuthenticated = true;
    model->pass = std::string(qv_test::kPassphrase);
    model->passData = passes;
    ASSERT_TRUE(
        runMainUntil([&] { return records.passDataRecords->records->size() >= kCount / 2; }));
    const std::uint64_t build = records.passDataRecords->build;
    ASSERT_FALSE(records.passDataRecords->complete());

    std::vector<std::uint64_t> published;
    std::string textsAfter;
    auto hearing = records.passDataRecords.subscribe(
        dispatcher.mainQueue(), [&](const CredentialDisplayList& list) {
            if (!published.empty()) {  // not the value at subscribing
                for (const auto& record : *list.records) {
                    textsAfter += record.decryptedJson;
                    for (const auto& field : record.fields) {
                        textsAfter += field.data;
                    }
                }
            }
            published.push_back(list.build);
        });
    // The answer of a login check that finds the user signed out.
    model->scheduleDesktopLoginRetryIfNeeded(MacAuthAppData{});

    // The decoding queue is serial: what it still had in hand of the old build reached the main
    // queue before the last chunk of the build without a pass phrase.
    const auto& list = records.passDataRecords;
    ASSERT_TRUE(runMainUntil([&] { return list->complete() && list->passphraseEmpty; }));
    EXPECT_EQ(records.cachedPassCount(), 0u);
    EXPECT_EQ(std::count(published.begin() + 1, published.end(), build), 0);
    EXPECT_EQ(textsAfter.find("SECRET"), std::string::npos);
    for (const auto& record : *list->records) {
        ASSERT_TRUE(record.fields.empty()) << record.id;
        ASSERT_EQ(record.decryptedJson.find("SECRET"), std::string::npos) << record.id;
    }
}

}  // namespace
}  // namespace quillmar
