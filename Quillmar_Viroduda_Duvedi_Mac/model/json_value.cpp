/*
 * Converts between JSONValue and nlohmann trees in both directions and checks whether a JSONValue
 * can be written as text. fromJson walks a parsed Json tree, turning every kind of number into a
 * double and refusing any tree nested deeper than kMaxJsonNestingDepth. toBasicJson walks back,
 * writing whole numbers through numberJson and putting a discarded value wherever the nesting is
 * too deep. encodable checks the same depth cap plus finite numbers and UTF-8 texts and keys, the
 * cases encodeJsonText is documented to refuse. Depth counts the containers entered: the top value
 * is at 0, and each array or object entered adds one.
 */
#include "json_value.hpp"

#include <cmath>

#include "unicode_text.hpp"

namespace quillmar {
namespace {

// With a cap of 2, [[1]] converts but [[[1]]] gives nothing: the outer arrays are checked as 1 and
// 2, and the third as 3, which is over the cap.
std::optional<JSONValue> fromJson(const Json& json, std::size_t depth) {
    switch (json.type()) {
        case Json::value_t::null:
            return JSONValue(nullptr);
        case Json::value_t::boolean:
            return JSONValue(json.get<bool>());
        // Integer kinds are read as doubles too, so an integer beyond 2^53 in magnitude loses its
        // exact value here.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return JSONValue(json.get<double>());
        case Json::value_t::string:
            return JSONValue(json.get_ref<const std::string&>());
        case Json::value_t::array: {
            if (depth + 1 > kMaxJsonNestingDepth) {
                return std::nullopt;
            }
            JSONValue::Array elements;
            elements.reserve(json.size());
            for (const Json& element : json.get_ref<const Json::array_t&>()) {
                auto decoded = fromJson(element, depth + 1);
                if (!decoded) {
                    return std::nullopt;
                }
                elements.push_back(std::move(*decoded));
            }
            return JSONValue(std::move(elements));
        }
        case Json::value_t::object: {
            if (depth + 1 > kMaxJsonNestingDepth) {
                return std::nullopt;
            }
            JSONValue::Object members;
            for (const auto& [key, member] : json.get_ref<const Json::object_t&>()) {
                auto decoded = fromJson(member, depth + 1);
                if (!decoded) {
                    return std::nullopt;
                }
                // Both maps are ordered by key, so each member lands at the end and the hint saves
                // a search.
                members.emplace_hint(members.end(), key, std::move(*decoded));
            }
            return JSONValue(std::move(members));
        }
        // Binary and discarded values have no JSONValue case, so the whole conversion fails.
        default:
            return std::nullopt;
    }
}

// Stops one level past the cap, so the recursion stays bounded.
bool encodable(const JSONValue& value, std::size_t depth) {
    switch (value.kind()) {
        case JSONValue::Kind::string:
            return isValidUtf8(*value.stringValue());
        case JSONValue::Kind::number:
            return std::isfinite(*value.numberValue());
        case JSONValue::Kind::boolean:
        case JSONValue::Kind::null:
            return true;
        case JSONValue::Kind::array:
            if (depth + 1 > kMaxJsonNestingDepth) {
                return false;
            }
            for (const JSONValue& element : *value.arrayValue()) {
                if (!encodable(element, depth + 1)) {
                    return false;
                }
            }
            return true;
        case JSONValue::Kind::object:
            if (depth + 1 > kMaxJsonNestingDepth) {
                return false;
            }
            // Keys are checked as well as values, since an object key is also written as JSON
            // text.
            for (const auto& [key, member] : *value.objectValue()) {
                if (!isValidUtf8(key) || !encodable(member, depth + 1)) {
                    return false;
                }
            }
            return true;
    }
    return false;
}

// Invalid UTF-8 and non-finite numbers are copied as they are; encodable is where those are
// caught.
template <class J>
J toBasicJson(const JSONValue& value, std::size_t depth) {
    switch (value.kind()) {
        case JSONValue::Kind::string:
            return J(*value.stringValue());
        case JSONValue::Kind::number:
            return numberJson<J>(*value.numberValue());
        case JSONValue::Kind::boolean:
            return J(*value.boolValue());
        case JSONValue::Kind::null:
            return J(nullptr);
        case JSONValue::Kind::array:
        case JSONValue::Kind::object:
            break;
    }
    // Too deep to copy: a discarded value makes the encoder refuse the whole text.
    if (depth + 1 > kMaxJsonNestingDepth) {
        return J(J::value_t::discarded);
    }
    // A null arrayValue here means the value is an object, the only other case left after the
    // switch.
    if (const auto* elements = value.arrayValue()) {
        J out = J::array();
        for (const JSONValue& element : *elements) {
            out.push_back(toBasicJson<J>(element, depth + 1));
        }
        return out;
    }
    J out = J::object();
    for (const auto& [key, member] : *value.objectValue()) {
        // ordered_json keeps insertion order, so the written members come out sorted by key, as
        // the map iterates.
        out.emplace(key, toBasicJson<J>(member, depth + 1));
    }
    return out;
}

}  // namespace

std::optional<double> JSONValue::numberValue() const {
    if (const double* number = std::get_if<double>(&value_)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const {
    if (const bool* flag = std::get_if<bool>(&value_)) {
        return *flag;
    }
    return std::nullopt;
}

// Nulls give nothing and are skipped inside containers, so [1, null, "a"] becomes a vector holding
// 1.0 and "a"; all numbers come out as double.
std::optional<std::any> JSONValue::anyValue() const {
    switch (kind()) {
        case Kind::string:
            return std::any(*stringValue());
        case Kind::number:
            return std::any(*numberValue());
        case Kind::boolean:
            return std::any(*boolValue());
        case Kind::null:
            return std::nullopt;
        case Kind::array: {
            std::vector<std::any> out;
            for (const JSONValue& element : *arrayValue()) {
                if (auto converted = element.anyValue()) {
                    out.push_back(std::move(*converted));
                }
            }
            return std::any(std::move(out));
        }
        case Kind::object: {
            std::map<std::string, std::any> out;
            for (const auto& [key, member] : *objectValue()) {
                if (auto converted = member.anyValue()) {
                    out.emplace(key, std::move(*converted));
                }
            }
            return std::any(std::move(out));
        }
    }
    return std::nullopt;
}

// Starts the count at 0, so a top-level array or object is checked as depth 1.
std::optional<JSONValue> JSONValue::decodeJson(const Json& json) {
    return fromJson(json, 0);
}

OrderedJson JSONValue::encodeJson() const {
    return toBasicJson<OrderedJson>(*this, 0);
}

bool JSONValue::isEncodable() const {
    return encodable(*this, 0);
}

}  // namespace quillmar
