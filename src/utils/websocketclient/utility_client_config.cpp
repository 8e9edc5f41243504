#include "utils/websocketclient/utility_client_config.hpp"

namespace vantic::internal {

UtilityClientConfig& utility_client_config() {
    static UtilityClientConfig config;
    return config;
}

}  // namespace vantic::internal
