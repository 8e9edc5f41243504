/*
 * Turns the application's stored records and the core library's exported records into one CSV text
 * and writes it to disk atomically. Both sources become ExportCSVRow values, own rows first, and a
 * stable sort of row positions orders them newest first, so equal dates keep own rows before core
 * rows. Stored details are reparsed, dumped compactly and slash-escaped. A field is quoted only
 * when it holds a quote, comma or line break. The file goes to a hidden temporary beside the
 * target, is synced and renamed over it, so a reader sees either the old file or the whole new
 * one.
 */
#include "log_export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <system_error>
#include <type_traits>
#include <utility>

#include "quillmar_vantic.h"
#include "utils/common/json_sax.hpp"
#include "utils/common/utf8_check.hpp"

namespace quillmar {
namespace {

using nlohmann::json;

constexpr std::string_view kOwnSource = "corvel";

// "/" written as "\/". A slash can only stand inside a string of compact JSON, so every one
// of them is escaped.
std::string escapeSlashes(std::string text) {
    // Text with no slash is returned without a copy. Otherwise each slash gets a backslash, e.g.
    // {"p":"a/b"} becomes {"p":"a\/b"}; the extra 8 bytes reserved cover a few of them.
    if (text.find('/') == std::string::npos) {
        return text;
    }
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '/') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

// A missing timestamp prints and sorts as kReferenceDate, and a missing level or message becomes
// an empty field. Own rows leave file and line empty.
ExportCSVRow ownRow(const LogEntry& entry) {
    const LogDate date = entry.timestamp.value_or(kReferenceDate);
    return ExportCSVRow{
        .sequenceNumber = std::to_string(entry.sequenceNumber),
        .timestamp = timestampFormatter().string(date),
        .source = std::string(kOwnSource),
        .level = entry.level.value_or(""),
        .message = entry.message.value_or(""),
        .object = exportObjectText(entry.objectData),
        .file = {},
        .lineno = {},
        .sortDate = date,
    };
}

// The core record's timestamp text is kept as given and parsed only for sorting; text that does
// not parse sorts as if at kReferenceDate. Core rows carry no sequence number.
ExportCSVRow coreRow(VanticExportLogEntry entry) {
    const LogDate sortDate = timestampFormatter().date(entry.timestamp).value_or(kReferenceDate);
    return ExportCSVRow{
        .sequenceNumber = {},
        .timestamp = std::move(entry.timestamp),
        .source = std::move(entry.source),
        .level = std::move(entry.level),
        .message = std::move(entry.message),
        .object = std::move(entry.object).value_or(""),
        .file = std::move(entry.file),
        .lineno = std::to_string(entry.lineno),
        .sortDate = sortDate,
    };
}

// Own rows first, then core rows, each in the order given.
template <class CoreEntries>
std::vector<ExportCSVRow> unsortedRows(const std::vector<LogEntry>& entries,
                                       CoreEntries&& coreEntries) {
    std::vector<ExportCSVRow> rows;
    rows.reserve(entries.size() + coreEntries.size());
    for (const LogEntry& entry : entries) {
        rows.push_back(ownRow(entry));
    }
    // Given an lvalue, each core record is copied into its row. Given an rvalue, its strings are
    // moved out, which empties the caller's elements.
    for (auto& entry : coreEntries) {
        if constexpr (std::is_lvalue_reference_v<CoreEntries>) {
            rows.push_back(coreRow(entry));
        } else {
            rows.push_back(coreRow(std::move(entry)));  // the caller handed the records over
        }
    }
    return rows;
}

// Positions of the rows, newest first; equal dates keep their order. Sorting positions moves
// far less than sorting the rows.
std::vector<std::uint32_t> newestFirst(const std::vector<ExportCSVRow>& rows) {
    std::vector<std::uint32_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0u);
    // Using > on the dates makes the order descending; stable_sort keeps ties in their given
    // order. E.g. dates 5, 9, 5 give positions 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return rows[a].sortDate > rows[b].sortDate;
    });
    return order;
}

// Only these four characters force quoting; leading or trailing spaces are written bare.
bool needsQuoting(std::string_view field) {
    for (const char c : field) {
        if (c == '"' || c == ',' || c == '\n' || c == '\r') {
            return true;
        }
    }
    return false;
}

