#include "input_fakes.hpp"

#include <chrono>

namespace qv_test {

void Timeline::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> Timeline::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void Timeline::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::string strokeName(const quillmar::input::KeyStroke& stroke) {
    return "k" + std::to_string(stroke.keyCode) + (stroke.shift ? "+S" : "");
}

bool FakePermissions::accessibilityTrusted(bool prompt) {
    if (prompt) {
        ++prompts;
        if (grantAccessibilityOnPrompt) {
            accessibility = true;
        }
    }
    return accessibility;
}

bool FakePermissions::requestInputMonitoringAccess() {
    ++requests;
    if (grantInputMonitoringOnRequest) {
        inputMonitoring = quillmar::input::kInputMonitoringGranted;
        return true;
    }
    return false;
}

bool FakeClickMonitor::start(std::function<void(quillmar::input::MouseEvent)> handler) {
    ++starts;
    if (refuse) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

void FakeClickMonitor::press(quillmar::input::MouseEventType type) {
    if (handler_) {
        handler_(quillmar::input::MouseEvent{type});
    }
}

void RecordingPoster::beginRun(std::span<const quillmar::input::KeyStroke> strokes) {
    std::string line = "begin";
    for (const auto& stroke : strokes) {
        line += " " + strokeName(stroke);
    }
    timeline_.add(std::move(line));
}

bool RecordingPoster::post(const quillmar::input::KeyStroke& stroke, bool keyDown) {
    const bool fail = keyDown ? failDowns.load() : failUps.load();
    timeline_.add((fail ? "failed " : "") + std::string(keyDown ? "down " : "up ") +
                  strokeName(stroke));
    return !fail;
}

void RecordingPoster::endRun() {
    timeline_.add("end");
}

void RecordingPoster::close() {
    timeline_.add("close");
}

quillmar::input::PermissionAlertChoice RecordingPresenter::showAlert(std::string_view title,
                                                                     std::string_view text) {
    titles.emplace_back(title);
    texts.emplace_back(text);
    if (onAlert) {
        onAlert();
    }
    return answer;
}

void RecordingPresenter::openSettingsPane(std::string_view anchor) {
    panes.emplace_back(anchor);
}

quillmar::SleepFunction recordingSleep(Timeline& timeline) {
    return [&timeline](quillmar::dispatch::Duration duration) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
        timeline.add("sleep " + std::to_string(ms));
    };
}

}  // namespace qv_test
