/*
 * Turns a log request into a CoreLogRecord, appends it to the ring, and renders its console text:
 * one line on stderr for errors or on stdout for other levels, with any context pretty-printed
 * below it on stdout. The three-argument log only adds text to a ConsoleText, and print writes it
 * out with one write per stream, so a caller can batch many records. Whether each stream is
 * coloured is decided once at construction. get_logger creates a single instance on its first
 * call.
 */
#include "utils/logger/logger.hpp"

#include "utils/logger/detail_bounds.hpp"
#include "utils/logger/log_buffer.hpp"

namespace vantic {
namespace logger {
namespace {

std::string_view colour_of(CoreLogLevel level) {
    switch (level) {
        case CoreLogLevel::Info:
            return ansi::kWhite;
        case CoreLogLevel::Error:
            return ansi::kRed;
        case CoreLogLevel::Warning:
            return ansi::kYellow;
        case CoreLogLevel::Success:
            return ansi::kGreen;
        case CoreLogLevel::Debug:
            return ansi::kBlue;
        case CoreLogLevel::Trace:
            return ansi::kMagenta;
    }
    // Reached only for a value outside the six enumerators, such as an integer cast to the enum.
    return ansi::kWhite;
}

// Bytes that are not UTF-8 become U+FFFD instead of making the record unwritable.
constexpr auto kUtf8Replace = nlohmann::json::error_handler_t::replace;

}  // namespace

// Colour needs both the request and a console that supports it; each stream is checked once, here.
Logger::Logger(bool use_colors, bool show_timestamp, bool show_location)
    : show_timestamp_(show_timestamp),
      show_location_(show_location),
      colour_stdout_(use_colors && console_supports_colours(ConsoleStream::Stdout)),
      colour_stderr_(use_colors && console_supports_colours(ConsoleStream::Stderr)) {}

CoreLogRecord Logger::make_record(const CoreLogRequest& request,
                                  std::chrono::system_clock::time_point timestamp) {
    CoreLogRecord record;
    record.source = "vantic";
    record.timestamp = format_local_timestamp(timestamp);
    record.level = std::string(level_name(request.level));
    record.message = request.message;
    record.file = request.file;
    record.lineno = request.line;
    if (request.context) {
        // Indent -1 gives compact one-line JSON, and false keeps non-ASCII characters as UTF-8
        // instead of escaping them.
        record.object = request.context->dump(-1, ' ', false, kUtf8Replace);
    }
    return record;
}

std::string Logger::console_line(const CoreLogRecord& record, CoreLogLevel level,
                                 bool coloured) const {
    std::string line;
    if (show_timestamp_) {
        line += record.timestamp;
        line += ' ';
    }
    line += level_tag(level);
    line += record.message;
    if (show_location_ && record.lineno != 0 && !record.file.empty()) {
        line += " (" + record.file + ":" + std::to_string(record.lineno) + ")";
    }
    if (!coloured) {
        return line;
    }
    return std::string(colour_of(level)) + line + std::string(ansi::kReset);
}

std::string Logger::context_block(const nlohmann::json& context, bool coloured) {
    const std::string pretty = context.dump(2, ' ', false, kUtf8Replace);
    if (coloured) {
        return "  " + std::string(ansi::kCyan) + pretty + std::string(ansi::kReset) + "\n";
    }
    return "  " + pretty + "\n";
}

void Logger::log(const CoreLogRequest& request, std::chrono::system_clock::time_point timestamp,
                 ConsoleText& pending) const {
    if (request.context) {
        // cut_long_details yields a copy only when it had to shorten something; the request is
        // rebuilt around that copy and logged again.
        if (std::optional<nlohmann::json> cut = cut_long_details(*request.context)) {
            // Rare (a huge frame from the peer): the record and the console get the cut copy.
            const CoreLogRequest bounded{request.message, request.file, request.line, request.level,
                                         std::move(cut)};
            log(bounded, timestamp, pending);
            return;
        }
    }
    CoreLogRecord record = make_record(request, timestamp);
    // Only Error goes to stderr; warnings and all other levels go to stdout.
    const bool to_stderr = request.level == CoreLogLevel::Error;
    if (!(to_stderr ? pending.err_discarded : pending.out_discarded)) {
        std::string& stream = to_stderr ? pending.err : pending.out;
        stream += console_line(record, request.level, to_stderr ? colour_stderr_ : colour_stdout_);
        stream += '\n';
    }
    // The context block always goes to stdout, even under an error line on stderr, and is skipped
    // when stdout is discarded.
    if (request.context && !pending.out_discarded) {
        pending.out += context_block(*request.context, colour_stdout_);
    }
    // The ring is written before anything is printed.
    append_to_log_buffer(std::move(record));
}

void Logger::log(const CoreLogRequest& request,
                 std::chrono::system_clock::time_point timestamp) const {
    ConsoleText text;
    log(request, timestamp, text);
    print(text);
}

void Logger::print(ConsoleText& pending) {
    // Both buffers are emptied afterwards so the same ConsoleText can collect the next batch.
    write_console(ConsoleStream::Stderr, pending.err);
    write_console(ConsoleStream::Stdout, pending.out);
    pending.err.clear();
    pending.out.clear();
}

}  // namespace logger

const logger::Logger& get_logger() {
    // Allocated and never deleted, so records written while static objects are destroyed at exit
    // still find a logger.
    static const auto* instance = new logger::Logger(true, true, true);
    return *instance;
}

}  // namespace vantic
