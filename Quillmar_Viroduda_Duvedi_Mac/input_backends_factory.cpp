#include "input_backends_factory.hpp"

namespace quillmar {
namespace {

// Until the display backends are built in, the program has neither permission: no monitor is
// installed and nothing is typed.
class NoPermissions final : public input::PermissionChecks {
  public:
    bool accessibilityTrusted(bool) override { return false; }
    int inputMonitoringStatus() override { return input::kInputMonitoringDenied; }
    bool requestInputMonitoringAccess() override { return false; }
};

}  // namespace

InputBackends makeSystemInputBackends(dispatch::Dispatcher&) {
    return InputBackends{std::make_shared<NoPermissions>(), nullptr, nullptr};
}

}  // namespace quillmar
