#pragma once
// One vault item as the desktop app sends it (UsableMainDataType, its field set packed as text,
// plain or encrypted) and as the application builds one (MainDataType, its field set typed).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "field_sets.hpp"
#include "json_coding.hpp"

namespace quillmar {

enum class TypesMainDataV1 { credentials, address, credit_cards, personal_information };

inline constexpr std::array<TypesMainDataV1, 4> kAllTypesMainDataV1 = {
    TypesMainDataV1::credentials, TypesMainDataV1::address, TypesMainDataV1::credit_cards,
    TypesMainDataV1::personal_information};

std::string_view rawValue(TypesMainDataV1 type);
// Exact, case-sensitive match of a raw value.
std::optional<TypesMainDataV1> lookupTypesMainDataV1(std::string_view text);
inline std::optional<TypesMainDataV1> decodeRawValue(std::string_view text,
                                                     std::type_identity<TypesMainDataV1>) {
    return lookupTypesMainDataV1(text);
}

struct UsableMainDataType {
    std::int64_t version = 0;  // carried, never interpreted
    std::string uid;
    std::string name;
    TypesMainDataV1 typeofmaindata = TypesMainDataV1::credentials;
    // JSON text of the field set for the kind, plain or encrypted ("U2FsdGVk...").
    std::string fields;
    bool onlyble = false;
    std::string createdate;  // carried, never parsed
    std::string updatedate;  // carried, never parsed

    const std::string& id() const { return uid; }

    // Every key is required; other members are ignored.
    static std::optional<UsableMainDataType> decodeJson(JsonView json);
    OrderedJson encodeJson() const;
    bool operator==(const UsableMainDataType&) const = default;
};

struct MainDataType {
    // The field set of the item's kind; "typeofmaindata" says which one "fields" holds.
    using Fields = std::variant<CredentialsFieldsV1, AddressFieldsV1, CreditCardsFieldsV1,
                                PersonalInfoFieldsV1>;

    std::int64_t version = 0;
    std::string uid;
    std::string name;
    TypesMainDataV1 typeofmaindata = TypesMainDataV1::credentials;
    Fields fields;
    bool onlyble = false;
    std::string createdate;
    std::string updatedate;

    // "fields" is read as the field set that "typeofmaindata" names.
    static std::optional<MainDataType> decodeJson(JsonView json);
    // "fields" is written last, as a nested object, whichever field set it holds.
    OrderedJson encodeJson() const;
    bool operator==(const MainDataType&) const = default;
};

}  // namespace quillmar

template <>
struct std::hash<quillmar::UsableMainDataType> {
    std::size_t operator()(const quillmar::UsableMainDataType& item) const noexcept;
};
