/*
 * Decodes the records read from the utility channel. Each decoder reads every key named by its
 * struct through a JsonObjectReader and then lets finish decide whether the record is returned.
 * decodeUtilityPayload turns an event's data value into one of these records. Some records keep
 * parts of the data as a raw JSONValue that decodeUtilityPayload can read again.
 * UrlDetectedDetails and FirstThreeCredentialsResponse read lists of VanticReadPass, and
 * AuthDonePayload reads a nested AuthDoneStruct. bleAuthFailureCode maps a biometric failure
 * reason, after trimming and lowercasing it, to a fixed error code.
 */
#include "utility_payloads.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "unicode_text.hpp"

namespace quillmar {

// purpose, model and result are required. data is optional and stays an undecoded JSONValue.
std::optional<DbEventResponse> DbEventResponse::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    DbEventResponse record{
        .purpose = reader.required<std::string>("purpose"),
        .model = reader.required<std::string>("model"),
        .result = reader.required<std::string>("result"),
        .data = reader.optional<JSONValue>("data"),
    };
    return reader.finish(std::move(record));
}

// A required type string and an optional raw data value; the next two envelopes have the same
// shape and keys.
std::optional<GeneralEventResponse> GeneralEventResponse::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    GeneralEventResponse record{
        .type = reader.required<std::string>("type"),
        .data = reader.optional<JSONValue>("data"),
    };
    return reader.finish(std::move(record));
}

// Same keys and rules as GeneralEventResponse.
std::optional<UtilityButtonEventResponse> UtilityButtonEventResponse::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    UtilityButtonEventResponse record{
        .type = reader.required<std::string>("type"),
        .data = reader.optional<JSONValue>("data"),
    };
    return reader.finish(std::move(record));
}

// Same keys and rules as GeneralEventResponse.
std::optional<BluetoothEventResponse> BluetoothEventResponse::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    BluetoothEventResponse record{
        .type = reader.required<std::string>("type"),
        .data = reader.optional<JSONValue>("data"),
    };
    return reader.finish(std::move(record));
}

// All eight keys are required. When the data comes through decodeUtilityPayload as a non-string
// value, an id above 2^53 has already passed through a double.
std::optional<VanticReadPass> VanticReadPass::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    VanticReadPass record{
        .id = reader.required<std::int64_t>("id"),
        .uid = reader.required<std::string>("uid"),
        .name = reader.required<std::string>("name"),
        .url = reader.required<std::string>("url"),
        .onlyble = reader.required<bool>("onlyble"),
        .data = reader.required<std::string>("data"),
        .passtype = reader.required<std::string>("passtype"),
        .passperiod = reader.required<std::string>("passperiod"),
    };
    return reader.finish(std::move(record));
}

// passes is a required list, so one pass that fails to decode drops the whole details record.
// tabid, mapping and instance_id may be absent.
std::optional<UrlDetectedDetails> UrlDetectedDetails::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    UrlDetectedDetails record{
        .weburl = reader.required<std::string>("weburl"),
        .passes = reader.required<std::vector<VanticReadPass>>("passes"),
        .tabid = reader.optional<std::string>("tabid"),
        .clientid = reader.required<std::string>("clientid"),
        .mapping = reader.optional<JSONValue>("mapping"),
        .instance_id = reader.optional<std::string>("instance_id"),
    };
    return reader.finish(std::move(record));
}

std::optional<ConnectionStatusPayload> ConnectionStatusPayload::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    ConnectionStatusPayload record{.connected = reader.required<bool>("connected")};
    return reader.finish(std::move(record));
}

// maxauthtime is read as a signed 64-bit integer. All four keys are required.
std::optional<MacAuthAppData> MacAuthAppData::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    MacAuthAppData record{
        .isauth = reader.required<bool>("isauth"),
        .pass = reader.required<std::string>("pass"),
        .mobileno = reader.required<std::string>("mobileno"),
        .maxauthtime = reader.required<std::int64_t>("maxauthtime"),
    };
    return reader.finish(std::move(record));
}

