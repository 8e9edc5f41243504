/*
 * Maps the utility channel's enums to and from their wire texts through one constexpr table per
 * enum, each scanned linearly by one of three helpers: rawOf turns an enum into text, exactMatch
 * serves the event and request kinds, and lowercasedMatch serves the sub-kinds.
 * decodeUtilityEventEnvelope parses an event text, requires a text "type" and moves any non-null
 * "data" out of the parse tree. Two lookups fall back to an "other" case rather than returning
 * nothing.
 */
#include "utility_vocabulary.hpp"

#include <utility>

#include "unicode_text.hpp"

namespace quillmar {
namespace {

// Each table pairs an enum case with its wire text. Lookups scan it front to back, so the first
// matching entry wins.
template <class E, std::size_t N>
using RawTable = std::array<std::pair<E, std::string_view>, N>;

// Event kinds are matched exactly, so "db-event" and "chrome-session-closed" must keep their
// hyphens and case.
constexpr RawTable<UtilityEventType, 12> kEventTypes = {{
    {UtilityEventType::bluetoothEvent, "bluetoothevent"},
    {UtilityEventType::dbEvent, "db-event"},
    {UtilityEventType::urlDetectedPass, "urldetectedpass"},
    {UtilityEventType::generalEvent, "generalevent"},
    {UtilityEventType::utilityButtonEvent, "utilitybuttonevent"},
    {UtilityEventType::connection, "connection"},
    {UtilityEventType::macAuthAppData, "macauthappdata"},
    {UtilityEventType::macFirstThreeCredentials, "macfirstthreecredentials"},
    {UtilityEventType::macBleConnectionStatus, "macbleconnectionstatus"},
    {UtilityEventType::macPersonalInfo, "macpersonalinfo"},
    {UtilityEventType::macAddCredentialResult, "macaddcredentialresult"},
    {UtilityEventType::chromeSessionClosed, "chrome-session-closed"},
}};

// urlDetectedPass shares its text "urldetectedpass" with an event kind, but the tables are
// separate, so no lookup mixes them up. deletePass travels as "delete".
constexpr RawTable<DbEventPurpose, 7> kDbEventPurposes = {{
    {DbEventPurpose::readFirstThree, "readfirstthree"},
    {DbEventPurpose::bulkAdd, "bulkadd"},
    {DbEventPurpose::searchPass, "searchpass"},
    {DbEventPurpose::urlDetectedPass, "urldetectedpass"},
    {DbEventPurpose::deletePass, "delete"},
    {DbEventPurpose::readFirst, "readfirst"},
    {DbEventPurpose::personalInfoUpdate, "personalinfoupdate"},
}};

// The texts are capitalised, but lookupDbEventModel lower-cases both sides, so "pass" and "PASS"
// also give DbEventModel::pass. DbEventModel::other has no entry here.
constexpr RawTable<DbEventModel, 3> kDbEventModels = {{
    {DbEventModel::pass, "Pass"},
    {DbEventModel::appData, "AppData"},
    {DbEventModel::personalInfo, "PersonalInfo"},
}};

constexpr RawTable<GeneralEventType, 4> kGeneralEventTypes = {{
    {GeneralEventType::initDone, "initdone"},
    {GeneralEventType::loginDone, "logindone"},
    {GeneralEventType::authDone, "authdone"},
    {GeneralEventType::logout, "logout"},
}};

constexpr RawTable<UtilityButtonEventType, 2> kUtilityButtonEventTypes = {{
    {UtilityButtonEventType::utilityFormWindowClosed, "utilityformwindowclosed"},
    {UtilityButtonEventType::currentTabInfo, "currenttabinfo"},
}};

// In the order of comparison, which differs from the order of the cases.
constexpr RawTable<BluetoothEventType, 6> kBluetoothEventTypes = {{
    {BluetoothEventType::deviceConnected, "deviceConnected"},
    {BluetoothEventType::deviceDisconnected, "deviceDisconnected"},
    {BluetoothEventType::bleFirstMessage, "blefirstmessage"},
    {BluetoothEventType::authResponse, "authresponse"},
    {BluetoothEventType::commandError, "commanderror"},
    {BluetoothEventType::deviceBusy, "devicebusy"},
}};

// Some request texts differ from their case names; for example, checkMacLoginDoneRequest is
// "maclogindonerequest" and requestUrlFetchManual is "requesturldetectmanual". rawValue and
// lookupUtilityRequestType both read this one table, so the two directions stay in step.
constexpr RawTable<UtilityRequestType, 14> kRequestTypes = {{
    {UtilityRequestType::requestCurrentTabUrl, "requestcurrenttaburl"},
    {UtilityRequestType::bleConnect, "bleconnect"},
    {UtilityRequestType::bleDisconnect, "bledisconnect"},
    {UtilityRequestType::bleAuth, "bleauth"},
    {UtilityRequestType::addCredentials, "addcredentials"},
    {UtilityRequestType::checkAuthAppData, "checkauthappdata"},
    {UtilityRequestType::checkMacLoginDoneRequest, "maclogindonerequest"},
    {UtilityRequestType::getFirstThreeCredentials, "getfirstthreecredentials"},
    {UtilityRequestType::getBleConnectionStatus, "getbleconnectionstatus"},
    {UtilityRequestType::getPersonalInfo, "getpersonalinfo"},
    {UtilityRequestType::requestUrlFetchManual, "requesturldetectmanual"},
    {UtilityRequestType::triggerWebviewViroduda, "triggerwebviewautofill"},
    {UtilityRequestType::triggerChromeViroduda, "triggerchromeautofill"},
    {UtilityRequestType::searchCredentials, "searchcredentials"},
}};

// Gives an empty view for a value with no entry, which is how BluetoothEventType::other and
// DbEventModel::other get the empty text. The views point at string literals, so they stay valid
// for the life of the program.
template <class E, std::size_t N>
std::string_view rawOf(const RawTable<E, N>& table, E value) {
    for (const auto& [entry, raw] : table) {
        if (entry == value) {
            return raw;
        }
    }
    return {};
}

// Whole-text, case-sensitive comparison: "DB-EVENT" or " db-event" finds nothing.
template <class E, std::size_t N>
std::optional<E> exactMatch(const RawTable<E, N>& table, std::string_view text) {
    for (const auto& [entry, raw] : table) {
        if (raw == text) {
            return entry;
        }
    }
    return std::nullopt;
}

// Both sides lower-cased; the candidates of every table are ASCII.
template <class E, std::size_t N>
std::optional<E> lowercasedMatch(const RawTable<E, N>& table, std::string_view text) {
    // The input is lowered once, but each candidate is lowered again on every call. For example,
    // input "DeviceConnected" and entry "deviceConnected" both become "deviceconnected" and match.
    const std::string lowered = unicodeLowercased(text);
    for (const auto& [entry, raw] : table) {
        if (unicodeLowercased(raw) == lowered) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace

// Parse failures and a missing or non-text "type" come back as errors. Other members of the object
// are ignored.
JsonResult<UtilityEventEnvelope> decodeUtilityEventEnvelope(std::string_view text) {
    auto parsed = parseJsonValueText(text);
    if (!parsed) {
        return parsed.error();
    }
    // The tree is held by non-const reference because "data" is moved out of it below.
    JSONValue& tree = parsed.value();
    JsonObjectReader reader{JsonView(tree)};
    UtilityEventEnvelope envelope{.type = reader.required<std::string>("type")};
    if (reader.failed()) {
        return reader.error();
    }
    // The data is moved out of the parsed tree rather than copied: it can be large.
    JSONValue::Object& members = *tree.objectValue();
    // A null value is treated like a missing key and leaves envelope.data empty.
    if (const auto data = members.find(std::string_view("data"));
        data != members.end() && !data->second.isNull()) {
        // The moved-from member stays in the tree, which is discarded on return and never read
        // again.
        envelope.data = std::move(data->second);
    }
    return envelope;
}

std::string_view rawValue(UtilityEventType type) {
    return rawOf(kEventTypes, type);
}
std::string_view rawValue(DbEventPurpose purpose) {
    return rawOf(kDbEventPurposes, purpose);
}
std::string_view rawValue(DbEventModel model) {
    return rawOf(kDbEventModels, model);
}
std::string_view rawValue(GeneralEventType type) {
    return rawOf(kGeneralEventTypes, type);
}
std::string_view rawValue(UtilityButtonEventType type) {
    return rawOf(kUtilityButtonEventTypes, type);
}
std::string_view rawValue(BluetoothEventType type) {
    return rawOf(kBluetoothEventTypes, type);
}
std::string_view rawValue(UtilityRequestType type) {
    return rawOf(kRequestTypes, type);
}

// The envelope type and the request kinds are matched case-sensitively, unlike the sub-kinds
// below.
std::optional<UtilityEventType> lookupUtilityEventType(std::string_view text) {
    return exactMatch(kEventTypes, text);
}

std::optional<UtilityRequestType> lookupUtilityRequestType(std::string_view text) {
    return exactMatch(kRequestTypes, text);
}

std::optional<DbEventPurpose> lookupDbEventPurpose(std::string_view text) {
    return lowercasedMatch(kDbEventPurposes, text);
}

// An unknown model text maps to DbEventModel::other instead of no value, so callers always get a
// model.
DbEventModel lookupDbEventModel(std::string_view text) {
    return lowercasedMatch(kDbEventModels, text).value_or(DbEventModel::other);
}

std::optional<GeneralEventType> lookupGeneralEventType(std::string_view text) {
    return lowercasedMatch(kGeneralEventTypes, text);
}

std::optional<UtilityButtonEventType> lookupUtilityButtonEventType(std::string_view text) {
    return lowercasedMatch(kUtilityButtonEventTypes, text);
}

// An unknown Bluetooth event text likewise becomes BluetoothEventType::other.
BluetoothEventType lookupBluetoothEventType(std::string_view text) {
    return lowercasedMatch(kBluetoothEventTypes, text).value_or(BluetoothEventType::other);
}

}  // namespace quillmar
