#pragma once
// JSONValue: one JSON value of any shape, as free-form "data" members and vault item fields
// carry it. Numbers are held as 64-bit floating point, integers too.

#include <any>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "json_coding.hpp"

namespace quillmar {

class JSONValue {
  public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;

    // The cases, in the order of the variant's alternatives.
    enum class Kind { string, number, boolean, array, object, null };

    JSONValue() = default;  // null
    JSONValue(std::nullptr_t) {}
    JSONValue(std::string text) : value_(std::move(text)) {}
    JSONValue(const char* text) : value_(std::string(text)) {}
    JSONValue(double number) : value_(number) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) JSONValue(I number)
        : value_(static_cast<double>(number)) {}
    JSONValue(bool flag) : value_(flag) {}
    JSONValue(Array elements) : value_(std::move(elements)) {}
    JSONValue(Object members) : value_(std::move(members)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The payload of the matching case, or nothing for any other case.
    const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
    std::optional<double> numberValue() const;
    std::optional<bool> boolValue() const;
    const Array* arrayValue() const { return std::get_if<Array>(&value_); }
    const Object* objectValue() const { return std::get_if<Object>(&value_); }
    Array* arrayValue() { return std::get_if<Array>(&value_); }
    Object* objectValue() { return std::get_if<Object>(&value_); }

    // The value without its tag: a std::string, double, bool, std::vector<std::any> or
    // std::map<std::string, std::any>; nothing for null. Nulls vanish from arrays and objects.
    std::optional<std::any> anyValue() const;

    // Decoding in the order that settles ambiguous input: null, bool, number, text, array,
    // object. Nothing when the value is nested deeper than kMaxJsonNestingDepth.
    static std::optional<JSONValue> decodeJson(const Json& json);
    // Whole numbers within +-2^53 are written without a fraction ("1", not "1.0").
    OrderedJson encodeJson() const;
    // True when the value can be written as JSON text: nested at most kMaxJsonNestingDepth
    // deep, finite numbers, texts and keys in valid UTF-8.
    bool isEncodable() const;

    bool operator==(const JSONValue&) const = default;

  private:
    std::variant<std::string, double, bool, Array, Object, std::monostate> value_{std::monostate{}};
};

}  // namespace quillmar
