#pragma once
// An owned Xlib connection, and errors of our connections kept from ending the process: a
// window may go away between two requests, and a refused request must come back as a value.

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace quillmar::x11 {

struct DisplayCloser {
    void operator()(Display* display) const;
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Opens `name` (empty: $DISPLAY) with errors on it ignored; nullptr when there is no display.
DisplayHandle openDisplay(const std::string& name);

}  // namespace quillmar::x11
