/*
 * Sets up what each end-to-end run of the program gets. It enters the private network, saying on
 * stderr why when that is refused. It also makes a temporary folder tree, and the environment
 * strings point HOME and the XDG variables into that tree.
 */
#include "support/program_e2e.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/private_network.hpp"

namespace qv_test {

namespace fs = std::filesystem;

bool enterPrivateNetworkOrSay() {
    std::string error;
    const bool entered = enterPrivateNetwork(&error);
    if (!entered) {
        std::fprintf(stderr, "sharing the host's loopback: %s\n", error.c_str());
    }
    return entered;
}

ProgramFolders::ProgramFolders() {
    // mkdtemp replaces the six X characters in place with a unique name and creates the folder, so
    // the path is read back from pattern.
    char pattern[] = "/tmp/qv-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    root_ = pattern;
    for (const char* sub : {"home", "runtime", "data", "config", "cache"}) {
        fs::create_directories(root_ / sub);
    }
    // The runtime folder is made private to its owner, as programs expect of XDG_RUNTIME_DIR.
    chmod((root_ / "runtime").c_str(), 0700);
}

ProgramFolders::~ProgramFolders() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::vector<std::string> ProgramFolders::environment(const std::string& display,
                                                     const std::string& lsanSuppressions) const {
    // Each entry is a NAME=value string, ready to be used as a child's whole environment;
    // variables not listed here are not passed on.
    return {"DISPLAY=" + display, "HOME=" + (root_ / "home").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(), "QT_QPA_PLATFORM=xcb",
            // No session bus: the tray icon is embedded the X way.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
            "LSAN_OPTIONS=suppressions=" + lsanSuppressions};
}

}  // namespace qv_test
