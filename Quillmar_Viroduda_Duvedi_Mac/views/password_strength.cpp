/*
 * Rates a UTF-8 password. graphemeCount and containsPunctuation each convert the text to a QString
 * and measure it, and passwordStrength combines the two results into one of four levels that
 * passwordStrengthLabel names.
 */
#include "password_strength.hpp"

#include <QChar>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

namespace quillmar::views {

namespace {

QString toQString(std::string_view text) {
    // Qt's decoder replaces invalid UTF-8 sequences rather than rejecting them, so any input
    // yields a string.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    const QString string = toQString(text);
    if (string.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    // Each boundary after the start ends one cluster, so e.g. "e" followed by a combining accent
    // counts as 1.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

bool containsPunctuation(std::string_view text) {
    // toUcs4() yields whole code points, so punctuation outside the Basic Multilingual Plane,
    // stored as a surrogate pair, is still categorised.
    for (const char32_t scalar : toQString(text).toUcs4()) {
        switch (QChar::category(scalar)) {
            case QChar::Punctuation_Connector:
            case QChar::Punctuation_Dash:
            case QChar::Punctuation_Open:
            case QChar::Punctuation_Close:
            case QChar::Punctuation_InitialQuote:
            case QChar::Punctuation_FinalQuote:
            case QChar::Punctuation_Other:
                return true;
            default:
                break;
        }
    }
    return false;
}

PasswordStrength passwordStrength(std::string_view password) {
    const std::size_t length = graphemeCount(password);
    // Checked first, so 12 or more characters without punctuation fall to medium, and 8 to 11
    // characters are medium whatever they contain.
    if (length >= 12 && containsPunctuation(password)) {
        return PasswordStrength::strong;
    }
    if (length >= 8) {
        return PasswordStrength::medium;
    }
    if (length == 0) {
        return PasswordStrength::none;
    }
    return PasswordStrength::weak;
}

std::string_view passwordStrengthLabel(PasswordStrength strength) {
    switch (strength) {
        case PasswordStrength::none:
            return "None";
        case PasswordStrength::weak:
            return "Weak";
        case PasswordStrength::medium:
            return "Medium";
        case PasswordStrength::strong:
            return "Strong";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return "None";
}

}  // namespace quillmar::views
