/*
 * Turns an encrypted personal-information item into display rows. decodePersonalInfo decrypts the
 * item's fields with the pass and parses the JSON, and personalInfoRows lists the parsed fields as
 * label and value pairs.
 */
#include "personal_info_rows.hpp"

#include "field_label.hpp"
#include "passphrase_cipher.hpp"

namespace quillmar::views {

std::optional<PersonalInfoFieldsV1> decodePersonalInfo(
    const std::optional<UsableMainDataType>& item, std::string_view pass, LoggerProtocol& logger) {
    if (!item) {
        return std::nullopt;
    }
    if (pass.empty()) {
        logger.warning("decodePersonalInfo: pass not available yet");
        return std::nullopt;
    }
    const std::optional<std::string> text = cryptoJSDecrypt(item->fields, pass);
    if (!text) {
        logger.error("decodePersonalInfo: failed to decrypt fields");
        return std::nullopt;
    }
    // fromJson's result is returned directly, so a parse failure writes no log entry.
    return PersonalInfoFieldsV1::fromJson(*text);
}

std::vector<PersonalInfoRow> personalInfoRows(const PersonalInfoFieldsV1& fields) {
    std::vector<PersonalInfoRow> rows{
        {"Name", fields.name}, {"Email", fields.email}, {"Phone", fields.phone}};
    // The map is ordered by the keys' bytes, which for UTF-8 is code-point order.
    for (const auto& [key, value] : fields.additionalFields) {
        // Values that are not strings are skipped; two keys that prettify to the same label still
        // give two separate rows.
        if (const std::string* text = value.stringValue()) {
            rows.push_back({prettifyLabel(key), *text});
        }
    }
    return rows;
}

}  // namespace quillmar::views
