#pragma once
// The records that the application reads from the utility channel, the one rule by which an
// event's data becomes a record (decodeUtilityPayload), and the error code of a failed
// biometric authentication. Decoding never logs; callers log "Failed to decode ..." lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json_coding.hpp"
#include "json_value.hpp"
#include "vault_item.hpp"

namespace quillmar {

// Envelope-level records of the event kinds that carry a sub-kind.
struct DbEventResponse {
    std::string purpose;
    std::string model;
    std::string result;
    std::optional<JSONValue> data{};

    static std::optional<DbEventResponse> decodeJson(JsonView json);
    bool operator==(const DbEventResponse&) const = default;
};

struct GeneralEventResponse {
    std::string type;
    std::optional<JSONValue> data{};

    static std::optional<GeneralEventResponse> decodeJson(JsonView json);
    bool operator==(const GeneralEventResponse&) const = default;
};

struct UtilityButtonEventResponse {
    std::string type;
    std::optional<JSONValue> data{};

    static std::optional<UtilityButtonEventResponse> decodeJson(JsonView json);
    bool operator==(const UtilityButtonEventResponse&) const = default;
};

struct BluetoothEventResponse {
    std::string type;
    std::optional<JSONValue> data{};

    static std::optional<BluetoothEventResponse> decodeJson(JsonView json);
    bool operator==(const BluetoothEventResponse&) const = default;
};

// One stored pass as the desktop app lists it; all eight keys are required.
struct VanticReadPass {
    std::int64_t id = 0;
    std::string uid;
    std::string name;
    std::string url;
    bool onlyble = false;
    // The item's JSON text, plain or encrypted ("U2FsdGVk...").
    std::string data;
    std::string passtype;
    std::string passperiod;

    static std::optional<VanticReadPass> decodeJson(JsonView json);
    bool operator==(const VanticReadPass&) const = default;
};

// The browser shows a page with saved passes.
struct UrlDetectedDetails {
    std::string weburl;
    std::vector<VanticReadPass> passes;
    std::optional<std::string> tabid{};
    std::string clientid;
    std::optional<JSONValue> mapping{};
    std::optional<std::string> instance_id{};  // the browser-extension instance offering them

    static std::optional<UrlDetectedDetails> decodeJson(JsonView json);
    bool operator==(const UrlDetectedDetails&) const = default;
};

struct ConnectionStatusPayload {
    bool connected = false;

    static std::optional<ConnectionStatusPayload> decodeJson(JsonView json);
    bool operator==(const ConnectionStatusPayload&) const = default;
};

struct MacAuthAppData {
    bool isauth = false;
    std::string pass;
    std::string mobileno;
    std::int64_t maxauthtime = 0;

    static std::optional<MacAuthAppData> decodeJson(JsonView json);
    bool operator==(const MacAuthAppData&) const = default;
};

struct AppDataData {
    std::string mobileno;
    std::optional<std::string> pass{};

    static std::optional<AppDataData> decodeJson(JsonView json);
    bool operator==(const AppDataData&) const = default;
};

struct FirstThreeCredentialsResponse {
    std::vector<VanticReadPass> credentials;

    static std::optional<FirstThreeCredentialsResponse> decodeJson(JsonView json);
    bool operator==(const FirstThreeCredentialsResponse&) const = default;
};

// Note the key "blefirstmsg" here and "blefirtstmsg" in BleFirstMessagePayload: both are the
// desktop app's spelling and must stay as they are.
struct BleConnectionStatusResponse {
    bool is_connected = false;
    std::string device_name;
    bool blefirstmsg = false;

    static std::optional<BleConnectionStatusResponse> decodeJson(JsonView json);
    bool operator==(const BleConnectionStatusResponse&) const = default;
};

struct PersonalInfoResponse {
    std::optional<JSONValue> personal_info{};  // holds a UsableMainDataType

    static std::optional<PersonalInfoResponse> decodeJson(JsonView json);
    bool operator==(const PersonalInfoResponse&) const = default;
};

struct MacAddCredentialResultResponse {
    bool success = false;
    std::optional<std::string> code{};  // the error code of a failed addition

    static std::optional<MacAddCredentialResultResponse> decodeJson(JsonView json);
    bool operator==(const MacAddCredentialResultResponse&) const = default;
};

struct AuthDoneStruct {
    bool mkey = false;
    std::optional<std::string> mkeytime{};
    bool ble = false;
    std::optional<std::string> bletime{};

    static std::optional<AuthDoneStruct> decodeJson(JsonView json);
    bool operator==(const AuthDoneStruct&) const = default;
};

struct AuthDonePayload {
    AuthDoneStruct authdone;

    static std::optional<AuthDonePayload> decodeJson(JsonView json);
    bool operator==(const AuthDonePayload&) const = default;
};

struct CurrentTabInfo {
    std::optional<std::string> weburl{};
    std::optional<std::string> tabid{};
    std::optional<std::string> clientid{};

    static std::optional<CurrentTabInfo> decodeJson(JsonView json);
    bool operator==(const CurrentTabInfo&) const = default;
};

// Keys "is_connected" and "device_name".
struct DeviceConnectionData {
    bool isConnected = false;
    std::string deviceName;

    static std::optional<DeviceConnectionData> decodeJson(JsonView json);
    bool operator==(const DeviceConnectionData&) const = default;
};

struct BleFirstMessagePayload {
    bool blefirtstmsg = false;  // key "blefirtstmsg", spelt as the desktop app sends it

    static std::optional<BleFirstMessagePayload> decodeJson(JsonView json);
    bool operator==(const BleFirstMessagePayload&) const = default;
};

struct BleAuthResponsePayload {
    bool authsuccess = false;
    std::optional<std::string> reason{};  // why a failed authentication failed
    std::string commandpurpose;

    static std::optional<BleAuthResponsePayload> decodeJson(JsonView json);
    bool operator==(const BleAuthResponsePayload&) const = default;
};

struct CommandErrorData {
    std::string commandpurpose;
    std::string reason;

    static std::optional<CommandErrorData> decodeJson(JsonView json);
    bool operator==(const CommandErrorData&) const = default;
};

// The core library's start-up answer {"success", "error", "details"}.
struct MainResponse {
    bool success = false;
    std::optional<std::string> error{};
    std::optional<std::string> details{};

    static std::optional<MainResponse> decodeJson(JsonView json);
    bool operator==(const MainResponse&) const = default;
};

// The record held by an event's data: a JSON string is parsed as the JSON text it holds; any
// other value is read as it stands (its numbers pass through as doubles, so integers are exact
// up to 2^53). Nothing on any failure, and a record with one bad field is dropped whole.
// Instantiated for the envelope-level records, the payload records, std::vector<VanticReadPass>,
// UrlDetectedDetails and UsableMainDataType.
template <class Record>
std::optional<Record> decodeUtilityPayload(const JSONValue& data);

// The error code for the reason of a failed biometric authentication ("B-001" to "B-004",
// "C-001"); no reason and unknown reasons give "B-001".
std::string bleAuthFailureCode(const std::optional<std::string>& reason);

}  // namespace quillmar
