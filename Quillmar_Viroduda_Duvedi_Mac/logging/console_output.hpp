#pragma once
// Lines the logging subsystem writes to standard output.

#include <string_view>

namespace quillmar {

// Writes `line` and a line feed to standard output in one piece, then flushes, so lines of
// different threads never interleave and reach a pipe at once.
void printLine(std::string_view line);

}  // namespace quillmar
