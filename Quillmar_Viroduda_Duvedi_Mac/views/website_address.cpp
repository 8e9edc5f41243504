/*
 * websiteError trims the typed text, treats blank as no error, then normalises it and checks it
 * against one cached pattern. The pattern must match the whole text, not only a line of it.
 */
#include "website_address.hpp"

#include <QRegularExpression>
#include <QString>

#include "unicode_text.hpp"

namespace quillmar::views {

namespace {

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The pattern is compiled once, on first use.
const QRegularExpression& addressPattern() {
    // "(*ANY)" makes "." stop at every Unicode line break (CR, LF, NEL, LS, PS...), not at LF
    // alone.
    static const QRegularExpression pattern(QStringLiteral(
        "(*ANY)"
        R"(^((https?:\/\/)?(([a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?\.)+([a-zA-Z]{2,})|)"
        R"(((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\.){3})"
        R"((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])))(:[0-9]{1,5})?(\/.*)?$)"));
    return pattern;
}

}  // namespace

std::string normalizedWebsiteAddress(std::string_view text) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    if (startsWithIgnoringAsciiCase(trimmed, "http://") ||
        startsWithIgnoringAsciiCase(trimmed, "https://")) {
        return std::string(trimmed);
    }
    return "https://" + std::string(trimmed);
}

bool isValidWebsiteAddress(std::string_view normalized) {
    // The length check below counts UTF-16 units of this converted text, the same units
    // capturedLength uses.
    const QString text = QString::fromUtf8(normalized.data(), qsizetype(normalized.size()));
    const QRegularExpressionMatch match = addressPattern().match(text);
    // "$" would also match before a final line break: the match must span the whole text.
    return match.hasMatch() && match.capturedStart(0) == 0 &&
           match.capturedLength(0) == text.size();
}

std::optional<std::string> websiteError(std::string_view typed) {
    if (trimmingWhitespaceAndNewlines(typed).empty()) {
        return std::nullopt;
    }
    if (isValidWebsiteAddress(normalizedWebsiteAddress(typed))) {
        return std::nullopt;
    }
    return std::string(kInvalidWebsiteMessage);
}

}  // namespace quillmar::views
