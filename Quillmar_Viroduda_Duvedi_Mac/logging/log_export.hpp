#pragma once
// The CSV export of the application's own log rows merged with the core library's log.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_error.hpp"
#include "log_entry.hpp"
#include "log_timestamp.hpp"

namespace quillmar {

// One record of the core library's log snapshot.
struct VanticExportLogEntry {
    std::string source;
    std::string timestamp;
    std::string level;
    std::string message;
    std::string file;
    std::uint32_t lineno = 0;
    std::optional<std::string> object;

    bool operator==(const VanticExportLogEntry&) const = default;
};

// One line of the file. `sortDate` orders the rows and is not written.
struct ExportCSVRow {
    std::string sequenceNumber;
    std::string timestamp;
    std::string source;
    std::string level;
    std::string message;
    std::string object;
    std::string file;
    std::string lineno;
    LogDate sortDate;

    bool operator==(const ExportCSVRow&) const = default;
};

inline constexpr std::string_view kExportCSVHeader =
    "sequenceNumber,timestamp,source,level,message,object,file,lineno";

// A snapshot text decoded strictly: none when it is not a JSON array of complete records.
std::optional<std::vector<VanticExportLogEntry>> decodeVanticExportLogEntries(
    std::string_view json);

// The last `limit` records of a decoded snapshot (all of them when there are fewer; none
// when `limit` is 0); an empty list when the text does not decode.
std::vector<VanticExportLogEntry> coreLibraryLogRowsFromSnapshot(std::string_view json, int limit);

// The same, for the snapshot the core library returns now.
std::vector<VanticExportLogEntry> loadCoreLibraryLogRows(int limit);

// The details of an own row as written to the file: `objectData` parsed and written again with
// sorted keys, compact, "/" as "\/"; empty when absent or not valid JSON.
std::string exportObjectText(const std::optional<std::string>& objectData);

// Own rows first, then core rows, then a stable sort newest first.
std::vector<ExportCSVRow> buildExportRows(const std::vector<LogEntry>& entries,
                                          const std::vector<VanticExportLogEntry>& coreEntries);

// A field quoted when it holds a double quote, comma, line feed or carriage return; inner
// double quotes doubled.
std::string csvEscape(std::string_view field);

// The header line, then one line per row; every line ends with a line feed.
std::string buildCSV(const std::vector<ExportCSVRow>& rows);

// The same text as buildCSV(buildExportRows(entries, coreEntries)), taking the core records
// over instead of copying them.
std::string buildExportCSV(const std::vector<LogEntry>& entries,
                           std::vector<VanticExportLogEntry>&& coreEntries);

// A failed file write; `description` says which file and why.
struct FileWriteError {
    std::string description;
};

// Writes `text` to a temporary file beside `target` and renames it over `target`, so a reader
// sees the old file or the whole new one; on failure the target is left as it was.
vantic::Result<vantic::Unit, FileWriteError> writeFileAtomically(
    const std::filesystem::path& target, std::string_view text);

}  // namespace quillmar