void appendEscaped(std::string& out, std::string_view field) {
    if (!needsQuoting(field)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    // Copy the runs between double quotes whole; each quote is written twice.
    for (std::size_t start = 0;;) {
        const std::size_t quote = field.find('"', start);
        if (quote == std::string_view::npos) {
            out.append(field.substr(start));
            break;
        }
        // Copies up to and including the quote, then adds a second one, so the field a"b is
        // written as "a""b".
        out.append(field.substr(start, quote + 1 - start));
        out.push_back('"');
        start = quote + 1;
    }
    out.push_back('"');
}

// The header line, then the rows in the given order.
std::string csvText(const std::vector<const ExportCSVRow*>& rows) {
    // The estimate only sizes the reservation, so the output is the same whatever it is. The extra
    // eighth leaves room for doubled quotes.
    std::size_t size = kExportCSVHeader.size() + 1;
    for (const ExportCSVRow* row : rows) {
        // Fields, separators, line feed, and room for some quoting.
        size += row->sequenceNumber.size() + row->timestamp.size() + row->source.size() +
                row->level.size() + row->message.size() + row->object.size() + row->file.size() +
                row->lineno.size() + 16;
    }
    std::string text;
    text.reserve(size + size / 8);
    text.append(kExportCSVHeader);
    text.push_back('\n');
    for (const ExportCSVRow* row : rows) {
        // This field order is every row's column order and must agree with kExportCSVHeader.
        const std::string_view fields[] = {row->sequenceNumber, row->timestamp, row->source,
                                           row->level,          row->message,   row->object,
                                           row->file,           row->lineno};
        bool first = true;
        for (const std::string_view field : fields) {
            if (!first) {
                text.push_back(',');
            }
            first = false;
            appendEscaped(text, field);
        }
        text.push_back('\n');
    }
    return text;
}

// Closes the descriptor unless it was released.
class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    // A negative descriptor means none is held, so after release() the destructor does nothing.
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Turns an errno value into its generic system message, e.g. "Could not write /tmp/x.csv:
// Permission denied".
std::string describe(const std::filesystem::path& target, int error) {
    return fmt::format("Could not write {}: {}", target.string(),
                       std::error_code(error, std::generic_category()).message());
}

}  // namespace

// Text that does not decode yields no rows. Otherwise only the last limit entries are kept by
// dropping from the front; a limit of 0 or less keeps none. E.g. 5 entries with limit 2 keep
// entries 4 and 5.
std::vector<VanticExportLogEntry> coreLibraryLogRowsFromSnapshot(std::string_view text, int limit) {
    auto decoded = decodeVanticExportLogEntries(text);
    if (!decoded) {
        return {};
    }
    std::vector<VanticExportLogEntry> entries = std::move(*decoded);
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    if (entries.size() > keep) {
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(keep));
    }
    return entries;
}

// The unique_ptr frees the library's text through quillmar_vantic_free_cstring on every path out,
// including an exception while decoding. A null text gives no rows.
std::vector<VanticExportLogEntry> loadCoreLibraryLogRows(int limit) {
    struct CoreTextReleaser {
        void operator()(char* text) const noexcept { quillmar_vantic_free_cstring(text); }
    };
    const std::unique_ptr<char, CoreTextReleaser> text(quillmar_vantic_export_logs_json());
    if (!text) {
        return {};
    }
    return coreLibraryLogRowsFromSnapshot(text.get(), limit);
}

// Rewrites stored JSON into compact form with the nesting cap applied and non-container values
// dropped, e.g. stored {"b":1, "a":"x/y"} becomes {"a":"x\/y","b":1}. No stored details give an
// empty field.
std::string exportObjectText(const std::optional<std::string>& objectData) {
    if (!objectData) {
        return {};
    }
    // Capped like every other text from outside: a damaged store must not overflow the stack.
    auto parsed = vantic::json_sax::parse_tree(*objectData, vantic::json_sax::kMaxNestingDepth);
    if (!parsed) {
        // Too deep to rewrite safely is still worth seeing as stored, once the whole of it has
        // been checked to be JSON; text that is not JSON is not.
        const bool deepJson = parsed.error().too_deep && vantic::is_valid_utf8(*objectData) &&
                              vantic::json_sax::is_valid(*objectData);
        return deepJson ? *objectData : std::string();
    }
    if (!parsed.value().is_object() && !parsed.value().is_array()) {
        return {};  // a bare value where a container was stored
    }
    try {
        return escapeSlashes(parsed.value().dump());  // objects keep their keys sorted
    } catch (const json::exception&) {
        return {};  // text that is not UTF-8
    }
}

