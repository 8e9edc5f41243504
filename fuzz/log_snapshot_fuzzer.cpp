// The reader of the core library's log snapshot, and the export's rewrite of stored details:
// both read text the export cannot vouch for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "log_export.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = quillmar::decodeVanticExportLogEntries(text);
    const auto rows = quillmar::coreLibraryLogRowsFromSnapshot(text, 5000);
    if (entries && rows.size() != entries->size()) {
        __builtin_trap();  // the two readers of one text disagree
    }
    (void)quillmar::exportObjectText(std::string(text));
    (void)quillmar::buildCSV(quillmar::buildExportRows({}, rows));
    return 0;
}
