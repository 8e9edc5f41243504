/*
 * Each field set decodes by reading its members through one JsonObjectReader, which keeps only the
 * first problem it meets, and then passes the built value to finish(). Encoding writes the members
 * into an OrderedJson in declaration order and leaves out an absent optional. Credentials also
 * turn their additionalFields into display rows, with the user name and the password first.
 */
#include "field_sets.hpp"

#include "unicode_text.hpp"

namespace quillmar {

std::optional<CredentialsFieldsV1> CredentialsFieldsV1::fromJson(std::string_view text) {
    return decodeJsonText<CredentialsFieldsV1>(text);
}

std::vector<FieldItem> CredentialsFieldsV1::displayFields() const {
    std::vector<FieldItem> rows;
    // The first pass looks up the exact keys "username" and then "password". These two rows
    // therefore lead, in that order, whatever order the map holds. A member that is not text gives
    // no row.
    for (const char* wanted : {"username", "password"}) {
        const auto it = additionalFields.find(std::string_view(wanted));
        if (it != additionalFields.end()) {
            if (const std::string* text = it->second.stringValue()) {
                rows.push_back(FieldItem{.title = wanted, .data = *text});
            }
        }
    }
    // The second pass drops every key that lowercases to either name, so "username" is not listed
    // twice and "UserName" appears nowhere. Example:
    // {"Pin":"1","UserName":"v","password":"x","username":"u"} gives username u, password x, then
    // Pin 1.
    for (const auto& [key, value] : additionalFields) {
        // Full Unicode lowercasing, so the comparison does not depend on ASCII-only case folding.
        const std::string lowered = unicodeLowercased(key);
        if (lowered == "username" || lowered == "password") {
            continue;
        }
        if (const std::string* text = value.stringValue()) {
            rows.push_back(FieldItem{.title = key, .data = *text});
        }
    }
    return rows;
}

std::optional<CredentialsFieldsV1> CredentialsFieldsV1::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // Only additionalUrls is read with optional(); every other member goes through required().
    CredentialsFieldsV1 fields{
        .website = reader.required<std::string>("website"),
        .servicename = reader.required<std::string>("servicename"),
        .onlyble = reader.required<bool>("onlyble"),
        .additionalFields = reader.required<JSONValue::Object>("additionalFields"),
        .additionalUrls = reader.optional<std::vector<std::string>>("additionalUrls"),
    };
    return reader.finish(std::move(fields));
}

OrderedJson CredentialsFieldsV1::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["website"] = website;
    json["servicename"] = servicename;
    json["onlyble"] = onlyble;
    json["additionalFields"] = encodeJsonValue(additionalFields);
    // A set without additionalUrls is written without that key at all, not with null or an empty
    // list.
    if (additionalUrls) {
        json["additionalUrls"] = encodeJsonValue(*additionalUrls);
    }
    return json;
}

std::optional<AddressFieldsV1> AddressFieldsV1::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    AddressFieldsV1 fields{
        .name = reader.required<std::string>("name"),
        .line1 = reader.required<std::string>("line1"),
        .line2 = reader.required<std::string>("line2"),
        .line3 = reader.required<std::string>("line3"),
        .city = reader.required<std::string>("city"),
        .state = reader.required<std::string>("state"),
        .zipcode = reader.required<std::string>("zipcode"),
        .country = reader.required<std::string>("country"),
    };
    return reader.finish(std::move(fields));
}

OrderedJson AddressFieldsV1::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["name"] = name;
    json["line1"] = line1;
    json["line2"] = line2;
    json["line3"] = line3;
    json["city"] = city;
    json["state"] = state;
    json["zipcode"] = zipcode;
    json["country"] = country;
    return json;
}

// The exact text of each card type; lookupCardTypeV1 compares input against these.
std::string_view rawValue(CardTypeV1 type) {
    switch (type) {
        case CardTypeV1::Credit:
            return "Credit";
        case CardTypeV1::Debit:
            return "Debit";
        case CardTypeV1::Prepaid:
            return "Prepaid";
    }
    // Reached only for a value outside the three enumerators. The empty text it returns matches
    // nothing, because lookupCardTypeV1 walks kAllCardTypes only.
    return {};
}

std::optional<CardTypeV1> lookupCardTypeV1(std::string_view text) {
    // Linear search over the three types. Matching is exact, so "credit" or " Credit" find
    // nothing.
    for (const CardTypeV1 type : kAllCardTypes) {
        if (rawValue(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<CreditCardsFieldsV1> CreditCardsFieldsV1::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // The same reader pattern as the other sets. The card type is read as a CardTypeV1 and not as
    // text.
    CreditCardsFieldsV1 fields{
        .cardholdername = reader.required<std::string>("cardholdername"),
        .cardtype = reader.required<CardTypeV1>("cardtype"),
        .cardnumber = reader.required<std::string>("cardnumber"),
        .expirydate = reader.required<std::string>("expirydate"),
        .cvv = reader.required<std::string>("cvv"),
    };
    return reader.finish(std::move(fields));
}

OrderedJson CreditCardsFieldsV1::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["cardholdername"] = cardholdername;
    json["cardtype"] = encodeJsonValue(cardtype);
    json["cardnumber"] = cardnumber;
    json["expirydate"] = expirydate;
    json["cvv"] = cvv;
    return json;
}

std::optional<PersonalInfoFieldsV1> PersonalInfoFieldsV1::fromJson(std::string_view text) {
    return decodeJsonText<PersonalInfoFieldsV1>(text);
}

std::optional<PersonalInfoFieldsV1> PersonalInfoFieldsV1::decodeJson(JsonView json) {
    JsonObjectReader reader(json);
    // Like the credentials, the free-form members sit in additionalFields as a JSON object.
    PersonalInfoFieldsV1 fields{
        .name = reader.required<std::string>("name"),
        .email = reader.required<std::string>("email"),
        .phone = reader.required<std::string>("phone"),
        .additionalFields = reader.required<JSONValue::Object>("additionalFields"),
    };
    return reader.finish(std::move(fields));
}

OrderedJson PersonalInfoFieldsV1::encodeJson() const {
    OrderedJson json = OrderedJson::object();
    json["name"] = name;
    json["email"] = email;
    json["phone"] = phone;
    json["additionalFields"] = encodeJsonValue(additionalFields);
    return json;
}

}  // namespace quillmar
