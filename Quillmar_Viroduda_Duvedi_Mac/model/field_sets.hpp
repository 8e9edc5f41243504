#pragma once
// The field sets of the four vault item kinds, the card kind and the display row FieldItem.
// Keys are the field names as spelt here, matched case-sensitively; members are written in
// declaration order.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json_coding.hpp"
#include "json_value.hpp"
#include "uuid.hpp"

namespace quillmar {

// One labelled value shown as a row and typed on request. Rows are equal when their title and
// data are, whatever their identity.
struct FieldItem {
    Uuid id = Uuid::random();
    std::string title;
    std::string data;

    bool operator==(const FieldItem& other) const {
        return title == other.title && data == other.data;
    }
};

struct CredentialsFieldsV1 {
    std::string website;
    std::string servicename;
    bool onlyble = false;
    // The user name is the member "username", the password the member "password".
    JSONValue::Object additionalFields;
    std::optional<std::vector<std::string>> additionalUrls{};

    // Nothing on any failure; never logs.
    static std::optional<CredentialsFieldsV1> fromJson(std::string_view text);

    // The user-name row, the password row, then every other text member in key order. Only
    // text members make rows; keys that are "username" or "password" in another letter case
    // make none.
    std::vector<FieldItem> displayFields() const;

    static std::optional<CredentialsFieldsV1> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const CredentialsFieldsV1&) const = default;
};

struct AddressFieldsV1 {
    std::string name;
    std::string line1;
    std::string line2;
    std::string line3;
    std::string city;
    std::string state;
    std::string zipcode;
    std::string country;

    static std::optional<AddressFieldsV1> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const AddressFieldsV1&) const = default;
};

enum class CardTypeV1 { Credit, Debit, Prepaid };

inline constexpr std::array<CardTypeV1, 3> kAllCardTypes = {CardTypeV1::Credit, CardTypeV1::Debit,
                                                            CardTypeV1::Prepaid};

std::string_view rawValue(CardTypeV1 type);
// Exact, case-sensitive match of "Credit", "Debit" or "Prepaid".
std::optional<CardTypeV1> lookupCardTypeV1(std::string_view text);
inline std::optional<CardTypeV1> decodeRawValue(std::string_view text,
                                                std::type_identity<CardTypeV1>) {
    return lookupCardTypeV1(text);
}

struct CreditCardsFieldsV1 {
    std::string cardholdername;
    CardTypeV1 cardtype = CardTypeV1::Credit;
    std::string cardnumber;
    std::string expirydate;
    std::string cvv;

    static std::optional<CreditCardsFieldsV1> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const CreditCardsFieldsV1&) const = default;
};

struct PersonalInfoFieldsV1 {
    std::string name;
    std::string email;
    std::string phone;
    JSONValue::Object additionalFields;

    // Nothing on any failure; never logs.
    static std::optional<PersonalInfoFieldsV1> fromJson(std::string_view text);

    static std::optional<PersonalInfoFieldsV1> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const PersonalInfoFieldsV1&) const = default;
};

}  // namespace quillmar
