#pragma once
// logger::Logger writes a core log record to the ring and to the console; LOGGER holds the one
// shared instance.

#include <chrono>
#include <string>

#include "utils/logger/console_output.hpp"
#include "utils/logger/log_record.hpp"

namespace vantic {
namespace logger {

// Console text of records written together, printed with one write per stream. Text for a
// stream that goes to /dev/null is not built at all.
struct ConsoleText {
    std::string out;
    std::string err;
    bool out_discarded = console_discarded(ConsoleStream::Stdout);
    bool err_discarded = console_discarded(ConsoleStream::Stderr);
};

class Logger {
  public:
    Logger(bool use_colors, bool show_timestamp, bool show_location);

    // Appends the record to the ring, then prints its line (and its context, if any).
    void log(const CoreLogRequest& request, std::chrono::system_clock::time_point timestamp) const;
    // Appends the record to the ring and its console text to `pending`, for print() later.
    void log(const CoreLogRequest& request, std::chrono::system_clock::time_point timestamp,
             ConsoleText& pending) const;
    static void print(ConsoleText& pending);

    static CoreLogRecord make_record(const CoreLogRequest& request,
                                     std::chrono::system_clock::time_point timestamp);
    // The console line without its line break, coloured when `coloured`.
    std::string console_line(const CoreLogRecord& record, CoreLogLevel level, bool coloured) const;
    // The context block printed under the line: two blanks and the pretty JSON, with line break.
    static std::string context_block(const nlohmann::json& context, bool coloured);

  private:
    bool show_timestamp_;
    bool show_location_;
    bool colour_stdout_;
    bool colour_stderr_;
};

}  // namespace logger

// LOGGER: created on first use with every switch on; never destroyed.
const logger::Logger& get_logger();

}  // namespace vantic
