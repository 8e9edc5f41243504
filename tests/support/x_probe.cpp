/*
 * XProbe holds one Xlib connection and answers questions about what is on screen by walking the
 * window tree. It finds tray icons, override-redirect popups, and windows with a given title or
 * exact size. Each is matched on its WM_CLASS class and reported in root coordinates. It also
 * finds a window's top-level frame, checks where input focus lies, and fakes clicks and key chords
 * through XTest. The wait functions repeat these queries through eventually until a window turns
 * up, takes focus or settles in place.
 */
#include <memory>

#include "support/x_probe.hpp"

// Xlib last: its macros clash with everything else.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <thread>

#include "support/eventually.hpp"

namespace qv_test {
namespace {

// The class keeps the Display as void* so its header need not include Xlib; this casts it back.
Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

// The class part of WM_CLASS, or empty when the window has none. Both strings Xlib allocated are
// freed.
std::string windowClassOf(Display* d, Window w) {
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint) == 0) {
        return {};
    }
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

// Copies the child list out of Xlib's allocation. A failed query, such as for a window already
// gone, gives no children.
std::vector<Window> childrenOf(Display* d, Window w) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &count) != 0 && children != nullptr) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

// The window's origin translated into root coordinates, with its inside width and height. Returns
// nothing when its attributes cannot be read.
std::optional<ScreenRect> rectOf(Display* d, Window w) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, w, &attributes) == 0) {
        return std::nullopt;
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return ScreenRect{w, x, y, attributes.width, attributes.height};
}

// Depth first: each child is passed to each before its own children are walked. w itself is never
// passed.
void visit(Display* d, Window w, const std::function<void(Window)>& each) {
    for (const Window child : childrenOf(d, w)) {
        each(child);
        visit(d, child, each);
    }
}

// Windows that vanish while we look would end the program through Xlib's default handler.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

// Returns null when the display cannot be opened.
std::unique_ptr<XProbe> XProbe::open(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return nullptr;
    }
    // Xlib keeps one error handler per process, so this replaces it for every connection in the
    // process, not only this one.
    XSetErrorHandler(ignoreErrors);
    return std::unique_ptr<XProbe>(new XProbe(d));
}

XProbe::XProbe(void* display) : display_(display) {}

XProbe::~XProbe() {
    XCloseDisplay(dpy(display_));
}

std::vector<ScreenRect> XProbe::trayIcons(const std::string& windowClass) {
    Display* d = dpy(display_);
    // The owner of the tray selection for screen 0. Without an owner there is no tray, and the
    // result is empty.
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    const Window tray = XGetSelectionOwner(d, selection);
    std::vector<ScreenRect> icons;
    if (tray == None) {
        return icons;
    }
    // The selection owner may be a helper window of the tray; the icons themselves are small
    // windows of the program reparented away from the root (framed windows are larger).
    visit(d, DefaultRootWindow(d), [&](Window w) {
        if (windowClassOf(d, w) != windowClass) {
            return;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // Queried only for the parent; the child list is freed at once.
        if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) {
            return;
        }
        if (children != nullptr) {
            XFree(children);
        }
        XWindowAttributes attributes{};
        // Kept when the window is not a direct child of the root, is viewable, and is at most 64
        // on each side. A 22x22 icon passes; a 400x300 window fails.
        if (parent != root && XGetWindowAttributes(d, w, &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.width <= 64 &&
            attributes.height <= 64) {
            if (auto rect = rectOf(d, w)) {
                icons.push_back(*rect);
            }
        }
    });
    return icons;
}

std::vector<ScreenRect> XProbe::popups(const std::string& windowClass, int minHeight) {
    Display* d = dpy(display_);
    std::vector<ScreenRect> found;
    // Only direct children of the root are checked, since a window manager does not reparent
    // override-redirect windows.
    for (const Window w : childrenOf(d, DefaultRootWindow(d))) {
        XWindowAttributes attributes{};
        // Skipped unless the window is viewable, override-redirect and at least minHeight tall.
        if (XGetWindowAttributes(d, w, &attributes) == 0 || attributes.map_state != IsViewable ||
            !attributes.override_redirect || attributes.height < minHeight) {
            continue;
        }
        if (windowClassOf(d, w) == windowClass) {
            if (auto rect = rectOf(d, w)) {
                found.push_back(*rect);
            }
        }
    }
    return found;
}

std::vector<ScreenRect> XProbe::titledWindows(const std::string& windowClass,
                                              const std::string& title) {
    Display* d = dpy(display_);
    std::vector<ScreenRect> found;
    visit(d, DefaultRootWindow(d), [&](Window w) {
        char* name = nullptr;
        // Windows without a WM_NAME are skipped. The name is freed before the class and attributes
        // are read, and the title must match it exactly.
        if (XFetchName(d, w, &name) == 0 || name == nullptr) {
            return;
        }
        const bool sameTitle = title == name;
        XFree(name);
        XWindowAttributes attributes{};
        if (sameTitle && windowClassOf(d, w) == windowClass &&
            XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable) {
            if (auto rect = rectOf(d, w)) {
                found.push_back(*rect);
            }
        }
    });
    return found;
}

std::vector<ScreenRect> XProbe::sizedWindows(const std::string& windowClass, int width,
                                             int height) {
    Display* d = dpy(display_);
    std::vector<ScreenRect> found;
    // Matches the exact width and height at any depth, and only viewable windows.
    visit(d, DefaultRootWindow(d), [&](Window w) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, w, &attributes) == 0 || attributes.map_state != IsViewable ||
            attributes.width != width || attributes.height != height) {
            return;
        }
        if (windowClassOf(d, w) == windowClass) {
            if (auto rect = rectOf(d, w)) {
                found.push_back(*rect);
            }
        }
    });
    return found;
}

