/*
 * Linux helpers for the shell-command tests: per-thread dropping of file rights, read-only folders
 * and a probe that checks them, sorted listings, a fixed time zone, one offscreen QApplication and
 * the screenshot folder. makeReadOnlyFolder sets the bits, UnprivilegedFileAccess makes them bind
 * even for root, and creatingFilesFails proves both took hold before a test relies on them.
 */
#include "shell_commands_test_support.hpp"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace qv_test {
namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

UnprivilegedFileAccess::UnprivilegedFileAccess() {
    // Only a root process switches, group then user, to kNobody; otherwise the bits already bind
    // and the destructor does nothing.
    if (geteuid() == 0) {
        setfsgid(kNobody);
        setfsuid(kNobody);
        switched_ = true;
    }
}

UnprivilegedFileAccess::~UnprivilegedFileAccess() {
    if (switched_) {
        setfsuid(0);
        setfsgid(0);
    }
}

void makeReadOnlyFolder(const std::filesystem::path& root, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const auto enterable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    // Walks from `folder` up to `root`, or the filesystem root, giving the owner rwx and everyone
    // else r-x, so an unprivileged user can reach `folder`; `root` is changed too.
    for (fs::path step = folder; !step.empty(); step = step.parent_path()) {
        fs::permissions(step, enterable);
        if (step == root || step == step.parent_path()) {
            break;
        }
    }
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
}

bool creatingFilesFails(const std::filesystem::path& folder) {
    const std::string probe = (folder / "probe").string();
    // On success the probe is closed and removed, so the check leaves the folder as it was.
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return true;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

std::vector<std::string> folderListing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted because directory_iterator gives no order.
    std::sort(names.begin(), names.end());
    return names;
}

void useTimeZone(const char* posixRule) {
    setenv("TZ", posixRule, 1);
    tzset();
}

QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "qv_test";
    static char* argv[] = {name, nullptr};
    // Set only when empty and before the QApplication exists, so a platform named in the
    // environment wins; argc and argv are static because QApplication keeps referring to them, and
    // the application is never destroyed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

std::filesystem::path screenshotFolder() {
    const char* source = std::getenv("QV_SOURCE_DIR");
    std::filesystem::path folder =
        std::filesystem::path(source != nullptr ? source : ".") / "build" / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace qv_test