// Only mobileno is required; a missing pass leaves the optional empty.
std::optional<AppDataData> AppDataData::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    AppDataData record{
        .mobileno = reader.required<std::string>("mobileno"),
        .pass = reader.optional<std::string>("pass"),
    };
    return reader.finish(std::move(record));
}

// The list is required, but an empty array is still a list.
std::optional<FirstThreeCredentialsResponse> FirstThreeCredentialsResponse::decodeJson(
    JsonView json) {
    JsonObjectReader reader(json);
    FirstThreeCredentialsResponse record{
        .credentials = reader.required<std::vector<VanticReadPass>>("credentials"),
    };
    return reader.finish(std::move(record));
}

// The key here is "blefirstmsg", not the "blefirtstmsg" read by BleFirstMessagePayload.
std::optional<BleConnectionStatusResponse> BleConnectionStatusResponse::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    BleConnectionStatusResponse record{
        .is_connected = reader.required<bool>("is_connected"),
        .device_name = reader.required<std::string>("device_name"),
        .blefirstmsg = reader.required<bool>("blefirstmsg"),
    };
    return reader.finish(std::move(record));
}

std::optional<PersonalInfoResponse> PersonalInfoResponse::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // The only key is optional, so a missing personal_info leaves the field empty rather than
    // failing the read.
    PersonalInfoResponse record{.personal_info = reader.optional<JSONValue>("personal_info")};
    return reader.finish(std::move(record));
}

std::optional<MacAddCredentialResultResponse> MacAddCredentialResultResponse::decodeJson(
    JsonView json) {
    // success is required. code is optional, as a successful result need not carry one.
    JsonObjectReader reader(json);
    MacAddCredentialResultResponse record{
        .success = reader.required<bool>("success"),
        .code = reader.optional<std::string>("code"),
    };
    return reader.finish(std::move(record));
}

std::optional<AuthDoneStruct> AuthDoneStruct::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // The two flags are required; their timestamps are optional strings and are not parsed as
    // times here.
    AuthDoneStruct record{
        .mkey = reader.required<bool>("mkey"),
        .mkeytime = reader.optional<std::string>("mkeytime"),
        .ble = reader.required<bool>("ble"),
        .bletime = reader.optional<std::string>("bletime"),
    };
    return reader.finish(std::move(record));
}

std::optional<AuthDonePayload> AuthDonePayload::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // The nested authdone object is required, and a nested record that fails to decode drops the
    // payload.
    AuthDonePayload record{.authdone = reader.required<AuthDoneStruct>("authdone")};
    return reader.finish(std::move(record));
}

std::optional<CurrentTabInfo> CurrentTabInfo::decodeJson(JsonView json) {
    // All three keys are optional here, unlike UrlDetectedDetails, where weburl and clientid are
    // required.
    JsonObjectReader reader(json);
    CurrentTabInfo record{
        .weburl = reader.optional<std::string>("weburl"),
        .tabid = reader.optional<std::string>("tabid"),
        .clientid = reader.optional<std::string>("clientid"),
    };
    return reader.finish(std::move(record));
}

std::optional<DeviceConnectionData> DeviceConnectionData::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // The field names are camel case, but the keys read are "is_connected" and "device_name".
    DeviceConnectionData record{
        .isConnected = reader.required<bool>("is_connected"),
        .deviceName = reader.required<std::string>("device_name"),
    };
    return reader.finish(std::move(record));
}

std::optional<BleFirstMessagePayload> BleFirstMessagePayload::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    BleFirstMessagePayload record{.blefirtstmsg = reader.required<bool>("blefirtstmsg")};
    return reader.finish(std::move(record));
}

std::optional<BleAuthResponsePayload> BleAuthResponsePayload::decodeJson(JsonView json) {
    // reason is optional but commandpurpose is required; in CommandErrorData both are required.
    JsonObjectReader reader(json);
    BleAuthResponsePayload record{
        .authsuccess = reader.required<bool>("authsuccess"),
        .reason = reader.optional<std::string>("reason"),
        .commandpurpose = reader.required<std::string>("commandpurpose"),
    };
    return reader.finish(std::move(record));
}

