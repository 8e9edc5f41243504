#pragma once
// The visible label of a field: its stored title with a space before each ASCII capital, then
// every word capitalised ("userName" → "User Name", "URL" → " U R L").

#include <string>
#include <string_view>

namespace quillmar {

std::string prettifyLabel(std::string_view title);

}  // namespace quillmar
