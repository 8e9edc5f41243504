/*
 * Turns the encrypted personal-information item into display rows. One shared step decrypts the
 * item's fields text with the pass and parses it, giving an outcome and, only on success, the
 * fields. readPersonalInfo adds rows and logs nothing, while decodePersonalInfo logs the outcome
 * and returns the fields.
 */
#include "personal_info_rows.hpp"

#include "field_label.hpp"
#include "passphrase_cipher.hpp"

namespace quillmar {

namespace {

struct DecryptedInfo {
    PersonalInfoOutcome outcome;
    std::optional<PersonalInfoFieldsV1> fields;
};

// The checks run in a fixed order, so the outcome names the first step that failed: missing item,
// then empty pass, then decryption, then parsing.
DecryptedInfo decryptPersonalInfo(const std::optional<UsableMainDataType>& item,
                                  std::string_view pass) {
    if (!item) {
        return {PersonalInfoOutcome::noItem, std::nullopt};
    }
    if (pass.empty()) {
        return {PersonalInfoOutcome::noPass, std::nullopt};
    }
    const std::optional<std::string> text = cryptoJSDecrypt(item->fields, pass);
    if (!text) {
        return {PersonalInfoOutcome::undecryptable, std::nullopt};
    }
    auto fields = PersonalInfoFieldsV1::fromJson(*text);
    if (!fields) {
        return {PersonalInfoOutcome::incomplete, std::nullopt};
    }
    return {PersonalInfoOutcome::decoded, std::move(fields)};
}

}  // namespace

PersonalInfoReading readPersonalInfo(const std::optional<UsableMainDataType>& item,
                                     std::string_view pass) {
    auto decrypted = decryptPersonalInfo(item, pass);
    // Rows stay empty unless the outcome is decoded.
    PersonalInfoReading reading{decrypted.outcome, std::nullopt};
    if (decrypted.fields) {
        reading.rows = personalInfoRows(*decrypted.fields);
    }
    return reading;
}

void logPersonalInfoOutcome(PersonalInfoOutcome outcome, LoggerProtocol& logger) {
    switch (outcome) {
        case PersonalInfoOutcome::noPass:
            logger.warning("decodePersonalInfo: pass not available yet");
            break;
        case PersonalInfoOutcome::undecryptable:
            logger.error("decodePersonalInfo: failed to decrypt fields");
            break;
        case PersonalInfoOutcome::noItem:
        case PersonalInfoOutcome::incomplete:
        case PersonalInfoOutcome::decoded:
            break;
    }
}

std::optional<PersonalInfoFieldsV1> decodePersonalInfo(
    const std::optional<UsableMainDataType>& item, std::string_view pass, LoggerProtocol& logger) {
    auto decrypted = decryptPersonalInfo(item, pass);
    logPersonalInfoOutcome(decrypted.outcome, logger);
    return std::move(decrypted.fields);
}

std::vector<PersonalInfoRow> personalInfoRows(const PersonalInfoFieldsV1& fields) {
    // The three fixed rows always come first, even when their values are empty.
    std::vector<PersonalInfoRow> rows{
        {"Name", fields.name}, {"Email", fields.email}, {"Phone", fields.phone}};
    // The map is ordered by the keys' bytes, which for UTF-8 is code-point order.
    for (const auto& [key, value] : fields.additionalFields) {
        // An additional field whose value is not a string, such as a number or an object, gets no
        // row.
        if (const std::string* text = value.stringValue()) {
            rows.push_back({prettifyLabel(key), *text});
        }
    }
    return rows;
}

}  // namespace quillmar
