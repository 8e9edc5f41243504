#pragma once
// Where the floating panels go, as pure functions. The rules are stated with the origin at the
// bottom left of the primary screen and y growing upwards; the toolkit's y-down rectangles are
// flipped only by toYUp()/fromYUp(), at the edge. A screen's work area is its available geometry
// (without docks and taskbars). All sizes are frame sizes, title bars included.

#include <QRect>
#include <optional>
#include <vector>

namespace quillmar::views::placement {

struct YUpRect {
    double x = 0, y = 0, width = 0, height = 0;
    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool operator==(const YUpRect&) const = default;
};

struct YUpPoint {
    double x = 0, y = 0;
    bool operator==(const YUpPoint&) const = default;
};

struct Size {
    double width = 0, height = 0;
};

struct Screen {
    QRect geometry;  // toolkit coordinates
    QRect workArea;  // toolkit coordinates
};

// `primaryHeight` is the height of the primary screen, whose bottom edge is y = 0.
YUpRect toYUp(const QRect& rect, int primaryHeight);
QPoint fromYUp(YUpPoint origin, double height, int primaryHeight);

// The screen the frame overlaps most; the primary (index 0) when it overlaps none. Nothing
// when there are no screens.
std::optional<std::size_t> screenFor(const QRect& frame, const std::vector<Screen>& screens);

// Gaps of the logo to the work area's right and bottom edges.
inline constexpr double kLogoRightInset = 220;
inline constexpr double kLogoBottomInset = 20;
// Gap between logo and strip, and between strip and a panel.
inline constexpr double kStripGap = 8;
inline constexpr double kPanelGap = 12;

// The logo's origin: 220 left of the work area's right edge, 20 above its bottom.
YUpPoint logoOrigin(Size logo, const YUpRect& workArea);

// The strip beside the logo: left of it when it does not fit on the right and the left has
// more room, right otherwise (a tie goes right); centred on the logo's middle; then pushed
// inside the work area, horizontal first, the right and top edges winning.
YUpPoint stripOrigin(const YUpRect& logo, Size strip, const YUpRect& workArea);

// A panel centred above the strip; below it (never under the work area) when there is no room
// above; horizontally inside the work area, the right edge winning.
YUpPoint panelOrigin(const YUpRect& strip, Size panel, const YUpRect& workArea);

// Centred in the work area.
YUpPoint centredOrigin(Size panel, const YUpRect& workArea);

}  // namespace quillmar::views::placement
