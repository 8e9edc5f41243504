#pragma once
// Strict JSON coding shared by every record of the model. Records decode by explicit key tables:
// a required member must be present and not null, a member of the wrong JSON kind fails the
// whole record, unknown members are ignored and integers must be whole numbers in range. Text
// is written compactly, members in declaration order, "/" escaped as "\/".
//
// Nesting is capped at kMaxJsonNestingDepth wherever text from outside is parsed or written:
// deeper text is refused before a tree is built, so no recursion ever runs over it.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app_error.hpp"
#include "utils/common/json_sax.hpp"

namespace quillmar {

class JSONValue;

// Parsed text; members are looked up by key.
using Json = nlohmann::json;
// Text to write; members keep the order in which they were added.
using OrderedJson = nlohmann::ordered_json;

inline constexpr std::size_t kMaxJsonNestingDepth = vantic::json_sax::kMaxNestingDepth;

// Why a text could not be read or written. The description never quotes the text itself,
// only byte positions and the key names of our own tables, so it is safe to log.
struct JsonCodingError {
    std::string description;
    bool operator==(const JsonCodingError&) const = default;
};

template <class T>
using JsonResult = vantic::Result<T, JsonCodingError>;

// Parses one JSON text (UTF-8). Fails on malformed text, trailing content, nesting deeper than
// kMaxJsonNestingDepth and numbers beyond the range of a double.
JsonResult<Json> parseJsonText(std::string_view text);

// The same parse straight into a JSONValue, without an intermediate tree. Its numbers are
// doubles: use parseJsonText where integers beyond 2^53 must stay exact.
JsonResult<JSONValue> parseJsonValueText(std::string_view text);

// Compact text of the value. Fails, without throwing, on invalid UTF-8 in a text or key, on a
// non-finite number and on nesting deeper than kMaxJsonNestingDepth.
JsonResult<std::string> encodeJsonText(const OrderedJson& value);

// A number that is whole and within the 64-bit signed range (7 and 7.0, not 7.5).
std::optional<std::int64_t> wholeNumberFromDouble(double number);

// A double as the desktop app's encoder writes it: whole numbers within +-2^53 without a
// fraction ("10", not "10.0").
template <class J>
J numberJson(double number) {
    constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53
    if (std::trunc(number) == number && std::fabs(number) <= kExactIntegerLimit) {
        return J(static_cast<std::int64_t>(number));
    }
    return J(number);
}

// A read-only look at one decoded value, either a parsed Json tree or a JSONValue, so that
// records decode from both by the same key tables.
class JsonView {
  public:
    enum class Kind { null, boolean, number, string, array, object, other };

    JsonView(const Json& json) : json_(&json) {}
    // Deduced, so that a view made from a Json never asks whether Json converts to JSONValue,
    // a question that needs JSONValue complete.
    template <class Value>
    requires std::is_same_v<Value, JSONValue> JsonView(const Value& value) : value_(&value) {}

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }

    // The payload when the value is of that kind, else nothing.
    const std::string* string() const;
    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    // A whole number within the 64-bit signed range: 7 and 7.0 but not 7.5 or "7".
    std::optional<std::int64_t> wholeNumber() const;

    // Arrays: the number of elements and one of them.
    std::size_t size() const;
    JsonView element(std::size_t index) const;
    // Objects: the member of that exact key, and every member in key order (stops early when
    // `visit` returns false; the result says whether it ran to the end).
    std::optional<JsonView> member(std::string_view key) const;
    bool forEachMember(const std::function<bool(const std::string&, JsonView)>& visit) const;

    // A copy as a JSONValue; nothing when the value could not be written as JSON text (nested
    // deeper than kMaxJsonNestingDepth, a non-finite number, invalid UTF-8).
    // A template only so that uses inside templates wait until JSONValue is complete.
    template <class Value = JSONValue>
    std::optional<Value> toJSONValue() const;

  private:
    const Json* json_ = nullptr;
    const JSONValue* value_ = nullptr;
};

namespace json_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

}  // namespace json_detail

