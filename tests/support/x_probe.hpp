#pragma once
// Looks at a display the way a user would: which windows of a program are in the system tray
// or on screen, and clicks and key presses through XTest.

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

    // Moves the pointer and clicks `button` (1 left, 3 right).
    void click(int x, int y, unsigned button);
    // Presses the keys in order and releases them in reverse ("Control_L", "q").
    void pressChord(const std::vector<std::string>& keysyms);

  private:
    explicit XProbe(void* display);
    void* display_;
};

}  // namespace qv_test
