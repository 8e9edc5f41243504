/*
 * Cuts long string values in a JSON log context to a short head plus their length. any_value walks
 * the tree with an explicit stack; the copying form walks it read-only first and copies only when
 * some text is long.
 */
#include "utils/logger/detail_bounds.hpp"

#include <fmt/format.h>

#include <vector>

namespace vantic {
namespace {

bool is_long_text(const nlohmann::json& value) {
    return value.is_string() && value.get_ref<const std::string&>().size() > kLongDetailBytes;
}

// Calls `visit` on every value of the tree, without recursion (details may nest deeply).
template <class Json, class Visit>
bool any_value(Json& root, Visit&& visit) {
    std::vector<Json*> pending{&root};
    while (!pending.empty()) {
        Json* value = pending.back();
        pending.pop_back();
        // A true result ends the walk at once, so the read-only check in cut_long_details stops at
        // the first long text.
        if (visit(*value)) {
            return true;
        }
        if (value->is_structured()) {
            for (auto& child : *value) {
                pending.push_back(&child);
            }
        }
    }
    return false;
}

}  // namespace

std::string cut_detail_text(std::string_view text) {
    // For example, take a 70 000-byte text whose byte 4096 is a continuation byte (10xxxxxx): kept
    // steps back to that character's lead byte, so the head is under 4096 bytes and ends on a
    // whole character.
    std::size_t kept = std::min(text.size(), kKeptDetailBytes);
    // Back off to the start of a UTF-8 sequence, so the head stays valid text.
    while (kept > 0 && kept < text.size() &&
           (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    return fmt::format("{} ... ({} bytes)", text.substr(0, kept), text.size());
}

std::string bounded_detail_text(std::string_view text) {
    return text.size() > kLongDetailBytes ? cut_detail_text(text) : std::string(text);
}

void cut_long_details_in_place(nlohmann::json& context) {
    any_value(context, [](nlohmann::json& value) {
        if (is_long_text(value)) {
            value = cut_detail_text(value.get_ref<const std::string&>());
        }
        return false;
    });
}

std::optional<nlohmann::json> cut_long_details(const nlohmann::json& context) {
    if (!any_value(context, [](const nlohmann::json& value) { return is_long_text(value); })) {
        return std::nullopt;
    }
    nlohmann::json copy = context;
    cut_long_details_in_place(copy);
    return copy;
}

}  // namespace vantic
