#pragma once
// The vocabulary of the utility channel as the application sees it: the envelope of every
// incoming event, the incoming event kinds with their sub-kinds, and the outgoing request kinds.
// The envelope's type is matched exactly; sub-kinds are matched after lower-casing (the full
// Unicode default mapping); nothing is trimmed.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json_coding.hpp"
#include "json_value.hpp"

namespace quillmar {

// The outer form of every incoming event: {"type": text, "data": any JSON value}.
struct UtilityEventEnvelope {
    std::string type;
    // A missing key and a JSON null both leave the event without data.
    std::optional<JSONValue> data{};

    bool operator==(const UtilityEventEnvelope&) const = default;
};

// Decodes an event text. The error's description is safe to log: it never quotes the text.
JsonResult<UtilityEventEnvelope> decodeUtilityEventEnvelope(std::string_view text);

enum class UtilityEventType {
    bluetoothEvent,
    dbEvent,
    urlDetectedPass,
    generalEvent,
    utilityButtonEvent,
    connection,
    macAuthAppData,
    macFirstThreeCredentials,
    macBleConnectionStatus,
    macPersonalInfo,
    macAddCredentialResult,
    chromeSessionClosed,
};

enum class DbEventPurpose {
    readFirstThree,
    bulkAdd,
    searchPass,
    urlDetectedPass,
    deletePass,
    readFirst,
    personalInfoUpdate,
};

enum class DbEventModel { pass, appData, personalInfo, other };

enum class GeneralEventType { initDone, loginDone, authDone, logout };

enum class UtilityButtonEventType { utilityFormWindowClosed, currentTabInfo };

enum class BluetoothEventType {
    deviceConnected,
    deviceDisconnected,
    bleFirstMessage,
    commandError,
    authResponse,
    deviceBusy,
    other,
};

enum class UtilityRequestType {
    requestCurrentTabUrl,
    bleConnect,
    bleDisconnect,
    bleAuth,
    addCredentials,
    checkAuthAppData,
    checkMacLoginDoneRequest,
    getFirstThreeCredentials,
    getBleConnectionStatus,
    getPersonalInfo,
    requestUrlFetchManual,
    triggerWebviewViroduda,
    triggerChromeViroduda,
    searchCredentials,
};

inline constexpr std::array<UtilityRequestType, 14> kAllUtilityRequestTypes = {
    UtilityRequestType::requestCurrentTabUrl,
    UtilityRequestType::bleConnect,
    UtilityRequestType::bleDisconnect,
    UtilityRequestType::bleAuth,
    UtilityRequestType::addCredentials,
    UtilityRequestType::checkAuthAppData,
    UtilityRequestType::checkMacLoginDoneRequest,
    UtilityRequestType::getFirstThreeCredentials,
    UtilityRequestType::getBleConnectionStatus,
    UtilityRequestType::getPersonalInfo,
    UtilityRequestType::requestUrlFetchManual,
    UtilityRequestType::triggerWebviewViroduda,
    UtilityRequestType::triggerChromeViroduda,
    UtilityRequestType::searchCredentials,
};

// Raw texts ("other" has none and gives the empty text).
std::string_view rawValue(UtilityEventType type);
std::string_view rawValue(DbEventPurpose purpose);
std::string_view rawValue(DbEventModel model);
std::string_view rawValue(GeneralEventType type);
std::string_view rawValue(UtilityButtonEventType type);
std::string_view rawValue(BluetoothEventType type);
std::string_view rawValue(UtilityRequestType type);

// Exact, case-sensitive, whole-text match.
std::optional<UtilityEventType> lookupUtilityEventType(std::string_view text);
std::optional<UtilityRequestType> lookupUtilityRequestType(std::string_view text);
// Matched after lower-casing.
std::optional<DbEventPurpose> lookupDbEventPurpose(std::string_view text);
DbEventModel lookupDbEventModel(std::string_view text);
std::optional<GeneralEventType> lookupGeneralEventType(std::string_view text);
std::optional<UtilityButtonEventType> lookupUtilityButtonEventType(std::string_view text);
BluetoothEventType lookupBluetoothEventType(std::string_view text);

inline std::optional<UtilityRequestType> decodeRawValue(std::string_view text,
                                                        std::type_identity<UtilityRequestType>) {
    return lookupUtilityRequestType(text);
}

}  // namespace quillmar
