// The model's decoding of the listed passes and of the personal information: the records equal
// what the list showed when it decoded them itself, decoding runs on the model's own queue and
// the first rows come before the rest, each pass is decoded once per pass phrase, and sign-out
// and reset forget every decoded text.

#include "credential_records.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Quillmar_Viroduda_Duvedi_Mac/model/credential_display_cases.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "dispatch/current_queue.hpp"
#include "main_view_model.hpp"

namespace quillmar {
namespace {

using qv_test::kPassphrase;
using qv_test::storedPass;

// decodeFields writes this record once on each call, so counting it counts decodes.
constexpr const char* kDecodeRecord = "ListCredentialsModalView: decodeFields called";

// The fixture maps each display case's name to the JSON record the list showed for it;
// QV_FIXTURES_DIR comes from the build.
nlohmann::ordered_json fixture() {
    std::ifstream file(std::string(QV_FIXTURES_DIR) + "/credential_displays.json");
    return nlohmann::ordered_json::parse(file);
}

// Notes the queue of every record of a decode; forwards nothing.
class QueueNotingLogger final : public LoggerProtocol {
  public:
    // Every entry point goes to note, so the decode record is caught at whatever level it is
    // written.
    void log(std::string message, LogLevel, LogObject) override { note(message); }
    void info(std::string message, LogObject) override { note(message); }
    void error(std::string message, LogObject) override { note(message); }
    void warning(std::string message, LogObject) override { note(message); }
    void success(std::string message, LogObject) override { note(message); }
    void debug(std::string message, LogObject) override { note(message); }
    void trace(std::string message, LogObject) override { note(message); }

    std::vector<std::string> decodeQueues;

  private:
    void note(const std::string& message) {
        if (message == kDecodeRecord) {
            const auto* queue = dispatch::currentQueue();
            decodeQueues.push_back(queue != nullptr ? queue->label() : "<none>");
        }
    }
};

class CredentialRecordsTest : public qv_test::ViewModelTest {
  protected:
    CredentialRecords& records() { return vm()->credentialRecords(); }

    static std::vector<std::string> ids(const CredentialDisplayList& list) {
        std::vector<std::string> out;
        for (const auto& record : *list.records) {
            out.push_back(record.id);
        }
        return out;
    }

    // Joins every decoded JSON text and field of a list, so one search for SECRET covers all
    // decoded text in it.
    static std::string allText(const CredentialDisplayList& list) {
        std::string text;
        for (const auto& record : *list.records) {
            text += record.decryptedJson;
            for (const auto& field : record.fields) {
                text += field.title + "=" + field.data + ";";
            }
        }
        return text;
    }
};

TEST_F(CredentialRecordsTest, PublishedRecordsEqualWhatTheListShowed) {
    const auto expected = fixture();
    const auto compare = [&](const qv_test::DisplayCase& c, const CredentialDisplay& record) {
        auto want = expected.at(c.name);
        // Cipher texts are salted afresh each run, so where the shown JSON is the stored data
        // itself the fixture holds a placeholder, replaced here by this run's data.
        if (want["decryptedJson"] == "<the stored data>") {
            want["decryptedJson"] = c.pass.data;
        }
        EXPECT_EQ(qv_test::displayJson(record), want) << c.name;
    };
    // Called alone so the records object exists before the model's lists are set.
    records();
    const auto cases = qv_test::displayCases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm()->pass = c.passphrase;
        // Browser session cases go through chromeSessionPasses; all others set both the pass list
        // and the search list, and both must give the same record.
        if (c.instanceId) {
            vm()->chromeSessionPasses =
                std::vector{ChromeSession{Uuid::random(), *c.instanceId, c.pass}};
            run();
            ASSERT_EQ(records().browserSessionRecords->records->size(), 1u);
            compare(c, records().browserSessionRecords->records->front());
        } else {
            vm()->passData = std::vector{c.pass};
            vm()->searchPassData = std::vector{c.pass};
            run();
            ASSERT_EQ(records().passDataRecords->records->size(), 1u);
            compare(c, records().passDataRecords->records->front());
            compare(c, records().searchRecords->records->front());
        }
    }

