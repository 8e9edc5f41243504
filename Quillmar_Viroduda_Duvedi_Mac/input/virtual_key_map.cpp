#include "virtual_key_map.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

namespace quillmar {
namespace {

struct Row {
    char character;
    std::uint16_t keyCode;
    bool shift;
    bool letter;
};

// Letters appear once, lower case; the upper case reaches them through the case test.
constexpr std::array kRows{
    Row{'a', 0, false, true},    Row{'s', 1, false, true},    Row{'d', 2, false, true},
    Row{'f', 3, false, true},    Row{'h', 4, false, true},    Row{'g', 5, false, true},
    Row{'z', 6, false, true},    Row{'x', 7, false, true},    Row{'c', 8, false, true},
    Row{'v', 9, false, true},    Row{'b', 11, false, true},   Row{'q', 12, false, true},
    Row{'w', 13, false, true},   Row{'e', 14, false, true},   Row{'r', 15, false, true},
    Row{'y', 16, false, true},   Row{'t', 17, false, true},   Row{'1', 18, false, false},
    Row{'!', 18, true, false},   Row{'2', 19, false, false},  Row{'@', 19, true, false},
    Row{'3', 20, false, false},  Row{'#', 20, true, false},   Row{'4', 21, false, false},
    Row{'$', 21, true, false},   Row{'6', 22, false, false},  Row{'^', 22, true, false},
    Row{'5', 23, false, false},  Row{'%', 23, true, false},   Row{'=', 24, false, false},
    Row{'+', 24, true, false},   Row{'9', 25, false, false},  Row{'(', 25, true, false},
    Row{'7', 26, false, false},  Row{'&', 26, true, false},   Row{'-', 27, false, false},
    Row{'_', 27, true, false},   Row{'8', 28, false, false},  Row{'*', 28, true, false},
    Row{'0', 29, false, false},  Row{')', 29, true, false},   Row{']', 30, false, false},
    Row{'}', 30, true, false},   Row{'o', 31, false, true},   Row{'u', 32, false, true},
    Row{'[', 33, false, false},  Row{'{', 33, true, false},   Row{'i', 34, false, true},
    Row{'p', 35, false, true},   Row{'\n', 36, false, false}, Row{'l', 37, false, true},
    Row{'j', 38, false, true},   Row{'\'', 39, false, false}, Row{'"', 39, true, false},
    Row{'k', 40, false, true},   Row{';', 41, false, false},  Row{':', 41, true, false},
    Row{'\\', 42, false, false}, Row{'|', 42, true, false},   Row{',', 43, false, false},
    Row{'<', 43, true, false},   Row{'/', 44, false, false},  Row{'?', 44, true, false},
    Row{'n', 45, false, true},   Row{'m', 46, false, true},   Row{'.', 47, false, false},
    Row{'>', 47, true, false},   Row{'\t', 48, false, false}, Row{' ', 49, false, false},
    Row{'`', 50, false, false},  Row{'~', 50, true, false},   Row{'\b', 51, false, false},
};
static_assert(kRows.size() == 72);

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

icu::UnicodeString composed(const icu::UnicodeString& text) {
    const icu::Normalizer2* normalizer = nfc();
    if (normalizer == nullptr) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

// Full case mappings of the root locale, so the user's locale (Turkish i) plays no part.
icu::UnicodeString lowered(icu::UnicodeString text) {
    return composed(text.toLower(icu::Locale::getRoot()));
}
icu::UnicodeString raised(icu::UnicodeString text) {
    return composed(text.toUpper(icu::Locale::getRoot()));
}

}  // namespace

std::optional<input::KeyStroke> VirtualKeyMap::lookup(std::string_view character) {
    if (character == "\r\n") {
        // A Windows line break is one cluster; it is one press of Return.
        return input::KeyStroke{kReturnKeyCode, false};
    }
    const icu::UnicodeString original = composed(icu::UnicodeString::fromUTF8(
        icu::StringPiece(character.data(), static_cast<int32_t>(character.size()))));
    const icu::UnicodeString lower = lowered(original);
    if (lower.length() != 1 || lower.charAt(0) > 0x7F) {
        return std::nullopt;
    }
    const auto key = static_cast<char>(lower.charAt(0));
    for (const Row& row : kRows) {
        if (row.character != key) {
            continue;
        }
        if (!row.letter) {
            return input::KeyStroke{row.keyCode, row.shift};
        }
        const bool upperCase = raised(original) == original && lower != original;
        return input::KeyStroke{row.keyCode, upperCase};
    }
    return std::nullopt;
}

std::optional<input::KeyStroke> VirtualKeyMap::keyCode(std::string_view character,
                                                       LoggerProtocol& logger) {
    auto stroke = lookup(character);
    if (!stroke) {
        logger.warning("Unsupported character in VirtualKeyMap");
    }
    return stroke;
}

std::vector<std::string> VirtualKeyMap::characters(std::string_view text) {
    std::vector<std::string> clusters;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without break rules every code point stands alone.
        for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
            std::string cluster;
            unicode.tempSubStringBetween(i, unicode.moveIndex32(i, 1)).toUTF8String(cluster);
            clusters.push_back(std::move(cluster));
        }
        return clusters;
    }
    breaks->setText(unicode);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        std::string cluster;
        unicode.tempSubStringBetween(start, end).toUTF8String(cluster);
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

}  // namespace quillmar
