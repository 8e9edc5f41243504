#pragma once
// Looks at a display the way a user would: which windows of a program are in the system tray
// or on screen, and clicks and key presses through XTest.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv_test {

struct ScreenRect {
    unsigned long window = 0;
    int x = 0, y = 0;  // on the root window
    int width = 0, height = 0;
    int centerX() const { return x + width / 2; }
    int centerY() const { return y + height / 2; }
};

class XProbe {
  public:
    // Nullptr when the display cannot be opened.
    static std::unique_ptr<XProbe> open(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    // Windows of the program whose WM_CLASS is `windowClass` embedded in the system tray.
    std::vector<ScreenRect> trayIcons(const std::string& windowClass);
    // Viewable top-level override-redirect windows of the program (menus, pop-ups) at least
    // `minHeight` high.
    std::vector<ScreenRect> popups(const std::string& windowClass, int minHeight);

    // Viewable windows of the program whose title is `title` (dialogs, alerts), anywhere in
    // the tree (the window manager frames them).
    std::vector<ScreenRect> titledWindows(const std::string& windowClass, const std::string& title);

    // Viewable windows of the program of exactly this size, anywhere in the tree (the
    // untitled logo and strip).
    std::vector<ScreenRect> sizedWindows(const std::string& windowClass, int width, int height);

    // The window manager's frame around `window` (the window itself when unframed): the
    // top-level window that holds it.
    std::optional<ScreenRect> frameOf(unsigned long window);
    // True while the keyboard focus is `window` or one of its subwindows: typed keys reach it.
    bool focusWithin(unsigned long window);

    // Moves the pointer and clicks `button` (1 left, 3 right).
    void click(int x, int y, unsigned button);
    // Presses the keys in order and releases them in reverse ("Control_L", "q").
    void pressChord(const std::vector<std::string>& keysyms);

  private:
    explicit XProbe(void* display);
    // The keyboard focus window; 0 for none, 1 for the pointer's root.
    unsigned long inputFocus();
    void* display_;
};

// The first window `find` yields, waiting for one until `timeout`.
std::optional<ScreenRect> waitForWindow(const std::function<std::vector<ScreenRect>()>& find,
                                        std::chrono::milliseconds timeout);

// The program's window titled `title` once it is mapped and has the keyboard focus (the window
// manager activates it a while after it appears), so that keys typed next reach it.
std::optional<ScreenRect> waitForFocusedWindow(XProbe& probe, const std::string& windowClass,
                                               const std::string& title,
                                               std::chrono::milliseconds timeout);

// The program's panel titled `title` once its frame stands `gap` above the frame of the
// program's `anchorWidth` x `anchorHeight` window and is still there on a second look: the
// panel is where the program places it for good, and a click at a point of it lands there.
std::optional<ScreenRect> waitForPanelAbove(XProbe& probe, const std::string& windowClass,
                                            const std::string& title, int anchorWidth,
                                            int anchorHeight, int gap,
                                            std::chrono::milliseconds timeout);

}  // namespace qv_test
