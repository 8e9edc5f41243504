/*
 * Keeps the shared shell pointer in an atomic; the release store pairs with the acquire load in
 * readers.
 */
#include "shell_services.hpp"

#include <atomic>

namespace quillmar {

namespace {
std::atomic<ShellServices*> sharedShell{nullptr};
}

ShellServices* sharedShellServices() {
    return sharedShell.load(std::memory_order_acquire);
}

void setSharedShellServices(ShellServices* shell) {
    sharedShell.store(shell, std::memory_order_release);
}

}  // namespace quillmar
