#pragma once
// Stand-ins at the edges of the menu commands (the alert, the save dialog, the log lines) and
// folders a process running as root cannot write to either.

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "alert_presenter.hpp"

class QApplication;
#include "core_data_logger.hpp"
#include "csv_save_dialog.hpp"

namespace qv_test {

struct Alert {
    quillmar::AlertStyle style;
    std::string title;
    std::string message;
    bool operator==(const Alert&) const = default;
};

class RecordingAlerts final : public quillmar::AlertPresenter {
  public:
    void presentAlert(quillmar::AlertStyle style, const std::string& title,
                      const std::string& message) override {
        alerts.push_back({style, title, message});
    }
    std::vector<Alert> alerts;
};

class RecordingLogger final : public quillmar::LoggerProtocol {
  public:
    void log(std::string message, quillmar::LogLevel, quillmar::LogObject) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    void info(std::string m, quillmar::LogObject o) override { log(m, {}, o); }
    void error(std::string m, quillmar::LogObject o) override { log(m, {}, o); }
    void warning(std::string m, quillmar::LogObject o) override { log(m, {}, o); }
    void success(std::string m, quillmar::LogObject o) override { log(m, {}, o); }
    void debug(std::string m, quillmar::LogObject o) override { log(m, {}, o); }
    void trace(std::string m, quillmar::LogObject o) override { log(m, {}, o); }

    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Remembers each request; the test answers it.
class FakeSaveDialog final : public quillmar::CsvSaveDialog {
  public:
    struct Request {
        std::string proposedName;
        Completion completion;
    };
    void begin(const std::string& proposedName, Completion completion) override {
        requests->push_back({proposedName, std::move(completion)});
    }
    // Shared, so the test still sees it after handing the dialog to the command.
    std::shared_ptr<std::vector<Request>> requests = std::make_shared<std::vector<Request>>();
};

// While it lives, file access from the calling thread is checked as for an unprivileged user,
// so that permission bits hold for a test run by root too (other threads keep their rights).
class UnprivilegedFileAccess {
  public:
    UnprivilegedFileAccess();
    ~UnprivilegedFileAccess();
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

  private:
    bool switched_ = false;
};

// Makes `folder` and every folder from `root` down to it enterable by anyone, then `folder`
// itself read-only (r-x).
void makeReadOnlyFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

// True when creating a file in `folder` fails for the calling thread.
bool creatingFilesFails(const std::filesystem::path& folder);

// The names in `folder`, sorted.
std::vector<std::string> folderListing(const std::filesystem::path& folder);

// A fixed local time zone for the test process (a POSIX rule, so no time zone data is needed).
void useTimeZone(const char* posixRule);

// One QApplication for the test executable, on the offscreen platform unless QT_QPA_PLATFORM
// names another.
QApplication& offscreenApplication();

// The screenshot folder below the source tree's build folder.
std::filesystem::path screenshotFolder();

}  // namespace qv_test
