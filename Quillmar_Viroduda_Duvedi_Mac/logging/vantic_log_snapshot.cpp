// Decoding of the core library's log snapshot: a JSON array of flat records. The snapshot holds
// up to 20,000 records and is decoded on every export, so the records are filled straight from
// the parser's events instead of from a JSON tree. Any text that is not valid JSON, or a record
// that lacks a required member or has one of the wrong type, makes the whole snapshot
// undecodable.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "log_export.hpp"
#include "utils/common/json_sax.hpp"

namespace quillmar {
namespace {

enum class Field { source, timestamp, level, message, file, lineno, object, unknown };

constexpr unsigned bit(Field field) {
    return 1u << static_cast<unsigned>(field);
}

constexpr unsigned kRequired = bit(Field::source) | bit(Field::timestamp) | bit(Field::level) |
                               bit(Field::message) | bit(Field::file) | bit(Field::lineno);

constexpr std::uint64_t kMaxLine = std::numeric_limits<std::uint32_t>::max();

Field fieldNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Field> kFields[] = {
        {"source", Field::source},   {"timestamp", Field::timestamp}, {"level", Field::level},
        {"message", Field::message}, {"file", Field::file},           {"lineno", Field::lineno},
        {"object", Field::object},
    };
    for (const auto& [text, field] : kFields) {
        if (text == name) {
            return field;
        }
    }
    return Field::unknown;
}

// Fills records from the parser's events. Nesting: 0 outside the text, 1 in the snapshot's
// array, 2 in a record, deeper only inside the value of an unknown member (checked by the
// parser and dropped). Returning false stops the parse and refuses the snapshot.
class SnapshotReader final : public vantic::json_sax::Handler {
  public:
    explicit SnapshotReader(std::vector<VanticExportLogEntry>& entries) : entries_(entries) {}

    bool null() override {
        if (!inMember()) {
            return insideUnknown();
        }
        if (field_ == Field::object) {
            entries_.back().object.reset();
        }
        return accept(field_ == Field::object || field_ == Field::unknown);
    }
    bool boolean(bool /*value*/) override {
        return inMember() ? accept(field_ == Field::unknown) : insideUnknown();
    }
    bool number_integer(number_integer_t value) override {
        if (!inMember() || field_ != Field::lineno) {
            return inMember() ? accept(field_ == Field::unknown) : insideUnknown();
        }
        return value >= 0 ? setLine(static_cast<std::uint64_t>(value)) : false;
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (!inMember() || field_ != Field::lineno) {
            return inMember() ? accept(field_ == Field::unknown) : insideUnknown();
        }
        return setLine(value);
    }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        if (!inMember() || field_ != Field::lineno) {
            return inMember() ? accept(field_ == Field::unknown) : insideUnknown();
        }
        // A whole number written with a fraction or an exponent still names a line.
        if (!(value >= 0 && value <= static_cast<double>(kMaxLine)) ||
            static_cast<double>(static_cast<std::uint64_t>(value)) != value) {
            return false;
        }
        return setLine(static_cast<std::uint64_t>(value));
    }
    bool string(string_t& value) override {
        if (!inMember()) {
            return insideUnknown();
        }
        VanticExportLogEntry& entry = entries_.back();
        switch (field_) {
            case Field::source:
                entry.source = std::move(value);
                break;
            case Field::timestamp:
                entry.timestamp = std::move(value);
                break;
            case Field::level:
                entry.level = std::move(value);
                break;
            case Field::message:
                entry.message = std::move(value);
                break;
            case Field::file:
                entry.file = std::move(value);
                break;
            case Field::object:
                entry.object = std::move(value);
                break;
            case Field::lineno:
                return false;
            case Field::unknown:
                break;
        }
        return accept(true);
    }
    bool binary(binary_t& /*value*/) override { return false; }
    bool start_object(std::size_t /*elements*/) override {
        if (depth_ == 1) {
            entries_.emplace_back();
            seen_ = 0;
        } else if (!openInsideUnknown()) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool key(string_t& value) override {
        if (depth_ == 2) {
            field_ = fieldNamed(value);
        }
        return true;
    }
    bool end_object() override {
        if (--depth_ == 1) {
            return (seen_ & kRequired) == kRequired;
        }
        return true;
    }
    bool start_array(std::size_t /*elements*/) override {
        if (depth_ != 0 && !openInsideUnknown()) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return false;
    }

  private:
    // A value that belongs to a record's member (not to something inside an unknown one).
    bool inMember() const { return depth_ == 2; }
    // A value deeper than a member belongs to an unknown member's value; at the top or as an
    // element of the snapshot it is no record.
    bool insideUnknown() const { return depth_ > 2; }
    // An array or object may open only as an unknown member's value or inside one.
    bool openInsideUnknown() const {
        return insideUnknown() || (inMember() && field_ == Field::unknown);
    }
    bool accept(bool ok) {
        seen_ |= bit(field_);
        return ok;
    }
    bool setLine(std::uint64_t line) {
        if (line > kMaxLine) {
            return false;
        }
        entries_.back().lineno = static_cast<std::uint32_t>(line);
        return accept(true);
    }

    std::vector<VanticExportLogEntry>& entries_;
    int depth_ = 0;
    Field field_ = Field::unknown;
    unsigned seen_ = 0;
};

}  // namespace

std::optional<std::vector<VanticExportLogEntry>> decodeVanticExportLogEntries(
    std::string_view text) {
    std::vector<VanticExportLogEntry> entries;
    SnapshotReader reader(entries);
    if (vantic::json_sax::run(text, reader, vantic::json_sax::kMaxNestingDepth)) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace quillmar
