#pragma once
// The user's personal information as the user details panel lists it: the item is decrypted
// with the pass, then read as name, e-mail, phone and further text fields.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger_protocol.hpp"
#include "field_sets.hpp"
#include "vault_item.hpp"

namespace quillmar {

struct PersonalInfoRow {
    std::string label;
    std::string value;  // shown and typed; an empty one shows "—" and cannot be typed

    bool operator==(const PersonalInfoRow&) const = default;
};

// How reading the item went; only `decoded` has rows.
enum class PersonalInfoOutcome { noItem, noPass, undecryptable, incomplete, decoded };

struct PersonalInfoReading {
    PersonalInfoOutcome outcome = PersonalInfoOutcome::noItem;
    std::optional<std::vector<PersonalInfoRow>> rows;

    bool operator==(const PersonalInfoReading&) const = default;
};

// Reads the item with the pass; logs nothing.
PersonalInfoReading readPersonalInfo(const std::optional<UsableMainDataType>& item,
                                     std::string_view pass);

// The record of an outcome, if it has one: warning "decodePersonalInfo: pass not available yet"
// without a pass, error "decodePersonalInfo: failed to decrypt fields" when the fields do not
// decrypt; nothing without an item or for an incomplete personal-information object.
void logPersonalInfoOutcome(PersonalInfoOutcome outcome, LoggerProtocol& logger);

// The decrypted fields, logged as above.
std::optional<PersonalInfoFieldsV1> decodePersonalInfo(
    const std::optional<UsableMainDataType>& item, std::string_view pass, LoggerProtocol& logger);

// "Name", "Email", "Phone", then every additional text field by key in code-point order,
// labelled by its prettified key. Rows are positional: equal labels stay separate rows.
std::vector<PersonalInfoRow> personalInfoRows(const PersonalInfoFieldsV1& fields);

}  // namespace quillmar
