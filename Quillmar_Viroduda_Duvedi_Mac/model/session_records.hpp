#pragma once
// Records that the view model keeps but never exchanges on the utility channel: a credential
// offered by a browser-extension instance, the signed-in user and a credential.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "json_coding.hpp"
#include "utility_payloads.hpp"
#include "uuid.hpp"

namespace quillmar {

// One credential offered to one browser-extension instance. No JSON coding.
struct ChromeSession {
    Uuid id = Uuid::random();
    std::string instanceId;
    VanticReadPass pass;

    bool operator==(const ChromeSession&) const = default;
};

// `sessions` after `instanceId` offered `passes`: for each pass in turn, the session of the
// same instance and uid leaves the list and a new one (fresh id) joins at its end. So each
// (instance, uid) pair is held once and a credential offered again moves to the end. Linear
// in the sizes of both lists.
std::vector<ChromeSession> sessionsAfterOffer(const std::vector<ChromeSession>& sessions,
                                              const std::string& instanceId,
                                              const std::vector<VanticReadPass>& passes);

struct UserDetails {
    std::string name;
    std::string email;
    std::string deviceId;

    static std::optional<UserDetails> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const UserDetails&) const = default;
};

// The identifier is written as its 36-character text and the creation time as seconds since
// 2001-01-01 00:00:00 UTC, the platform coder's default forms.
struct Credential {
    Uuid id = Uuid::random();
    std::string title;
    std::string username;
    std::string password;
    std::optional<std::string> url{};
    std::optional<std::string> notes{};
    std::chrono::system_clock::time_point createdAt{};

    static std::optional<Credential> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const Credential&) const = default;
};

}  // namespace quillmar
