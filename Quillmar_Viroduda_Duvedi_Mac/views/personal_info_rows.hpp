#pragma once
// The user's personal information as the user details panel lists it: the item is decrypted
// with the pass on every evaluation (nothing is cached), then read as name, e-mail, phone and
// further text fields.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field_sets.hpp"
#include "logger_protocol.hpp"
#include "vault_item.hpp"

namespace quillmar::views {

// Nothing without an item (silently), with an empty pass (warning "decodePersonalInfo: pass not
// available yet"), with fields that do not decrypt (error "decodePersonalInfo: failed to
// decrypt fields") or that are not a complete personal-information object (silently).
std::optional<PersonalInfoFieldsV1> decodePersonalInfo(
    const std::optional<UsableMainDataType>& item, std::string_view pass, LoggerProtocol& logger);

struct PersonalInfoRow {
    std::string label;
    std::string value;  // shown and typed; an empty one shows "—" and cannot be typed

    bool operator==(const PersonalInfoRow&) const = default;
};

// "Name", "Email", "Phone", then every additional text field by key in code-point order,
// labelled by its prettified key. Rows are positional: equal labels stay separate rows.
std::vector<PersonalInfoRow> personalInfoRows(const PersonalInfoFieldsV1& fields);

}  // namespace quillmar::views
