#pragma once
// Permission checks of a system that offers neither permission: nothing is watched or typed.

#include "input_backends.hpp"

namespace quillmar::input {

class NoPermissionChecks final : public PermissionChecks {
  public:
    bool accessibilityTrusted(bool) override { return false; }
    int inputMonitoringStatus() override { return kInputMonitoringDenied; }
    bool requestInputMonitoringAccess() override { return false; }
};

}  // namespace quillmar::input