// Decodes one value of type T: text, bool, 64-bit integer, double, JSONValue, lists, maps keyed
// by text, coded enumerations (found through decodeRawValue(text, std::type_identity<T>)) and
// records (through their static T::decodeJson(JsonView)).
template <class T>
std::optional<T> decodeJsonValue(JsonView value) {
    if constexpr (std::is_same_v<T, std::string>) {
        const std::string* text = value.string();
        if (text == nullptr) {
            return std::nullopt;
        }
        return *text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value.boolean();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return value.wholeNumber();
    } else if constexpr (std::is_same_v<T, double>) {
        return value.number();
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return value.template toJSONValue<T>();  // dependent, so looked at where T is complete
    } else if constexpr (json_detail::IsVector<T>::value) {
        if (value.kind() != JsonView::Kind::array) {
            return std::nullopt;
        }
        T out;
        const std::size_t size = value.size();
        out.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            auto decoded = decodeJsonValue<typename T::value_type>(value.element(i));
            if (!decoded) {
                return std::nullopt;
            }
            out.push_back(std::move(*decoded));
        }
        return out;
    } else if constexpr (json_detail::IsStringMap<T>::value) {
        if (value.kind() != JsonView::Kind::object) {
            return std::nullopt;
        }
        T out;
        const bool complete = value.forEachMember([&out](const std::string& key, JsonView member) {
            auto decoded = decodeJsonValue<typename T::mapped_type>(member);
            if (!decoded) {
                return false;
            }
            out.emplace_hint(out.end(), key, std::move(*decoded));
            return true;
        });
        if (!complete) {
            return std::nullopt;
        }
        return out;
    } else if constexpr (std::is_enum_v<T>) {
        const std::string* text = value.string();
        if (text == nullptr) {
            return std::nullopt;
        }
        return decodeRawValue(*text, std::type_identity<T>{});
    } else {
        return T::decodeJson(value);
    }
}

// Encodes one value of type T for writing (the counterpart of decodeJsonValue; enumerations
// through rawValue(e), records through value.encodeJson()).
template <class T>
OrderedJson encodeJsonValue(const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        return numberJson<OrderedJson>(value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, std::int64_t>) {
        return OrderedJson(value);
    } else if constexpr (json_detail::IsVector<T>::value) {
        OrderedJson out = OrderedJson::array();
        for (const auto& element : value) {
            out.push_back(encodeJsonValue(element));
        }
        return out;
    } else if constexpr (json_detail::IsStringMap<T>::value) {
        OrderedJson out = OrderedJson::object();
        for (const auto& [key, member] : value) {
            out.emplace(key, encodeJsonValue(member));
        }
        return out;
    } else if constexpr (std::is_enum_v<T>) {
        return OrderedJson(std::string(rawValue(value)));
    } else {
        return value.encodeJson();
    }
}

// Reads the members of one JSON object by a record's key table. The first failure is kept
// and every later read is skipped; finish() then gives nothing.
class JsonObjectReader {
  public:
    explicit JsonObjectReader(JsonView value);

    // A member that must be present, not null and of the right kind.
    template <class T>
    T required(std::string_view key) {
        if (failed()) {
            return T{};
        }
        const auto member = object_->member(key);
        if (!member || member->isNull()) {
            fail(key, member ? Problem::null : Problem::missing);
            return T{};
        }
        auto decoded = decodeJsonValue<T>(*member);
        if (!decoded) {
            fail(key, Problem::wrongValue);
            return T{};
        }
        return std::move(*decoded);
    }

    // A member that may be missing or null (both give nothing) but not of another kind.
    template <class T>
    std::optional<T> optional(std::string_view key) {
        if (failed()) {
            return std::nullopt;
        }
        const auto member = object_->member(key);
        if (!member || member->isNull()) {
            return std::nullopt;
        }
        auto decoded = decodeJsonValue<T>(*member);
        if (!decoded) {
            fail(key, Problem::wrongValue);
        }
        return decoded;
    }

    // The record built from the reads, or nothing when one of them failed.
    template <class T>
    std::optional<T> finish(T&& record) const {
        if (failed()) {
            return std::nullopt;
        }
        return std::optional<T>(std::forward<T>(record));
    }

    bool failed() const { return failure_.has_value(); }
    // What went wrong first, for a log line; empty description when nothing did.
    JsonCodingError error() const;

  private:
    enum class Problem { notAnObject, missing, null, wrongValue };
    struct Failure {
        std::string key;
        Problem problem;
    };

    void fail(std::string_view key, Problem problem);

    std::optional<JsonView> object_;
    std::optional<Failure> failure_;
};

// Parses the text and decodes a T from it; nothing on any failure.
template <class T>
std::optional<T> decodeJsonText(std::string_view text) {
    auto parsed = parseJsonText(text);
    if (!parsed) {
        return std::nullopt;
    }
    return decodeJsonValue<T>(JsonView(parsed.value()));
}

// The compact text of a record or value of type T.
template <class T>
JsonResult<std::string> encodeJsonTextOf(const T& value) {
    return encodeJsonText(encodeJsonValue(value));
}

}  // namespace quillmar