// Copies the core records, then moves the sorted rows into a new vector, because callers receive
// the rows themselves.
std::vector<ExportCSVRow> buildExportRows(const std::vector<LogEntry>& entries,
                                          const std::vector<VanticExportLogEntry>& coreEntries) {
    std::vector<ExportCSVRow> unsorted = unsortedRows(entries, coreEntries);
    std::vector<ExportCSVRow> rows;
    rows.reserve(unsorted.size());
    for (const std::uint32_t index : newestFirst(unsorted)) {
        rows.push_back(std::move(unsorted[index]));
    }
    return rows;
}

// Reserves room for the two enclosing quotes. A field that needs no quoting is copied unchanged,
// e.g. abc stays abc while a,b becomes "a,b".
std::string csvEscape(std::string_view field) {
    std::string out;
    out.reserve(field.size() + 2);
    appendEscaped(out, field);
    return out;
}

// Writes the rows in exactly the order given; nothing is sorted here.
std::string buildCSV(const std::vector<ExportCSVRow>& rows) {
    std::vector<const ExportCSVRow*> inOrder;
    inOrder.reserve(rows.size());
    for (const ExportCSVRow& row : rows) {
        inOrder.push_back(&row);
    }
    return csvText(inOrder);
}

// Takes the core records as an rvalue so their strings move into the rows. It then writes the rows
// through pointers in sorted order, so no row is moved again after it is built.
std::string buildExportCSV(const std::vector<LogEntry>& entries,
                           std::vector<VanticExportLogEntry>&& coreEntries) {
    const std::vector<ExportCSVRow> rows = unsortedRows(entries, std::move(coreEntries));
    std::vector<const ExportCSVRow*> inOrder;
    inOrder.reserve(rows.size());
    for (const std::uint32_t index : newestFirst(rows)) {
        inOrder.push_back(&rows[index]);
    }
    return csvText(inOrder);
}

vantic::Result<vantic::Unit, FileWriteError> writeFileAtomically(
    const std::filesystem::path& target, std::string_view text) {
    // The temporary sits in the target's folder so the final rename stays within one file system;
    // a bare file name uses the current folder.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // E.g. target logs.csv gives .logs.csv.XXXXXX. mkstemp replaces the six X's in place, which is
    // why temporary is a mutable string.
    std::string temporaryName = target.filename().string();
    temporaryName.insert(0, 1, '.');
    temporaryName.append(".XXXXXX");
    std::string temporary = (folder / temporaryName).string();

    UniqueFd file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        return FileWriteError{describe(target, errno)};
    }
    int failure = 0;
    // Loops because write may store fewer bytes than asked; an interrupted call (EINTR) is
    // retried, and any other error stops the loop.
    for (std::size_t written = 0; written < text.size() && failure == 0;) {
        const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno != EINTR) {
            failure = errno;
        } else if (n > 0) {
            written += static_cast<std::size_t>(n);
        }
    }
    // The temporary file starts private; the export gets the usual mode of a user's file.
    if (failure == 0 && ::fchmod(file.get(), 0644) != 0) {
        failure = errno;
    }
    // fsync before rename makes the contents durable before the target name can point at them.
    if (failure == 0 && ::fsync(file.get()) != 0) {
        failure = errno;
    }
    // release hands the descriptor to this close, so the guard will not close it again. A close
    // error counts as a failure.
    if (failure == 0 && ::close(file.release()) != 0) {
        failure = errno;
    }
    // rename replaces any existing target in one step.
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
    }
    // Every failure after mkstemp removes the temporary, so no hidden file is left beside the
    // target.
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return FileWriteError{describe(target, failure)};
    }
    return vantic::Unit{};
}

}  // namespace quillmar
