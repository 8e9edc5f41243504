/*
 * Converts vault items to and from JSON. UsableMainDataType keeps its field set as text and reads
 * every key as a flat value. MainDataType reads its metadata first, then decodes the nested
 * "fields" object as the field set that "typeofmaindata" names, storing it in a variant that
 * encoding writes back through the set's own encodeJson. rawValue and lookupTypesMainDataV1 share
 * one spelling of each kind, and the hash covers every member of UsableMainDataType.
 */
#include "vault_item.hpp"

#include <functional>

namespace quillmar {
namespace {

// Decodes the JSON as FieldSet and widens it into the Fields variant, so every case of
// decodeFieldsOfKind yields the same type. A failed decode gives no value.
template <class FieldSet>
std::optional<MainDataType::Fields> decodeFieldSet(JsonView json) {
    auto fields = decodeJsonValue<FieldSet>(json);
    if (!fields) {
        return std::nullopt;
    }
    return MainDataType::Fields(std::move(*fields));
}

// "fields" carries no tag of its own: the item's kind says which field set to read.
std::optional<MainDataType::Fields> decodeFieldsOfKind(TypesMainDataV1 kind, JsonView json) {
    // Every enum case returns inside the switch; the trailing return only covers values outside
    // the enum.
    switch (kind) {
        case TypesMainDataV1::credentials:
            return decodeFieldSet<CredentialsFieldsV1>(json);
        case TypesMainDataV1::address:
            return decodeFieldSet<AddressFieldsV1>(json);
        case TypesMainDataV1::credit_cards:
            return decodeFieldSet<CreditCardsFieldsV1>(json);
        case TypesMainDataV1::personal_information:
            return decodeFieldSet<PersonalInfoFieldsV1>(json);
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(TypesMainDataV1 type) {
    switch (type) {
        case TypesMainDataV1::credentials:
            return "credentials";
        case TypesMainDataV1::address:
            return "address";
        case TypesMainDataV1::credit_cards:
            return "credit_cards";
        case TypesMainDataV1::personal_information:
            return "personal_information";
    }
    return {};
}

std::optional<TypesMainDataV1> lookupTypesMainDataV1(std::string_view text) {
    // Compares against rawValue of each kind, so each spelling lives in one place; "Address"
    // matches nothing.
    for (const TypesMainDataV1 type : kAllTypesMainDataV1) {
        if (rawValue(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<UsableMainDataType> UsableMainDataType::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    UsableMainDataType item{
        .version = reader.required<std::int64_t>("version"),
        .uid = reader.required<std::string>("uid"),
        .name = reader.required<std::string>("name"),
        .typeofmaindata = reader.required<TypesMainDataV1>("typeofmaindata"),
        .fields = reader.required<std::string>("fields"),
        .onlyble = reader.required<bool>("onlyble"),
        .createdate = reader.required<std::string>("createdate"),
        .updatedate = reader.required<std::string>("updatedate"),
    };
    // "fields" is read as a string, not a nested object, so an encrypted text passes through
    // untouched.
    return reader.finish(std::move(item));
}

OrderedJson UsableMainDataType::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["version"] = version;
    json["uid"] = uid;
    json["name"] = name;
    json["typeofmaindata"] = encodeJsonValue(typeofmaindata);
    json["fields"] = fields;
    json["onlyble"] = onlyble;
    json["createdate"] = createdate;
    json["updatedate"] = updatedate;
    return json;
}

std::optional<MainDataType> MainDataType::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    MainDataType item;
    item.version = reader.required<std::int64_t>("version");
    item.uid = reader.required<std::string>("uid");
    item.name = reader.required<std::string>("name");
    item.typeofmaindata = reader.required<TypesMainDataV1>("typeofmaindata");
    item.onlyble = reader.required<bool>("onlyble");
    item.createdate = reader.required<std::string>("createdate");
    item.updatedate = reader.required<std::string>("updatedate");
    // The metadata is checked first because decoding "fields" needs a valid typeofmaindata. A
    // failure in either step gives no item.
    if (reader.failed()) {
        return std::nullopt;
    }
    // "fields" is taken from the raw JSON rather than the reader, because only now is its field
    // set known.
    const auto fieldsMember = json.member("fields");
    if (!fieldsMember) {
        return std::nullopt;
    }
    auto fields = decodeFieldsOfKind(item.typeofmaindata, *fieldsMember);
    if (!fields) {
        return std::nullopt;
    }
    item.fields = std::move(*fields);
    return item;
}

OrderedJson MainDataType::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["version"] = version;
    json["uid"] = uid;
    json["name"] = name;
    json["typeofmaindata"] = encodeJsonValue(typeofmaindata);
    json["onlyble"] = onlyble;
    json["createdate"] = createdate;
    json["updatedate"] = updatedate;
    // Whatever set the variant holds is written as a nested object, but typeofmaindata is written
    // separately. If the two disagree, the result will not decode back.
    json["fields"] = std::visit([](const auto& set) { return set.encodeJson(); }, fields);
    return json;
}

}  // namespace quillmar

std::size_t std::hash<quillmar::UsableMainDataType>::operator()(
    const quillmar::UsableMainDataType& item) const noexcept {
    std::size_t seed = 0;
    // Mixes each member's hash with a fixed constant and shifted copies of the running seed, so
    // the order of members changes the result.
    const auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const std::hash<std::string> text;
    combine(std::hash<std::int64_t>{}(item.version));
    combine(text(item.uid));
    combine(text(item.name));
    // The kind is hashed through its raw text, so items differing only in kind hash differently.
    combine(text(std::string(quillmar::rawValue(item.typeofmaindata))));
    combine(text(item.fields));
    combine(std::hash<bool>{}(item.onlyble));
    combine(text(item.createdate));
    combine(text(item.updatedate));
    return seed;
}
