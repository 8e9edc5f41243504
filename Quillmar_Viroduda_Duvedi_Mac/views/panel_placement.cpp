/*
 * Computes floating-window positions in y-up coordinates. toYUp turns a toolkit rectangle into the
 * y-up frame. The origin functions place the logo, the strip beside it and a panel next to the
 * strip, clamping each into the work area. fromYUp turns the result back into a toolkit top-left
 * point, and screenFor chooses which screen's rectangles to use.
 */
#include "panel_placement.hpp"

#include <algorithm>
#include <cmath>

namespace quillmar::views::placement {

// E.g. with primaryHeight 900, a rect at y 100 and height 50 ends at 150, so its y-up bottom is
// 900 - 150 = 750.
YUpRect toYUp(const QRect& rect, int primaryHeight) {
    // QRect::bottom() is top + height - 1; the y-up bottom edge is top + height.
    return {static_cast<double>(rect.x()),
            static_cast<double>(primaryHeight - (rect.y() + rect.height())),
            static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

// This inverts toYUp: the toolkit top is primaryHeight - origin.y - height, rounded to the nearest
// pixel; e.g. origin y 750, height 50 and primaryHeight 900 give top 100.
QPoint fromYUp(YUpPoint origin, double height, int primaryHeight) {
    return {static_cast<int>(std::lround(origin.x)),
            static_cast<int>(std::lround(primaryHeight - origin.y - height))};
}

std::optional<std::size_t> screenFor(const QRect& frame, const std::vector<Screen>& screens) {
    if (screens.empty()) {
        return std::nullopt;
    }
    std::size_t best = 0;
    // Starting at zero means only a positive overlap replaces index 0, so a frame on no screen
    // keeps the primary, and ties keep the earlier screen.
    long long bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect overlap = frame.intersected(screens[i].geometry);
        const long long area = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

YUpPoint logoOrigin(Size logo, const YUpRect& workArea) {
    return {workArea.maxX() - logo.width - kLogoRightInset, workArea.minY() + kLogoBottomInset};
}

YUpPoint stripOrigin(const YUpRect& logo, Size strip, const YUpRect& workArea) {
    const double spaceRight = workArea.maxX() - logo.maxX() - kStripGap;
    const double spaceLeft = logo.minX() - workArea.minX() - kStripGap;
    // E.g. a logo spanning x 1000 to 1060 in a work area from 0 to 1280, with a strip 300 wide:
    // the right has 212 of room and the left 992, so x = 1000 - 300 - 8 = 692.
    double x = (strip.width > spaceRight && spaceLeft > spaceRight)
                   ? logo.minX() - strip.width - kStripGap
                   : logo.maxX() + kStripGap;
    double y = logo.midY() - 0.5 * strip.height;
    x = std::max(x, workArea.minX());
    // The min comes after the max, so a strip wider than the work area ends at its right edge; the
    // same order lets the top win vertically.
    x = std::min(x, workArea.maxX() - strip.width);
    y = std::max(y, workArea.minY());
    y = std::min(y, workArea.maxY() - strip.height);
    return {x, y};
}

YUpPoint panelOrigin(const YUpRect& strip, Size panel, const YUpRect& workArea) {
    double x = strip.midX() - 0.5 * panel.width;
    x = std::max(x, workArea.minX());
    x = std::min(x, workArea.maxX() - panel.width);
    const double above = strip.maxY() + kPanelGap;
    // The panel goes above only when all of it fits below the work area's top; otherwise it goes
    // under the strip, raised to the work area's bottom if needed.
    const double y = workArea.maxY() < above + panel.height
                         ? std::max(strip.minY() - panel.height - kPanelGap, workArea.minY())
                         : std::min(above, workArea.maxY() - panel.height);
    return {x, y};
}

YUpPoint centredOrigin(Size panel, const YUpRect& workArea) {
    return {workArea.midX() - panel.width / 2, workArea.midY() - panel.height / 2};
}

}  // namespace quillmar::views::placement
