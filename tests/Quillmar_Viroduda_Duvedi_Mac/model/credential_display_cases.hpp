#pragma once
// Passes in every form the list meets, with the pass phrase each is read with, and the JSON form
// of a display record: what the list showed for them is kept in fixtures/ and the records the
// model publishes must equal it. Cipher texts are salted afresh on each run; what they decode
// to is not.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "credential_display.hpp"

namespace qv_test {

struct DisplayCase {
    std::string name;
    quillmar::VanticReadPass pass;
    std::string passphrase;
    std::optional<std::string> instanceId;
};

inline quillmar::VanticReadPass passWith(const std::string& uid, std::string data,
                                         bool onlyble = false) {
    auto pass = storedPass(uid, onlyble);
    pass.data = std::move(data);
    return pass;
}

inline std::vector<DisplayCase> displayCases() {
    const auto fields = [](const std::string& uid) { return credentialsFields(uid); };
    return {
        {"sealed item", storedPass("sealed"), kPassphrase, std::nullopt},
        {"sealed fields only",
         passWith("fields", usableItem("fields", encrypted(fields("fields")))), kPassphrase,
         std::nullopt},
        {"plain", passWith("plain", usableItem("plain", fields("plain"))), kPassphrase,
         std::nullopt},
        {"bare field set", passWith("bare", fields("bare")), kPassphrase, std::nullopt},
        {"undecodable", passWith("broken", "not json at all"), kPassphrase, std::nullopt},
        {"other pass phrase",
         passWith("other", encrypted(usableItem("other", fields("other")), "another phrase")),
         kPassphrase, std::nullopt},
        {"Bluetooth-only", storedPass("ble", true), kPassphrase, std::nullopt},
        {"no pass phrase", storedPass("nophrase"), "", std::nullopt},
        {"browser session", storedPass("session"), kPassphrase, std::string("inst-1")},
    };
}

inline nlohmann::ordered_json displayJson(const quillmar::CredentialDisplay& display) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const auto& field : display.fields) {
        fields.push_back({field.title, field.data});
    }
    return {{"id", display.id},
            {"displayName", display.displayName},
            {"url", display.url},
            {"fields", fields},
            {"onlyble", display.onlyble},
            {"passtype", display.passtype},
            {"decryptedJson", display.decryptedJson},
            {"instanceId", display.instanceId ? nlohmann::ordered_json(*display.instanceId)
                                              : nlohmann::ordered_json(nullptr)}};
}

}  // namespace qv_test
