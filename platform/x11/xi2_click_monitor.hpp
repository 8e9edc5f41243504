#pragma once
// Global mouse-downs from XInput 2 raw button presses on the root window, read on a connection
// and thread of the monitor's own; each press goes to the main queue. Presses on our own
// windows are dropped, as the user clicking our panel is not a click into another application.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "dispatch/dispatcher.hpp"
#include "input_backends.hpp"
#include "x11_display.hpp"

namespace quillmar::x11 {

// The mouse-down a logical button stands for; nothing for the wheel (4-7) and disabled buttons.
std::optional<input::MouseEventType> mouseDownForButton(unsigned logicalButton);

class Xi2ClickMonitor final : public input::ClickMonitor {
  public:
    // `displayName` empty: $DISPLAY.
    Xi2ClickMonitor(dispatch::Dispatcher& dispatcher, std::string displayName);
    // Stops the reading thread and closes the connection.
    ~Xi2ClickMonitor() override;
    Xi2ClickMonitor(const Xi2ClickMonitor&) = delete;
    Xi2ClickMonitor& operator=(const Xi2ClickMonitor&) = delete;

    // False without a display, without XInput 2, or when already started.
    bool start(std::function<void(input::MouseEvent)> handler) override;

  private:
    void run();
    void handlePress(unsigned physicalButton);
    unsigned logicalButton(unsigned physicalButton);
    bool ownWindowUnderPointer();

    dispatch::Dispatcher& dispatcher_;
    const std::string displayName_;
    DisplayHandle display_;
    int xiOpcode_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::function<void(input::MouseEvent)> handler_;
    std::thread thread_;
};

}  // namespace quillmar::x11
