/*
 * Creates, parses and formats 16-byte version 4 identifiers. random fills the bytes from
 * getrandom, falls back to std::random_device, then stamps the version and variant bits.
 * fromString reads the hyphenated 36-character form in either letter case, and uuidString writes
 * it back in upper case. The std::hash specialisation folds the bytes into one number.
 */
#include "uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>
#include <string_view>

namespace quillmar {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Positions of the hyphens in the 36-character form.
constexpr bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

std::optional<std::uint8_t> hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Retries getrandom when interrupted and keeps going after short reads. Any other error stops the
// loop, and then the whole array is refilled from std::random_device, overwriting bytes already
// filled.
void fillRandom(std::array<std::uint8_t, 16>& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled < bytes.size()) {
        // An identity only has to be unique, not secret.
        std::random_device device;
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(device());
        }
    }
}

}  // namespace

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes);
    // Keeps the low nibble and sets the high nibble to 4: 0xA7 becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    // With the length fixed at 36, i visits hex pairs at 0–7, 9–12, 14–17, 19–22 and 24–35 and
    // steps over the four hyphens, giving exactly 16 bytes.
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const auto high = hexValue(text[i]);
        const auto low = hexValue(text[i + 1]);
        if (!high || !low || isHyphenPosition(i + 1)) {
            return std::nullopt;
        }
        bytes[byte++] = static_cast<std::uint8_t>((*high << 4) | *low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        // Writes the high nibble, then the low one: byte 0x4F becomes "4F". Hyphens before bytes
        // 4, 6, 8 and 10 give groups of 8-4-4-4-12 characters.
        text.push_back(kHexDigits[bytes_[i] >> 4]);
        text.push_back(kHexDigits[bytes_[i] & 0x0F]);
    }
    return text;
}

}  // namespace quillmar

std::size_t std::hash<quillmar::Uuid>::operator()(const quillmar::Uuid& uuid) const noexcept {
    std::size_t seed = 0;
    for (const auto byte : uuid.bytes()) {
        // Polynomial fold with multiplier 131, wrapping modulo the width of std::size_t.
        seed = seed * 131 + byte;
    }
    return seed;
}
