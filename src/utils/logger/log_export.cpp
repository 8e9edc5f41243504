#include "utils/logger/log_export.hpp"

#include <fmt/format.h>
#include <exception>

#include "utils/logger/facade.hpp"
#include "utils/logger/log_buffer.hpp"
#include "utils/common/json_string.hpp"
#include "utils/common/utf8_check.hpp"

namespace vantic {
namespace {

// Standard JSON string escaping of valid UTF-8: quote, backslash and control characters.
void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    append_json_string_body(text, out);
    out.push_back('"');
}

bool all_valid_utf8(const CoreLogRecord& record) {
    return !utf8_error(record.source) && !utf8_error(record.timestamp) &&
           !utf8_error(record.level) && !utf8_error(record.message) && !utf8_error(record.file) &&
           !(record.object && utf8_error(*record.object));
}

// The rare record with bytes that are not UTF-8 goes through the JSON library, which turns them
// into U+FFFD rather than losing the whole export.
void append_record_replacing_invalid_bytes(std::string& out, const CoreLogRecord& record) {
    nlohmann::ordered_json entry;
    entry["source"] = record.source;
    entry["timestamp"] = record.timestamp;
    entry["level"] = record.level;
    entry["message"] = record.message;
    entry["file"] = record.file;
    entry["lineno"] = record.lineno;
    entry["object"] = record.object ? nlohmann::ordered_json(*record.object) : nullptr;
    out += entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void append_record(std::string& out, const CoreLogRecord& record) {
    if (!all_valid_utf8(record)) {
        append_record_replacing_invalid_bytes(out, record);
        return;
    }
    out += "{\"source\":";
    append_json_string(out, record.source);
    out += ",\"timestamp\":";
    append_json_string(out, record.timestamp);
    out += ",\"level\":";
    append_json_string(out, record.level);
    out += ",\"message\":";
    append_json_string(out, record.message);
    out += ",\"file\":";
    append_json_string(out, record.file);
    fmt::format_to(std::back_inserter(out), ",\"lineno\":{},\"object\":", record.lineno);
    if (record.object) {
        append_json_string(out, *record.object);
    } else {
        out += "null";
    }
    out.push_back('}');
}

}  // namespace

std::string logs_to_json(const std::vector<CoreLogRecord>& records) {
    // Written by hand: the export of a full ring sits on the path of the user's log export.
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        append_record(out, records[i]);
    }
    out.push_back(']');
    return out;
}

std::string export_logs_json() {
    try {
        return logs_to_json(export_logs_snapshot());
    } catch (const std::exception& error) {
        VANTIC_FACADE_ERROR("quilmar_all_vantic", "src/c_interface.cpp",
                            "Failed to serialize vantic logs snapshot: {}", error.what());
        return "[]";
    }
}

}  // namespace vantic
