#pragma once
// The time-bound biometric session the desktop app reports in `authDone`: a successful
// fingerprint check at `bletime` unlocks Bluetooth-only credentials for max(`maxAuthTime`, 1)
// minutes. Times are seconds since 1970; the window saturates, as the desktop app may send any
// 64-bit `maxAuthTime`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "dispatch/dispatcher.hpp"
#include "utility_payloads.hpp"

namespace quillmar::views {

// Internet date-time with whole seconds and "Z" or "±hh:mm" ("2026-01-31T12:00:00Z"), else
// "yyyy-MM-dd HH:mm:ss" in the local time zone; nothing when neither matches the whole text.
std::optional<std::int64_t> parseAuthTimestamp(std::string_view text);

// The first second at which the session is over; nothing without a biometric authentication
// or with a time that cannot be parsed.
std::optional<std::int64_t> biometricSessionEnd(const std::optional<AuthDoneStruct>& authDone,
                                                std::int64_t maxAuthTime);

// True while `now` is strictly before the session's end.
bool isBiometricSessionValid(const std::optional<AuthDoneStruct>& authDone,
                             std::int64_t maxAuthTime, dispatch::WallTime now);

// Whole seconds left (truncated), or nothing once less than one second remains.
std::optional<std::int64_t> authRemainingSeconds(const std::optional<AuthDoneStruct>& authDone,
                                                 std::int64_t maxAuthTime, dispatch::WallTime now);

}  // namespace quillmar::views
