#pragma once
// The strength rating the form shows under the password: by length in user-perceived characters
// (grapheme clusters) and whether any scalar is punctuation (general categories Pc, Pd, Ps, Pe,
// Pi, Pf, Po; symbols such as "$", "+" and "=" are not). The password is rated as typed.

#include <cstddef>
#include <string_view>

namespace quillmar::views {

enum class PasswordStrength { none, weak, medium, strong };

std::size_t graphemeCount(std::string_view text);
bool containsPunctuation(std::string_view text);

// Strong: 12 or more characters with punctuation; medium: 8 or more; none: empty; else weak.
PasswordStrength passwordStrength(std::string_view password);

// "None", "Weak", "Medium", "Strong".
std::string_view passwordStrengthLabel(PasswordStrength strength);

}  // namespace quillmar::views
