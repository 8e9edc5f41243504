// A plain Xlib window for typing tests, titled "receiver", that translates its key presses
// with XLookupString and writes all it has read to the file given as the first argument (to a
// temporary file, then renamed, so readers never see half a text). The second argument is how
// many milliseconds it sleeps between reads: 0 reads each event as it comes, more behaves like
// a busy client that drains its whole queue only now and then. It writes the empty text once
// its window is mapped.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool writeText(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string path = argv[1];
    const auto interval = std::chrono::milliseconds(std::atoi(argv[2]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 200,
                                              0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "receiver");
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);

    std::string text;
    for (;;) {
        if (interval.count() > 0) {
            std::this_thread::sleep_for(interval);
            XSync(display, False);  // what the server has sent by now is in the queue
        } else {
            XEvent next;
            XPeekEvent(display, &next);  // blocks until one comes
        }
        bool changed = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                changed = true;
            } else if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            } else if (event.type == KeyPress) {
                char buffer[16];
                KeySym keysym = NoSymbol;
                const int length =
                    XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
                text.append(buffer, static_cast<std::size_t>(length));
                changed = changed || length > 0;
            }
        }
        if (changed && !writeText(path, text))
            return 1;
    }
}
