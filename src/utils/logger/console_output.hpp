#pragma once
// Writing whole lines to the process's standard output or error, and whether to colour them.

#include <string_view>

namespace vantic {

enum class ConsoleStream { Stdout, Stderr };

// Writes the text with plain write calls on the stream's descriptor: no stdio buffer is involved,
// so a record task still printing while the process exits never touches a closed FILE.
void write_console(ConsoleStream stream, std::string_view text);

// True when the stream goes to /dev/null, so that text meant for it need not be built. Asked
// afresh on every call: a process may redirect its streams at any time.
bool console_discarded(ConsoleStream stream);

// Colours are used on a terminal unless NO_COLOR is set; CLICOLOR_FORCE forces them.
bool console_supports_colours(ConsoleStream stream);

namespace ansi {
inline constexpr std::string_view kReset = "\x1b[0m";
inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kYellow = "\x1b[33m";
inline constexpr std::string_view kBlue = "\x1b[34m";
inline constexpr std::string_view kMagenta = "\x1b[35m";
inline constexpr std::string_view kCyan = "\x1b[36m";
inline constexpr std::string_view kWhite = "\x1b[37m";
inline constexpr std::string_view kDim = "\x1b[2m";
}  // namespace ansi

}  // namespace vantic