std::optional<CommandErrorData> CommandErrorData::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    CommandErrorData record{
        .commandpurpose = reader.required<std::string>("commandpurpose"),
        .reason = reader.required<std::string>("reason"),
    };
    return reader.finish(std::move(record));
}

std::optional<MainResponse> MainResponse::decodeJson(JsonView json) {
    // Only success is required; error and details may each be absent.
    JsonObjectReader reader(json);
    MainResponse record{
        .success = reader.required<bool>("success"),
        .error = reader.optional<std::string>("error"),
        .details = reader.optional<std::string>("details"),
    };
    return reader.finish(std::move(record));
}

template <class Record>
std::optional<Record> decodeUtilityPayload(const JSONValue& data) {
    // A string value is parsed as the JSON text it holds. For example, the string
    // {"connected":true} decodes like that object itself; a string that holds no valid JSON for
    // the record gives nothing.
    if (const std::string* text = data.stringValue()) {
        return decodeJsonText<Record>(*text);
    }
    // Reading the value as it stands is the same as writing it out and parsing the text again,
    // once it is known that writing would succeed.
    if (!data.isEncodable()) {
        // A value that could not be written out gives nothing rather than a partial read.
        return std::nullopt;
    }
    return decodeJsonValue<Record>(JsonView(data));
}

// The template is defined only in this file. A record type used with decodeUtilityPayload
// elsewhere needs its own line here, or linking fails.
template std::optional<DbEventResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<GeneralEventResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<UtilityButtonEventResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<BluetoothEventResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<std::vector<VanticReadPass>> decodeUtilityPayload(const JSONValue&);
template std::optional<UrlDetectedDetails> decodeUtilityPayload(const JSONValue&);
template std::optional<UsableMainDataType> decodeUtilityPayload(const JSONValue&);
template std::optional<AppDataData> decodeUtilityPayload(const JSONValue&);
template std::optional<AuthDonePayload> decodeUtilityPayload(const JSONValue&);
template std::optional<CurrentTabInfo> decodeUtilityPayload(const JSONValue&);
template std::optional<ConnectionStatusPayload> decodeUtilityPayload(const JSONValue&);
template std::optional<MacAuthAppData> decodeUtilityPayload(const JSONValue&);
template std::optional<FirstThreeCredentialsResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<BleConnectionStatusResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<PersonalInfoResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<MacAddCredentialResultResponse> decodeUtilityPayload(const JSONValue&);
template std::optional<DeviceConnectionData> decodeUtilityPayload(const JSONValue&);
template std::optional<BleFirstMessagePayload> decodeUtilityPayload(const JSONValue&);
template std::optional<BleAuthResponsePayload> decodeUtilityPayload(const JSONValue&);
template std::optional<CommandErrorData> decodeUtilityPayload(const JSONValue&);

std::string bleAuthFailureCode(const std::optional<std::string>& reason) {
    // Several reasons share one code. The keys are compared after the reason is normalized, so
    // they are written in lower case with no surrounding space.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kCodes = {{
        {"wrongfinger", "B-001"},
        {"fingernotmatched", "B-001"},
        {"nofinger", "B-002"},
        {"failedtowrite", "B-003"},
        {"duplicatefinger", "B-004"},
        {"duplicateid", "B-004"},
        {"invalidid", "B-004"},
        {"slotsfull", "B-004"},
        {"devicebusy", "C-001"},
    }};
    // A missing reason becomes an empty string. Trimming runs before lowercasing, so "
    // WrongFinger\n" becomes "wrongfinger" and gives "B-001".
    const std::string normalized =
        unicodeLowercased(trimmingWhitespaceAndNewlines(reason.value_or(std::string())));
    // An exact match of the whole normalized text is needed. A reason such as "wrongfinger twice"
    // matches nothing.
    for (const auto& [text, code] : kCodes) {
        if (normalized == text) {
            return std::string(code);
        }
    }
    // Reached for an empty, missing or unlisted reason, such as "timeout".
    return "B-001";
}

}  // namespace quillmar
