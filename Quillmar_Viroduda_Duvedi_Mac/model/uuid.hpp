#pragma once
// Uuid: a random (version 4) identifier for records that need a fresh identity when made,
// written as 36 upper-case hexadecimal characters with hyphens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

class Uuid {
  public:
    // A new random identifier.
    static Uuid random();
    // Reads "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either letter case; nothing otherwise.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string uuidString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

  private:
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace quillmar

template <>
struct std::hash<quillmar::Uuid> {
    std::size_t operator()(const quillmar::Uuid& uuid) const noexcept;
};
