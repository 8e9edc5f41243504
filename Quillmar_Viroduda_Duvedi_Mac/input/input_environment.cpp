#include "input_environment.hpp"

#include <thread>

#include "core_data_logger.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "no_permission_checks.hpp"

namespace quillmar {

void sleepOnThisThread(dispatch::Duration duration) {
    std::this_thread::sleep_for(duration);
}

InputEnvironment completed(InputEnvironment environment) {
    if (environment.dispatcher == nullptr) {
        environment.dispatcher = &dispatch::processDispatcher();
    }
    if (environment.logger == nullptr) {
        environment.logger = &Logger();
    }
    if (!environment.permissions) {
        environment.permissions = std::make_shared<input::NoPermissionChecks>();
    }
    if (!environment.sleep) {
        environment.sleep = sleepOnThisThread;
    }
    return environment;
}

}  // namespace quillmar
