/*
 * Sends text to standard output or error with raw write calls, and tells whether a stream leads to
 * the null device or should get colour escapes; each function maps the stream to its descriptor
 * and checks it afresh, keeping no state.
 */
#include "utils/logger/console_output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vantic {
namespace {

int descriptor_of(ConsoleStream stream) {
    return stream == ConsoleStream::Stderr ? STDERR_FILENO : STDOUT_FILENO;
}

// Set to something other than empty or `off_value`.
bool env_says_yes(const char* name, std::string_view off_value) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::string_view(value) != off_value;
}

}  // namespace

void write_console(ConsoleStream stream, std::string_view text) {
    const int fd = descriptor_of(stream);
    while (!text.empty()) {
        // A short write leaves the rest in text for the next pass, and EINTR retries the call
        // instead of dropping the line.
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // printing failures are not reported
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool console_discarded(ConsoleStream stream) {
    struct stat null_device {};
    struct stat target {};
    if (::stat("/dev/null", &null_device) != 0 || ::fstat(descriptor_of(stream), &target) != 0) {
        return false;
    }
    // Matching the device number finds /dev/null whatever path opened the stream; a failed stat
    // counts as not discarded, so the text is still built.
    return S_ISCHR(target.st_mode) && target.st_rdev == null_device.st_rdev;
}

bool console_supports_colours(ConsoleStream stream) {
    if (env_says_yes("NO_COLOR", "")) {
        return false;
    }
    if (env_says_yes("CLICOLOR_FORCE", "0")) {
        return true;
    }
    return ::isatty(descriptor_of(stream)) == 1;
}

}  // namespace vantic
