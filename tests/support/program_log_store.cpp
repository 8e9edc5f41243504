/*
 * Reads the program's SQLite log store from the data folder of a ProgramFolders tree.
 * storedLogLines returns every row in rowid order, and storedLogMessages keeps only their text.
 * logStoreFiles lists the database and those of its -wal and -shm companions that exist on disk.
 */
#include "support/program_log_store.hpp"

#include <sqlite3.h>

namespace qv_test {

namespace {

std::filesystem::path storeFile(const ProgramFolders& folders) {
    return folders.root() / "data" / "com.quillmar.autofillassist" / "LogEntry.sqlite";
}

}  // namespace

std::vector<StoredLogLine> storedLogLines(const ProgramFolders& folders) {
    const std::filesystem::path file = storeFile(folders);
    std::vector<StoredLogLine> lines;
    sqlite3* db = nullptr;
    // Opened read-only without the create flag, so a store not written yet makes the open fail and
    // the result stays empty.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The program writes on while the test reads.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT message, timestamp FROM LogEntry ORDER BY rowid", -1,
                               &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(statement, 0);
                // A NULL message comes back as a null pointer and is stored as the empty string.
                // The timestamp column is taken as microseconds.
                lines.push_back({text ? reinterpret_cast<const char*>(text) : "",
                                 std::chrono::microseconds(sqlite3_column_int64(statement, 1))});
            }
        }
        // Finalize and close also run after a failed prepare or open: finalizing null does
        // nothing, and SQLite may hand back a handle even when opening fails.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return lines;
}

// Moves each message out of the temporary lines instead of copying it.
std::vector<std::string> storedLogMessages(const ProgramFolders& folders) {
    std::vector<std::string> messages;
    for (auto& line : storedLogLines(folders)) {
        messages.push_back(std::move(line.message));
    }
    return messages;
}

std::vector<std::filesystem::path> logStoreFiles(const ProgramFolders& folders) {
    const std::filesystem::path main = storeFile(folders);
    std::vector<std::filesystem::path> files;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        // The suffix is appended to the name's text, because the / operator would treat
        // LogEntry.sqlite as a folder. The result is, for example, LogEntry.sqlite-wal.
        std::filesystem::path file = main.string() + suffix;
        if (std::filesystem::exists(file)) {
            files.push_back(std::move(file));
        }
    }
    return files;
}

}  // namespace qv_test