// Climbs through parents to the ancestor whose parent is the root. Under a reparenting window
// manager that is the frame; otherwise it is the window itself.
std::optional<ScreenRect> XProbe::frameOf(unsigned long window) {
    Display* d = dpy(display_);
    Window w = window;
    while (true) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        if (children != nullptr) {
            XFree(children);
        }
        // Parent 0 is what the root itself reports, so starting from the root also ends the walk.
        if (parent == root || parent == 0) {
            return rectOf(d, w);
        }
        w = parent;
    }
}

// The focus window id, which may also be None or PointerRoot; the revert mode is dropped.
unsigned long XProbe::inputFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy(display_), &focus, &revert);
    return focus;
}

// True when the focus window is window itself or lies inside it, found by walking up the parents
// from the focus.
bool XProbe::focusWithin(unsigned long window) {
    Display* d = dpy(display_);
    Window w = inputFocus();
    // None and PointerRoot name no window of anybody.
    while (w > PointerRoot) {
        if (w == window) {
            return true;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        // Reaching the root without meeting window means focus is elsewhere.
        if (w == root) {
            return false;
        }
        w = parent;
    }
    return false;
}

// Moves the pointer first and pauses so the client sees it over the target before the press. XSync
// after each fake event waits until the server has handled it. Screen -1 means the current screen.
void XProbe::click(int x, int y, unsigned button) {
    Display* d = dpy(display_);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
}

// Names become keycodes up front. Keys are pressed in the given order and released in reverse:
// {"Control_L","v"} presses Control_L then v, and releases v then Control_L.
void XProbe::pressChord(const std::vector<std::string>& keysyms) {
    Display* d = dpy(display_);
    std::vector<KeyCode> codes;
    for (const auto& name : keysyms) {
        codes.push_back(XKeysymToKeycode(d, XStringToKeysym(name.c_str())));
    }
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
        XSync(d, False);
    }
}

// found keeps the result of the latest call to find, so the first window from the call that passed
// the check is returned. Returns nothing on timeout.
std::optional<ScreenRect> waitForWindow(const std::function<std::vector<ScreenRect>()>& find,
                                        std::chrono::milliseconds timeout) {
    std::vector<ScreenRect> found;
    if (!eventually([&] { return !(found = find()).empty(); }, timeout)) {
        return std::nullopt;
    }
    return found.front();
}

// eventually's result is not needed here: focused stays empty unless a check found a matching
// window holding focus.
std::optional<ScreenRect> waitForFocusedWindow(XProbe& probe, const std::string& windowClass,
                                               const std::string& title,
                                               std::chrono::milliseconds timeout) {
    std::optional<ScreenRect> focused;
    eventually(
        [&] {
            for (const ScreenRect& window : probe.titledWindows(windowClass, title)) {
                if (probe.focusWithin(window.window)) {
                    focused = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return focused;
}

std::optional<ScreenRect> waitForPanelAbove(XProbe& probe, const std::string& windowClass,
                                            const std::string& title, int anchorWidth,
                                            int anchorHeight, int gap,
                                            std::chrono::milliseconds timeout) {
    // Where the panel stands now when its frame sits right above the anchor's.
    const auto placed = [&]() -> std::optional<ScreenRect> {
        const auto panels = probe.titledWindows(windowClass, title);
        const auto anchors = probe.sizedWindows(windowClass, anchorWidth, anchorHeight);
        // More than one panel or anchor counts as not placed yet.
        if (panels.size() != 1 || anchors.size() != 1) {
            return std::nullopt;
        }
        const auto frame = probe.frameOf(panels[0].window);
        const auto anchor = probe.frameOf(anchors[0].window);
        // Frames are compared: a panel frame at y 100 with height 300 and gap 8 needs the anchor
        // frame at y 408. The rect returned is the panel window's own, not its frame's.
        if (!frame || !anchor || frame->y + frame->height + gap != anchor->y) {
            return std::nullopt;
        }
        return panels[0];
    };
    std::optional<ScreenRect> seen;
    const bool settled = eventually(
        [&] {
            const auto now = placed();
            // Settled only when two checks in a row find the panel placed at the same x and y, so
            // a panel still moving keeps the wait going.
            const bool same = now && seen && now->x == seen->x && now->y == seen->y;
            seen = now;
            return same;
        },
        timeout);
    return settled ? seen : std::nullopt;
}

}  // namespace qv_test
