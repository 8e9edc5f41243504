// No pass phrase, decrypted field, typed text or payload fragment reaches a log record, along
// every road on which the model logs: good and malformed events, requests, refusals and the
// add-credential flow.

#include <gtest/gtest.h>

#include "main_view_model_test_support.hpp"

namespace {

using nlohmann::json;
using qv_test::ViewModelTest;

using LogPrivacyTest = ViewModelTest;

TEST_F(LogPrivacyTest, SecretsNeverReachALogRecord) {
    const std::vector<std::string> secrets = {"PASSPHRASE-7f3a", "PHONE-5550111",   "DB-PASS-2b",
                                              "LOGIN-PASS-9c",   "FRAGMENT-31",     "FRAGMENT-42",
                                              "CRED-DATA-5e",    "PW-SECRET-6",     "USER-SECRET-7",
                                              "QUERY-SECRET-8",  "FIELDS-SECRET-9", "FRAGMENT-10"};

    deliver("connection", {{"connected", true}});
    deliver("macauthappdata", {{"isauth", true},
                               {"pass", "PASSPHRASE-7f3a"},
                               {"mobileno", "PHONE-5550111"},
                               {"maxauthtime", 5}});
    deliver("db-event", {{"purpose", "readfirst"},
                         {"model", "AppData"},
                         {"result", "ok"},
                         {"data", {{"mobileno", "PHONE-5550111"}, {"pass", "DB-PASS-2b"}}}});
    deliver("generalevent", {{"type", "logindone"},
                             {"data", {{"mobileno", "PHONE-5550111"}, {"pass", "LOGIN-PASS-9c"}}}});
    deliver("macauthappdata",
            {{"isauth", true}, {"pass", "PASSPHRASE-7f3a"}, {"mobileno", "PHONE-5550111"}});
    // Malformed events that carry content.
    deliver(R"({"type":"macauthappdata","data":{"pass":"FRAGMENT-31")");
    deliver("connection", {{"connected", "FRAGMENT-42"}});
    deliver(std::string(R"({"type":"connection","data":"FRAGMENT-10)") + "\xFE\"}");
    deliver("macpersonalinfo", {{"personal_info",
                                 {{"version", 1},
                                  {"uid", "u"},
                                  {"name", "n"},
                                  {"typeofmaindata", "personal_information"},
                                  {"fields", "FIELDS-SECRET-9"},
                                  {"onlyble", false},
                                  {"createdate", "c"},
                                  {"updatedate", "u"}}}});
    deliver("macfirstthreecredentials", {{"credentials", {{{"data", "FIELDS-SECRET-9"}}}}});
    // Requests carrying typed or decrypted text, accepted and refused.
    for (bool accepted : {true, false}) {
        coreAccepts = accepted;
        vm()->requestSearchCredentials("QUERY-SECRET-8");
        vm()->vanticQueue()->async([&] {
            vm()->triggerChromeViroduda("inst", "CRED-DATA-5e", "login");
            vm()->triggerWebviewViroduda("CRED-DATA-5e", "login");
        });
        vm()->addCredential("Svc", "USER-SECRET-7", "PW-SECRET-6", "https://svc.test", std::nullopt,
                            false, nullptr);
        run();
        deliver("macaddcredentialresult", {{"success", false}});
    }
    // Encryption cannot fail for a non-empty pass, but the refusals along the way log too.
    deliver("generalevent", {{"type", "logout"}});
    vm()->addCredential("Svc", "USER-SECRET-7", "PW-SECRET-6", "https://svc.test", std::nullopt,
                        false, nullptr);
    run();

    ASSERT_GT(logger.size(), 40u);
    const std::string everything = logger.everything();
    for (const auto& secret : secrets) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " was logged";
    }
    // The requests did leave, with their content.
    bool credentialSent = false;
    for (const auto& message : sent()) {
        credentialSent |= message.text.find("CRED-DATA-5e") != std::string::npos;
    }
    EXPECT_TRUE(credentialSent);
}

}  // namespace
