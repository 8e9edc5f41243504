#include "utils/common/json_sax.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>
#include <vector>

namespace vantic::json_sax {
namespace {

std::string not_valid_at(std::size_t position) {
    return fmt::format("not valid JSON (at byte {})", position);
}

// Hands every event on to the caller's handler and stops the parse once the nesting passes
// the cap. Parse errors keep only the byte position: nlohmann's message quotes the input.
class DepthLimited final : public Handler {
  public:
    DepthLimited(Handler& inner, std::size_t max_depth) : inner_(inner), max_depth_(max_depth) {}

    bool null() override { return inner_.null(); }
    bool boolean(bool value) override { return inner_.boolean(value); }
    bool number_integer(number_integer_t value) override { return inner_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return inner_.number_unsigned(value); }
    // Numbers beyond the range of a double never get here: the parser refuses them.
    bool number_float(number_float_t value, const string_t& text) override {
        return inner_.number_float(value, text);
    }
    bool string(string_t& value) override { return inner_.string(value); }
    bool binary(binary_t& value) override { return inner_.binary(value); }
    bool start_object(std::size_t elements) override {
        return enter() && inner_.start_object(elements);
    }
    bool key(string_t& value) override { return inner_.key(value); }
    bool end_object() override {
        --depth_;
        return inner_.end_object();
    }
    bool start_array(std::size_t elements) override {
        return enter() && inner_.start_array(elements);
    }
    bool end_array() override {
        --depth_;
        return inner_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        error_ = ParseError{not_valid_at(position)};
        return false;
    }

    std::optional<ParseError>& error() { return error_; }

  private:
    bool enter() {
        if (++depth_ > max_depth_) {
            error_ = ParseError{fmt::format("nesting deeper than {} levels", max_depth_), true};
            return false;
        }
        return true;
    }

    Handler& inner_;
    const std::size_t max_depth_;
    std::size_t depth_ = 0;
    std::optional<ParseError> error_;
};

// Builds a tree from the events. Containers on the stack stay put: only the innermost one
// grows, and its ancestors live in other containers. A repeated key keeps its last value.
class TreeBuilder final : public Handler {
  public:
    explicit TreeBuilder(Json& root) : root_(root) {}

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return place(Json(value));
    }
    bool string(string_t& value) override { return place(Json(std::move(value))); }
    bool binary(binary_t& /*value*/) override { return false; }  // never in JSON text
    bool start_object(std::size_t /*elements*/) override { return open(Json::object()); }
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return false;
    }

  private:
    Json* insert(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& member = parent[key_];
        member = std::move(value);
        return &member;
    }
    bool place(Json value) {
        insert(std::move(value));
        return true;
    }
    bool open(Json container) {
        open_.push_back(insert(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> open_;
    std::string key_;
};

// Takes every event and keeps nothing.
class Discarding final : public Handler {
  public:
    bool null() override { return true; }
    bool boolean(bool /*value*/) override { return true; }
    bool number_integer(number_integer_t /*value*/) override { return true; }
    bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
    bool string(string_t& /*value*/) override { return true; }
    bool binary(binary_t& /*value*/) override { return false; }  // never in JSON text
    bool start_object(std::size_t /*elements*/) override { return true; }
    bool key(string_t& /*value*/) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t /*elements*/) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return false;
    }
};

}  // namespace

std::optional<ParseError> run(std::string_view text, Handler& handler, std::size_t max_depth) {
    // The lexer takes a NUL byte for the end of the input and would ignore all after it. No
    // JSON text holds a raw NUL (inside a string it must be escaped), so it is refused here.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return ParseError{not_valid_at(nul + 1)};
    }
    DepthLimited limited(handler, max_depth);
    bool complete = false;
    try {
        complete = Json::sax_parse(text.begin(), text.end(), &limited, Json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
    } catch (const nlohmann::json::exception&) {
        complete = false;
    }
    if (complete) {
        return std::nullopt;
    }
    return std::move(limited.error()).value_or(ParseError{"not valid JSON"});
}

bool is_valid(std::string_view text) {
    Discarding discarding;
    return !run(text, discarding, std::numeric_limits<std::size_t>::max());
}

Result<Json, ParseError> parse_tree(std::string_view text, std::size_t max_depth) {
    Json root;
    TreeBuilder builder(root);
    if (auto error = run(text, builder, max_depth)) {
        return std::move(*error);
    }
    return root;
}

}  // namespace vantic::json_sax
