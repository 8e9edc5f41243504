#include "field_label.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quillmar {

namespace {

std::string spacedCapitals(std::string_view title) {
    std::string spaced;
    spaced.reserve(title.size() * 2);
    for (char c : title) {
        if (c >= 'A' && c <= 'Z') {
            spaced.push_back(' ');
        }
        spaced.push_back(c);
    }
    return spaced;
}

// Words are runs between white space; the first character of each goes to upper case and the
// rest to lower case, with the full case mappings (one character may become several).
std::string capitalizedWords(const std::string& text) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString result;
    bool atWordStart = true;
    for (int32_t index = 0; index < source.length();) {
        const UChar32 scalar = source.char32At(index);
        const int32_t next = source.moveIndex32(index, 1);
        icu::UnicodeString character(source, index, next - index);
        if (u_isUWhiteSpace(scalar)) {
            atWordStart = true;
        } else if (atWordStart) {
            character.toUpper(icu::Locale::getRoot());
            atWordStart = false;
        } else {
            character.toLower(icu::Locale::getRoot());
        }
        result.append(character);
        index = next;
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace

std::string prettifyLabel(std::string_view title) {
    return capitalizedWords(spacedCapitals(title));
}

}  // namespace quillmar
