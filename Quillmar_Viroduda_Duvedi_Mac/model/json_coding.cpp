/*
 * Parses JSON text either into the library's Json tree or, through a SAX builder, straight into
 * JSONValue, with both paths bounded by kMaxJsonNestingDepth. Encoding turns an OrderedJson into
 * compact text after a recursive check of depth, UTF-8, finite numbers and binary values. JsonView
 * gives one read interface over either a JSONValue or a Json. JsonObjectReader keeps the first
 * problem it meets while an object's members are read, and turns that problem into a message.
 */
#include "json_coding.hpp"

#include <limits>

#include "json_value.hpp"
#include "unicode_text.hpp"
#include "utils/common/json_sax.hpp"

namespace quillmar {
namespace {

// The one message used for nesting past the cap, both when a container exceeds it and when a value
// was discarded.
constexpr const char* kTooDeep = "nesting deeper than 512 levels";

// Builds a JSONValue straight from the parser's events. Containers on the stack stay put: only
// the innermost one grows, and its ancestors live in other containers.
class JSONValueBuilder : public nlohmann::json_sax<Json> {
  public:
    explicit JSONValueBuilder(JSONValue& root) : root_(root) {}

    bool null() override { return place(JSONValue(nullptr)); }
    bool boolean(bool value) override { return place(JSONValue(value)); }
    // Every number, integer or not, becomes a double in JSONValue, so integers beyond 2^53 keep
    // only the nearest double.
    bool number_integer(number_integer_t value) override {
        return place(JSONValue(static_cast<double>(value)));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return place(JSONValue(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return place(JSONValue(value));
    }
    bool string(string_t& value) override { return place(JSONValue(std::move(value))); }
    // Returning false stops the parse, so any binary content fails the whole text.
    bool binary(binary_t& /*value*/) override { return false; }
    bool start_object(std::size_t /*elements*/) override {
        return open(JSONValue(JSONValue::Object{}));
    }
    // The key arrives as its own event just before its value, and insert() moves it into that
    // member.
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override {
        return open(JSONValue(JSONValue::Array{}));
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return false;
    }

  private:
    // Puts a value into the innermost open container and returns where it now lives, so open() can
    // push that address. With nothing open, the value becomes the root.
    JSONValue* insert(JSONValue value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        JSONValue* parent = open_.back();
        if (JSONValue::Array* elements = parent->arrayValue()) {
            elements->push_back(std::move(value));
            return &elements->back();
        }
        // A repeated key keeps the last value, as the tree parser does.
        auto [it, inserted] =
            parent->objectValue()->insert_or_assign(std::move(key_), std::move(value));
        return &it->second;
    }
    bool place(JSONValue value) {
        insert(std::move(value));
        return true;
    }
    bool open(JSONValue container) {
        open_.push_back(insert(std::move(container)));
        return true;
    }
    // Pops the innermost container; its contents stay where insert() placed them.
    bool close() {
        open_.pop_back();
        return true;
    }

    JSONValue& root_;
    std::vector<JSONValue*> open_;
    std::string key_;
};

// The checks of encodeJsonText. Recursion stops one level past the cap, so it stays bounded.
// A discarded value marks a subtree that a converter refused to copy because it was too deep.
template <class J>
std::optional<std::string> encodingProblem(const J& value, std::size_t depth) {
    switch (value.type()) {
        case J::value_t::object:
        case J::value_t::array: {
            // depth counts the containers above this one, so the top-level container is level 1.
            // With a cap of 2, [[1]] passes and [[[1]]] fails at its third array.
            if (depth + 1 > kMaxJsonNestingDepth) {
                return kTooDeep;
            }
            if (value.is_object()) {
                for (const auto& [key, member] :
                     value.template get_ref<const typename J::object_t&>()) {
                    // Keys are checked too, so a bad key gets its own message rather than the
                    // generic one from the dump below.
                    if (!isValidUtf8(key)) {
                        return "invalid UTF-8 in a key";
                    }
                    if (auto problem = encodingProblem(member, depth + 1)) {
                        return problem;
                    }
                }
            } else {
                for (const auto& element : value) {
                    if (auto problem = encodingProblem(element, depth + 1)) {
                        return problem;
                    }
                }
            }
            return std::nullopt;
        }
        case J::value_t::string:
            if (!isValidUtf8(value.template get_ref<const std::string&>())) {
                return "invalid UTF-8 in a text";
            }
            return std::nullopt;
        case J::value_t::number_float:
            // Only floats can be non-finite; the integer kinds fall to the default case.
            if (!std::isfinite(value.template get<double>())) {
                return "non-finite number";
            }
            return std::nullopt;
        case J::value_t::discarded:
            return kTooDeep;
        case J::value_t::binary:
            return "binary value";
        default:
            return std::nullopt;
    }
}

}  // namespace

// Parses into the library's tree under the nesting cap, and a failure carries the parser's own
// description.
JsonResult<Json> parseJsonText(std::string_view text) {
    auto parsed = vantic::json_sax::parse_tree(text, kMaxJsonNestingDepth);
    if (!parsed) {
        return JsonCodingError{parsed.error().description};
    }
    return std::move(parsed).value();
}

// Builds the JSONValue through the SAX builder, so no intermediate Json tree is made. On failure
// the partly built root is dropped.
JsonResult<JSONValue> parseJsonValueText(std::string_view text) {
    JSONValue root;
    JSONValueBuilder builder(root);
    if (auto error = vantic::json_sax::run(text, builder, kMaxJsonNestingDepth)) {
        return JsonCodingError{std::move(error->description)};
    }
    return root;
}

JsonResult<std::string> encodeJsonText(const OrderedJson& value) {
    if (auto problem = encodingProblem(value, 0)) {
        return JsonCodingError{*problem};
    }
    std::string text;
    try {
        // The dump is compact (indent -1), leaves non-ASCII as UTF-8, and uses a strict handler
        // that throws on bad UTF-8. The checks above run first, so most failures get a specific
        // message and the catch covers the rest.
        text = value.dump(-1, ' ', false, OrderedJson::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return JsonCodingError{"value cannot be written as JSON"};
    }
    // A solidus appears in compact JSON only inside texts, so every one of them gets escaped,
    // as the desktop app's own encoder writes it.
    if (text.find('/') == std::string::npos) {
        return text;
    }
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '/') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

std::optional<std::int64_t> wholeNumberFromDouble(double number) {
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number < -kLimit ||
        number >= kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

// Each accessor reads value_ when it is non-null; otherwise it reads json_. Both backings map onto
// the same Kind values.
JsonView::Kind JsonView::kind() const {
    if (value_ != nullptr) {
        switch (value_->kind()) {
            case JSONValue::Kind::string:
                return Kind::string;
            case JSONValue::Kind::number:
                return Kind::number;
            case JSONValue::Kind::boolean:
                return Kind::boolean;
            case JSONValue::Kind::array:
                return Kind::array;
            case JSONValue::Kind::object:
                return Kind::object;
            case JSONValue::Kind::null:
                return Kind::null;
        }
        // Reached only for a JSONValue kind outside the six listed.
        return Kind::other;
    }
    switch (json_->type()) {
        case Json::value_t::null:
            return Kind::null;
        case Json::value_t::boolean:
            return Kind::boolean;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return Kind::number;
        case Json::value_t::string:
            return Kind::string;
        case Json::value_t::array:
            return Kind::array;
        case Json::value_t::object:
            return Kind::object;
        // Discarded and binary values read as other.
        default:
            return Kind::other;
    }
}

// Points into the viewed value and stays valid while that value lives. It is null when the value
// is not a text.
const std::string* JsonView::string() const {
    if (value_ != nullptr) {
        return value_->stringValue();
    }
    return json_->is_string() ? &json_->get_ref<const std::string&>() : nullptr;
}

std::optional<bool> JsonView::boolean() const {
    if (value_ != nullptr) {
        return value_->boolValue();
    }
    if (!json_->is_boolean()) {
        return std::nullopt;
    }
    return json_->get<bool>();
}

std::optional<double> JsonView::number() const {
    if (value_ != nullptr) {
        return value_->numberValue();
    }
    if (!json_->is_number()) {
        return std::nullopt;
    }
    // get<double> converts the integer kinds too, so large int64 values come back rounded here.
    // wholeNumber() keeps them exact.
    return json_->get<double>();
}

// A Json signed integer is returned unchanged. An unsigned one above INT64_MAX, such as 2^64-1,
// gives nothing. Floats and every JSONValue number go through wholeNumberFromDouble.
std::optional<std::int64_t> JsonView::wholeNumber() const {
    if (value_ != nullptr) {
        const auto number = value_->numberValue();
        return number ? wholeNumberFromDouble(*number) : std::nullopt;
    }
    switch (json_->type()) {
        case Json::value_t::number_integer:
            return json_->get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto unsignedValue = json_->get<std::uint64_t>();
            if (unsignedValue >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(unsignedValue);
        }
        case Json::value_t::number_float:
            return wholeNumberFromDouble(json_->get<double>());
        default:
            return std::nullopt;
    }
}

// Any value that is not an array has size 0.
std::size_t JsonView::size() const {
    if (value_ != nullptr) {
        const auto* elements = value_->arrayValue();
        return elements == nullptr ? 0 : elements->size();
    }
    return json_->is_array() ? json_->size() : 0;
}

// Expects an array view and an index below size(); neither is checked here.
JsonView JsonView::element(std::size_t index) const {
    if (value_ != nullptr) {
        return JsonView((*value_->arrayValue())[index]);
    }
    return JsonView(json_->get_ref<const Json::array_t&>()[index]);
}

// A missing key and a view that is not an object both give nothing.
std::optional<JsonView> JsonView::member(std::string_view key) const {
    if (value_ != nullptr) {
        const auto* members = value_->objectValue();
        if (members == nullptr) {
            return std::nullopt;
        }
        const auto it = members->find(key);
        return it == members->end() ? std::nullopt : std::optional<JsonView>(it->second);
    }
    if (!json_->is_object()) {
        return std::nullopt;
    }
    const auto& members = json_->get_ref<const Json::object_t&>();
    const auto it = members.find(key);
    return it == members.end() ? std::nullopt : std::optional<JsonView>(it->second);
}

// visit returns false to stop early, and the result is false only when a visit stopped it. A
// non-object visits nothing and gives true.
bool JsonView::forEachMember(const std::function<bool(const std::string&, JsonView)>& visit) const {
    if (value_ != nullptr) {
        if (const auto* members = value_->objectValue()) {
            for (const auto& [key, member] : *members) {
                if (!visit(key, JsonView(member))) {
                    return false;
                }
            }
        }
        return true;
    }
    if (json_->is_object()) {
        for (const auto& [key, member] : json_->get_ref<const Json::object_t&>()) {
            if (!visit(key, JsonView(member))) {
                return false;
            }
        }
    }
    return true;
}

// A JSONValue-backed view is copied only when isEncodable() holds. A Json-backed one is converted
// through JSONValue::decodeJson.
template <>
std::optional<JSONValue> JsonView::toJSONValue<JSONValue>() const {
    if (value_ != nullptr) {
        if (!value_->isEncodable()) {
            return std::nullopt;
        }
        return *value_;
    }
    return JSONValue::decodeJson(*json_);
}

// A non-object is recorded as a failure with an empty key at construction, before any member is
// read.
JsonObjectReader::JsonObjectReader(JsonView value) {
    if (value.kind() == JsonView::Kind::object) {
        object_ = value;
    } else {
        failure_ = Failure{{}, Problem::notAnObject};
    }
}

// Only the first failure is kept, so error() names the earliest problem and later calls change
// nothing.
void JsonObjectReader::fail(std::string_view key, Problem problem) {
    if (!failure_) {
        failure_ = Failure{std::string(key), problem};
    }
}

// With no failure an empty JsonCodingError is returned. Example: a missing "website" gives:
// missing key "website".
JsonCodingError JsonObjectReader::error() const {
    if (!failure_) {
        return {};
    }
    const std::string& key = failure_->key;
    switch (failure_->problem) {
        case Problem::notAnObject:
            return {"expected a JSON object"};
        case Problem::missing:
            return {"missing key \"" + key + "\""};
        case Problem::null:
            return {"null value for key \"" + key + "\""};
        case Problem::wrongValue:
            return {"value of the wrong kind for key \"" + key + "\""};
    }
    // Reached only for a problem value outside the four listed.
    return {};
}

}  // namespace quillmar
