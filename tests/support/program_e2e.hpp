#pragma once
// What the end-to-end tests of the real program share: the private
// network they enter before main, and the temporary HOME and XDG folders the program runs in.
//
//     const bool privateNetwork = qv_test::enterPrivateNetworkOrSay();  // at namespace scope
//     qv_test::ProgramFolders folders;                                  // in the fixture
//     ChildProcess::start({app}, folders.environment(server->display(), suppressions));

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/eventually.hpp"

namespace qv_test {

// enterPrivateNetwork(), saying on stderr why when the host's loopback stays shared.
bool enterPrivateNetworkOrSay();

// A temporary folder with home, runtime (0700), data, config and cache; removed when done.
class ProgramFolders {
  public:
    ProgramFolders();
    ~ProgramFolders();
    ProgramFolders(const ProgramFolders&) = delete;
    ProgramFolders& operator=(const ProgramFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // DISPLAY, HOME, the XDG folders, the xcb platform, no session bus and the leak
    // suppressions.
    std::vector<std::string> environment(const std::string& display,
                                         const std::string& lsanSuppressions) const;

  private:
    std::filesystem::path root_;
};

}  // namespace qv_test
