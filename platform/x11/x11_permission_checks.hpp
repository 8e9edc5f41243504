#pragma once
// The two permissions as an X11 session has them: posting keys needs XTEST, watching global
// clicks needs XInput 2. Every check asks the server again on a fresh connection.

#include <string>

#include "input_backends.hpp"

namespace quillmar::x11 {

class X11PermissionChecks final : public input::PermissionChecks {
  public:
    // `displayName` empty: $DISPLAY. No display denies both.
    explicit X11PermissionChecks(std::string displayName) : displayName_(std::move(displayName)) {}

    bool accessibilityTrusted(bool prompt) override;
    int inputMonitoringStatus() override;
    bool requestInputMonitoringAccess() override;

  private:
    const std::string displayName_;
};

}  // namespace quillmar::x11
