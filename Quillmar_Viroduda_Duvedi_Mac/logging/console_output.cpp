/*
 * Joins the line and its line feed in one buffer, writes it with a single fwrite, then flushes
 * stdout.
 */
#include "console_output.hpp"

#include <cstdio>
#include <string>

namespace quillmar {

void printLine(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace quillmar
