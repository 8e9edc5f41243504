#pragma once
// Stored passes as the desktop app sends them: a vault item whose field set is plain or
// encrypted, the whole item plain or encrypted, or a bare field set. Every secret carries a
// marker so that a test can look for it in the log.

#include <nlohmann/json.hpp>
#include <string>

#include "passphrase_cipher.hpp"
#include "utility_payloads.hpp"

namespace qv_test {

inline constexpr const char* kPassphrase = "phrase-SECRET-7f3a";

// A credentials field set with a user name, a password and a note, each marked by `tag`.
inline std::string credentialsFields(const std::string& tag) {
    nlohmann::ordered_json fields = {{"website", "https://site.test/" + tag},
                                     {"servicename", "Service " + tag},
                                     {"onlyble", false},
                                     {"additionalFields",
                                      {{"note", "note-SECRET-" + tag},
                                       {"password", "pw-SECRET-" + tag},
                                       {"username", "user-SECRET-" + tag}}}};
    return fields.dump();
}

inline std::string usableItem(const std::string& uid, const std::string& fieldsText) {
    return nlohmann::ordered_json{{"version", 1},
                                  {"uid", uid},
                                  {"name", "Item " + uid},
                                  {"typeofmaindata", "credentials"},
                                  {"fields", fieldsText},
                                  {"onlyble", false},
                                  {"createdate", "2026-01-01"},
                                  {"updatedate", "2026-01-02"}}
        .dump();
}

inline std::string encrypted(const std::string& text, const std::string& passphrase = kPassphrase) {
    return *quillmar::cryptoJSEncrypt(text, passphrase);
}

// The usual pass: the item encrypted, its field set encrypted once more.
inline quillmar::VanticReadPass storedPass(const std::string& uid, bool onlyble = false) {
    return quillmar::VanticReadPass{
        .id = 1,
        .uid = uid,
        .name = "Pass " + uid,
        .url = "https://site.test/" + uid,
        .onlyble = onlyble,
        .data = encrypted(usableItem(uid, encrypted(credentialsFields(uid)))),
        .passtype = "login",
        .passperiod = "0"};
}

// A pass as the desktop app writes it into its messages.
inline nlohmann::json passJson(const quillmar::VanticReadPass& pass) {
    return {{"id", pass.id},
            {"uid", pass.uid},
            {"name", pass.name},
            {"url", pass.url},
            {"onlyble", pass.onlyble},
            {"data", pass.data},
            {"passtype", pass.passtype},
            {"passperiod", pass.passperiod}};
}

}  // namespace qv_test
