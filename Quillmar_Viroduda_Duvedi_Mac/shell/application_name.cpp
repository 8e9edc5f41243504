/*
 * Returns the bundle's display name, else its bundle name, else a fixed constant name.
 */
#include "application_name.hpp"

#include "bundle/bundle_info.hpp"

namespace quillmar {

std::string applicationName() {
    if (auto name = bundle::stringForInfoDictionaryKey(bundle::kDisplayNameKey)) {
        return *name;
    }
    if (auto name = bundle::stringForInfoDictionaryKey(bundle::kNameKey)) {
        return *name;
    }
    return std::string(kFallbackApplicationName);
}

}  // namespace quillmar