    // All at once: the same records, in the passes' order.
    vm()->pass = kPassphrase;
    // Seven of the nine cases share kPassphrase and are no browser session; the case without a
    // pass phrase and the session case are left out.
    std::vector<VanticReadPass> passes;
    for (const auto& c : cases) {
        if (c.passphrase == kPassphrase && !c.instanceId) {
            passes.push_back(c.pass);
        }
    }
    vm()->passData = passes;
    run();
    const auto& list = records().passDataRecords.get();
    ASSERT_EQ(list.records->size(), passes.size());
    EXPECT_EQ(list.total, passes.size());
    EXPECT_FALSE(list.passphraseEmpty);
    // i moves only on included cases, so it stays level with the position of each pass in passes.
    std::size_t i = 0;
    for (const auto& c : cases) {
        if (c.passphrase == kPassphrase && !c.instanceId) {
            compare(c, (*list.records)[i++]);
        }
    }
}

TEST_F(CredentialRecordsTest, DecodesOnItsOwnQueueAndPublishesTheFirstRowsBeforeTheRest) {
    QueueNotingLogger probe;
    vm()->pass = kPassphrase;
    run();
    // An own records object with the probe logger, so its decode records are noted apart from the
    // fixture's logger.
    auto own = CredentialRecords::start(*vm(), dispatcher, probe);
    std::vector<std::size_t> published;
    auto hearing = own->passDataRecords.subscribe(
        dispatcher.mainQueue(),
        [&](const CredentialDisplayList& list) { published.push_back(list.records->size()); });
    // Runs then clears, dropping the value given on subscribing and whatever came from the empty
    // list before.
    run();
    published.clear();

    // One pass more than five beyond a first chunk and a full chunk forces exactly three
    // publications: kFirstChunk, kFirstChunk + kChunk, then all kCount.
    constexpr std::size_t kCount = CredentialRecords::kFirstChunk + CredentialRecords::kChunk + 5;
    std::vector<VanticReadPass> passes;
    std::vector<std::string> uids;
    for (std::size_t i = 0; i < kCount; ++i) {
        uids.push_back("p" + std::to_string(i));
        passes.push_back(storedPass(uids.back()));
    }
    vm()->passData = passes;
    run();

    // Each publication adds at most a chunk, the first a panel's worth, in the passes' order.
    EXPECT_EQ(published, (std::vector<std::size_t>{
                             CredentialRecords::kFirstChunk,
                             CredentialRecords::kFirstChunk + CredentialRecords::kChunk, kCount}));
    EXPECT_EQ(ids(own->passDataRecords.get()), uids);
    EXPECT_TRUE(own->passDataRecords->complete());
    // One decode per pass, and each on the queue labelled kQueueLabel, none on the main queue.
    ASSERT_EQ(probe.decodeQueues.size(), kCount);
    for (const auto& queue : probe.decodeQueues) {
        EXPECT_EQ(queue, CredentialRecords::kQueueLabel);
    }
}

TEST_F(CredentialRecordsTest, DecodesEachPassOncePerPassPhrase) {
    connectAndSignIn(kPassphrase);
    records();
    const auto decodes = [this] { return logger.count(kDecodeRecord); };
    vm()->passData = std::vector{storedPass("p1"), storedPass("p2"), storedPass("p3")};
    run();
    EXPECT_EQ(decodes(), 3);

    // An equal list, the same passes in search results and in a browser session: none again.
    vm()->passData = vm()->passData.get();
    vm()->searchPassData = std::vector{vm()->passData->at(1)};
    vm()->chromeSessionPasses =
        std::vector{ChromeSession{Uuid::random(), "inst", vm()->passData->at(2)}};
    run();
    EXPECT_EQ(decodes(), 3);
    EXPECT_EQ(ids(records().searchRecords.get()), std::vector<std::string>{"p2"});
    // A browser session record's id joins the instance id and the pass uid: "inst" and "p3" give
    // "inst_p3".
    EXPECT_EQ(ids(records().browserSessionRecords.get()), std::vector<std::string>{"inst_p3"});

    // A new version of one item: that one only.
    auto passes = vm()->passData.get();
    // storedPass salts its cipher text anew, so p1 comes back with different data and counts as a
    // new version, taking the count from 3 to 4.
    passes[0] = storedPass("p1");
    vm()->passData = passes;
    run();
    EXPECT_EQ(decodes(), 4);

    // Another pass phrase: every listed pass again (once, though listed thrice), with what it
    // decodes to now.
    vm()->pass = std::string("another phrase");
    run();
    EXPECT_EQ(decodes(), 4 + 3);
    // The stored passes do not open under the other phrase, so their records keep no fields.
    EXPECT_TRUE(records().passDataRecords->records->at(0).fields.empty());
    EXPECT_TRUE(records().searchRecords->records->at(0).fields.empty());
    vm()->pass = std::string(kPassphrase);
    run();
    EXPECT_EQ(records().passDataRecords->records->at(0).fields.size(), 3u);
}

TEST_F(CredentialRecordsTest, SignOutAndResetForgetEveryDecodedText) {
    const auto signedInWithPasses = [this] {
        connectAndSignIn(kPassphrase);
        records();
        vm()->passData = std::vector{storedPass("p1"), storedPass("p2")};
        vm()->searchPassData = std::vector{storedPass("r1")};
        run();
        // p1 and p2 from the pass list plus r1 from the search list make 3 cached passes.
        ASSERT_EQ(records().cachedPassCount(), 3u);
        ASSERT_NE(allText(records().passDataRecords.get()).find("SECRET"), std::string::npos);
    };
    const struct {
        const char* name;
        std::function<void()> end;
    } ends[] = {
        {"logout",
         [this] {
             deliver("generalevent", {{"type", "logout"}});
         }},
        {"disconnect clean-up",
         [this] {
             deliver("connection", {{"connected", false}});
             // One second past the grace period, so the clean-up after a disconnect has run.
             advanceSeconds(MainViewModel::kDisconnectGracePeriodSeconds + 1);
         }},
        {"reset",
         [this] {
             vm()->resetState();
             // The pass phrase and search results are cleared along with the reset itself.
             vm()->pass = std::string();
             vm()->searchPassData = {};
         }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        signedInWithPasses();
        end.end();
        run();
        EXPECT_EQ(records().cachedPassCount(), 0u);
        // All four lists are checked, including the URL context records this test never fills.
        for (const auto* list :
             {&records().passDataRecords.get(), &records().searchRecords.get(),
              &records().urlContextRecords.get(), &records().browserSessionRecords.get()}) {
            EXPECT_EQ(allText(*list).find("SECRET"), std::string::npos) << allText(*list);
        }
    }
}

// A chunk whose decoding has run waits on the main queue when the texts are forgotten: neither it
// nor any later chunk of that build is published, decoded or kept.
TEST_F(CredentialRecordsTest, ForgettingEndsTheBuildUnderWay) {
    constexpr std::size_t kCount = CredentialRecords::kFirstChunk + 3 * CredentialRecords::kChunk;
    std::vector<VanticReadPass> passes;
    for (std::size_t i = 0; i < kCount; ++i) {
        passes.push_back(storedPass("p" + std::to_string(i)));
    }
    const struct {
        const char* name;
        std::function<void()> forget;
        bool signedOut;
    } ends[] = {
        {"forget alone", [this] { records().forget(); }, false},
        {"a login answer that the user signed out",
         [this] { vm()->scheduleDesktopLoginRetryIfNeeded(MacAuthAppData{}); }, true},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        connectAndSignIn(kPassphrase);
        records();
        vm()->passData = {};
        run();
        vm()->passData = passes;
        // Two chunks shown; the third decoded, its records waiting for the main queue.
        constexpr std::size_t kShown = CredentialRecords::kFirstChunk + CredentialRecords::kChunk;
        // Steps the main queue one task at a time until a third chunk has been decoded and cached
        // but not yet published; runOne failing means the queue emptied first.
        while (records().cachedPassCount() <= kShown) {
            ASSERT_TRUE(dispatcher.runOne());
        }
        // The build number under way, which no publication after forgetting may carry.
        const std::uint64_t build = records().passDataRecords->build;
        ASSERT_EQ(records().passDataRecords->records->size(), kShown);
        std::vector<std::uint64_t> publishedBuilds;
        auto hearing = records().passDataRecords.subscribe(
            dispatcher.mainQueue(), [&](const CredentialDisplayList& list) {
                // Once signed out, every publication after the one given on subscribing must be
                // free of decoded text.
                if (end.signedOut && !publishedBuilds.empty()) {
                    EXPECT_EQ(allText(list).find("SECRET"), std::string::npos);
                }
                publishedBuilds.push_back(list.build);
            });

        end.forget();
        run();
        EXPECT_EQ(records().cachedPassCount(), 0u);
        // The first entry is the value given on subscribing; only later publications are searched
        // for the old build.
        ASSERT_FALSE(publishedBuilds.empty());  // the current value, on subscribing
        publishedBuilds.erase(publishedBuilds.begin());
        EXPECT_EQ(std::count(publishedBuilds.begin(), publishedBuilds.end(), build), 0);
        if (end.signedOut) {
            // Signed out, a new build without a pass phrase lists all kCount passes, complete and
            // undecoded; forgetting alone leaves the published list untouched.
            EXPECT_EQ(records().passDataRecords->total, kCount);
            EXPECT_TRUE(records().passDataRecords->complete());
            EXPECT_TRUE(records().passDataRecords->passphraseEmpty);
        } else {
            EXPECT_EQ(records().passDataRecords->build, build);
            EXPECT_EQ(records().passDataRecords->records->size(), kShown);
        }
    }
}

// A list heard before the texts were forgotten but decoded after: the pass phrase of before is
// not used until it is given again.
TEST_F(CredentialRecordsTest, AfterForgettingThePassPhraseDecodesOnlyOnceGivenAgain) {
    connectAndSignIn(kPassphrase);
    records();
    run();
    // The list is set but not yet decoded when the texts are forgotten, so its decoding comes
    // after forget.
    vm()->passData = std::vector{storedPass("p1"), storedPass("p2")};
    records().forget();
    run();
    EXPECT_EQ(records().cachedPassCount(), 0u);
    EXPECT_TRUE(records().passDataRecords->passphraseEmpty);
    EXPECT_EQ(allText(records().passDataRecords.get()).find("SECRET"), std::string::npos);

    vm()->pass = std::string(kPassphrase);  // the same pass phrase, given again
    run();
    // Giving the same phrase again decodes both passes, and the decoded text shows up once more.
    EXPECT_EQ(records().cachedPassCount(), 2u);
    EXPECT_NE(allText(records().passDataRecords.get()).find("pw-SECRET-p2"), std::string::npos);
}

TEST_F(CredentialRecordsTest, PersonalInformationIsReadOnEveryNewItemOrPassAndLogsNothing) {
    constexpr const char* kInfo = R"({"name":"Ada-SECRET","email":"a@b.c","phone":"1",)"
                                  R"("additionalFields":{"zip":"12345"}})";
    // Builds a personal information item around the given fields text.
    const auto item = [](const std::string& fields) {
        UsableMainDataType info;
        info.uid = "p-1";
        info.typeofmaindata = TypesMainDataV1::personal_information;
        info.fields = fields;
        return info;
    };
    std::vector<PersonalInfoOutcome> outcomes;
    auto hearing = records().personalInfo.subscribe(
        dispatcher.mainQueue(),
        [&](const PersonalInfoReading& reading) { outcomes.push_back(reading.outcome); });
    run();
    outcomes.clear();
    // Only records written from here on are checked, not those of setting up.
    const std::size_t from = logger.size();

    // Encrypted with "vault-pass" while the model has no pass phrase yet, which gives the noPass
    // reading.
    vm()->personalInfo = item(qv_test::encrypted(kInfo, "vault-pass"));
    run();
    vm()->pass = std::string("vault-pass");
    run();
    ASSERT_TRUE(records().personalInfo->rows);
    // Known keys come first in their own order with titled labels, then each additional field with
    // its key capitalized, so "zip" shows as "Zip".
    EXPECT_EQ(*records().personalInfo->rows,
              (std::vector<PersonalInfoRow>{
                  {"Name", "Ada-SECRET"}, {"Email", "a@b.c"}, {"Phone", "1"}, {"Zip", "12345"}}));
    // Plain text where an encrypted item is expected reads as undecryptable and clears the rows.
    vm()->personalInfo = item(kInfo);  // not encrypted
    run();
    EXPECT_EQ(outcomes, (std::vector<PersonalInfoOutcome>{PersonalInfoOutcome::noPass,
                                                          PersonalInfoOutcome::decoded,
                                                          PersonalInfoOutcome::undecryptable}));
    EXPECT_FALSE(records().personalInfo->rows);
    // The panel that shows a reading writes its record; the decoding itself writes none.
    EXPECT_EQ(logger.messagesFrom(from), std::vector<std::string>{});
}

TEST_F(CredentialRecordsTest, NothingDecodedReachesTheLog) {
    connectAndSignIn(kPassphrase);
    records();
    // A plain pass whose fields are readable without decrypting, alongside passes in the search
    // and session lists, so every road of decoding runs.
    vm()->passData = std::vector{
        storedPass("p1"),
        qv_test::passWith("plain",
                          qv_test::usableItem("plain", qv_test::credentialsFields("plain")))};
    vm()->searchPassData = std::vector{storedPass("r1")};
    vm()->chromeSessionPasses =
        std::vector{ChromeSession{Uuid::random(), "inst", storedPass("s1")}};
    run();
    // Switching to another phrase makes every pass decode again, this time unsuccessfully.
    vm()->pass = std::string("other");
    run();
    // Decodes must have happened, or the searches below would pass on an empty log.
    ASSERT_GT(logger.count(kDecodeRecord), 0);
    const auto everything = logger.everything();
    EXPECT_EQ(everything.find("SECRET"), std::string::npos) << everything;
    EXPECT_EQ(everything.find(kPassphrase), std::string::npos);
}

}  // namespace
}  // namespace quillmar
