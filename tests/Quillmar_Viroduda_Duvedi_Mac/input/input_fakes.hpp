#pragma once
// Recording stand-ins for the input services' system backends. Every backend call and every
// wait of the typing job goes, as one line, into a shared timeline, so a test can compare what
// happened, in order, with one list. Safe to use from several threads.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input_environment.hpp"

namespace qv_test {

class Timeline {
  public:
    void add(std::string line);
    std::vector<std::string> lines() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// "k0", "k0+S": a key code with Shift.
std::string strokeName(const quillmar::input::KeyStroke& stroke);

class FakePermissions final : public quillmar::input::PermissionChecks {
  public:
    bool accessibilityTrusted(bool prompt) override;
    int inputMonitoringStatus() override { return inputMonitoring.load(); }
    bool requestInputMonitoringAccess() override;

    std::atomic<bool> accessibility{true};
    std::atomic<bool> grantAccessibilityOnPrompt{false};
    std::atomic<int> inputMonitoring{quillmar::input::kInputMonitoringGranted};
    std::atomic<bool> grantInputMonitoringOnRequest{false};
    std::atomic<int> prompts{0};
    std::atomic<int> requests{0};
};

class FakeClickMonitor final : public quillmar::input::ClickMonitor {
  public:
    bool start(std::function<void(quillmar::input::MouseEvent)> handler) override;
    // Delivers a press to the handler, as the monitor does on the main queue.
    void press(quillmar::input::MouseEventType type);

    bool refuse = false;
    int starts = 0;

  private:
    std::function<void(quillmar::input::MouseEvent)> handler_;
};

// Lines: "begin k0+S k11", "down k0+S", "up k0+S", "end".
class RecordingPoster final : public quillmar::input::KeyboardPoster {
  public:
    explicit RecordingPoster(Timeline& timeline) : timeline_(timeline) {}
    void beginRun(std::span<const quillmar::input::KeyStroke> strokes) override;
    bool post(const quillmar::input::KeyStroke& stroke, bool keyDown) override;
    void endRun() override;
    void close() override;

    std::atomic<bool> failDowns{false};
    std::atomic<bool> failUps{false};

  private:
    Timeline& timeline_;
};

class RecordingPresenter final : public quillmar::input::PermissionAlertPresenter {
  public:
    quillmar::input::PermissionAlertChoice showAlert(std::string_view title,
                                                     std::string_view text) override;
    void openSettingsPane(std::string_view anchor) override;

    quillmar::input::PermissionAlertChoice answer = quillmar::input::PermissionAlertChoice::dismiss;
    std::vector<std::string> titles;
    std::vector<std::string> texts;
    std::vector<std::string> panes;
    std::function<void()> onAlert;  // runs inside the modal alert
};

// A sleep that only writes "sleep <ms>" to the timeline.
quillmar::SleepFunction recordingSleep(Timeline& timeline);

}  // namespace qv_test
