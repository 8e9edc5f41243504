#include "us_keysyms.hpp"

#include <array>
#include <string_view>

namespace quillmar::x11 {
namespace {

using namespace std::string_view_literals;

// Index = ANSI virtual key code; first the unshifted, then the shifted character of the US
// layout. '\0' = none (key 10 is unused; the control keys and space have no shifted row).
constexpr std::string_view kUnshifted =
    "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\nlj'k;\\,/nm.\t `\b"sv;
constexpr std::string_view kShifted =
    "ASDFHGZXCV\0BQWERYT!@#$^%+(&_*)}OU{IP\0LJ\"K:|<?NM>\0\0~\0"sv;
static_assert(kUnshifted.size() == 52 && kShifted.size() == 52);

Keysym keysymOf(char c) {
    switch (c) {
        case '\n':
            return kKeysymReturn;
        case '\t':
            return kKeysymTab;
        case '\b':
            return kKeysymBackSpace;
        default:
            return static_cast<unsigned char>(c);  // printable ASCII keysyms are the code points
    }
}

}  // namespace

std::optional<Keysym> usKeysymFor(const input::KeyStroke& stroke) {
    if (stroke.keyCode >= kUnshifted.size())
        return std::nullopt;
    const char c = (stroke.shift ? kShifted : kUnshifted)[stroke.keyCode];
    if (c == '\0')
        return std::nullopt;
    return keysymOf(c);
}

}  // namespace quillmar::x11
