#pragma once
// The application's name as the bundle states it, for file names and launcher entries.

#include <string>
#include <string_view>

namespace quillmar {

inline constexpr std::string_view kFallbackApplicationName = "Quillmar_Viroduda_Duvedi_mac";

// "CFBundleDisplayName" when it is a string, else "CFBundleName" when it is a string, else
// kFallbackApplicationName.
std::string applicationName();

}  // namespace quillmar
