// Placement of logo, strip and panels in y-up coordinates, and the flip from toolkit rectangles.

#include "panel_placement.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillmar::views::placement;

constexpr Size kLogo{60, 60};
constexpr Size kStrip{252, 60};
constexpr Size kPanel{400, 528};  // 500 of content under a 28-pixel title bar

// 1920 x 1080 with a 40-pixel taskbar at the bottom.
const YUpRect kDesk{0, 40, 1920, 1040};

TEST(PanelPlacementTest, LogoStands220FromTheRightAnd20AboveTheTaskbar) {
    EXPECT_EQ(logoOrigin(kLogo, kDesk), (YUpPoint{1640, 60}));
}

struct StripCase {
    const char* name;
    YUpRect logo;
    YUpRect workArea;
    YUpPoint expected;
};

class StripPlacementTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripPlacementTest, Origin) {
    const auto& c = GetParam();
    EXPECT_EQ(stripOrigin(c.logo, kStrip, c.workArea), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StripPlacementTest,
    ::testing::Values(
        // 212 to the right is less than 252: the strip opens to the left, centred on the logo.
        StripCase{"DefaultLogoOpensLeft", {1640, 60, 60, 60}, kDesk, {1380, 60}},
        StripCase{"DraggedFarLeftOpensRight", {10, 500, 60, 60}, kDesk, {78, 500}},
        // 120 on either side: right wins, then the clamp pulls it back inside.
        StripCase{"TieGoesRight", {128, 70, 60, 60}, {0, 0, 316, 200}, {64, 70}},
        // Narrower and shorter than the strip: the right and top edges win.
        StripCase{"TinyScreenRightAndTopWin", {100, 0, 60, 60}, {0, 0, 200, 50}, {-52, -10}},
        StripCase{"BelowTheWorkAreaIsLifted", {10, 20, 60, 60}, kDesk, {78, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PanelCase {
    const char* name;
    YUpRect strip;
    YUpRect workArea;
    YUpPoint expected;
};

class PanelPlacementTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelPlacementTest, Origin) {
    const auto& c = GetParam();
    EXPECT_EQ(panelOrigin(c.strip, kPanel, c.workArea), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PanelPlacementTest,
    ::testing::Values(
        PanelCase{"Above", {1380, 60, 252, 60}, kDesk, {1306, 132}},
        PanelCase{"BelowWhenNoRoomAbove", {1380, 900, 252, 60}, kDesk, {1306, 360}},
        PanelCase{"NeverUnderTheWorkArea", {1380, 300, 252, 60}, {0, 40, 1920, 560}, {1306, 40}},
        PanelCase{"RightEdgeHolds", {1800, 60, 252, 60}, kDesk, {1520, 132}},
        PanelCase{"LeftEdgeHolds", {0, 60, 252, 60}, kDesk, {0, 132}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelPlacementTest, CentredInTheWorkArea) {
    EXPECT_EQ(centredOrigin(kPanel, kDesk), (YUpPoint{760, 296}));
}

TEST(PanelPlacementTest, FlipUsesTheFullHeightNotQRectBottom) {
    // QRect::bottom() is 759 here; the y-up bottom edge is 800 - 760 = 40.
    EXPECT_EQ(toYUp(QRect(100, 700, 60, 60), 800), (YUpRect{100, 40, 60, 60}));
    EXPECT_EQ(fromYUp({100, 40}, 60, 800), QPoint(100, 700));
    // A screen above the primary has y-up coordinates above its top.
    EXPECT_EQ(toYUp(QRect(0, -1024, 1280, 1024), 1080), (YUpRect{0, 1080, 1280, 1024}));
}

TEST(PanelPlacementTest, ScreenIsTheOneOverlappedMostElseThePrimary) {
    const std::vector<Screen> sideBySide{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                         {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
    EXPECT_EQ(screenFor(QRect(1900, 10, 60, 60), sideBySide), 1u);  // 40 of 60 on the right
    EXPECT_EQ(screenFor(QRect(1880, 10, 60, 60), sideBySide), 0u);
    EXPECT_EQ(screenFor(QRect(5000, 5000, 60, 60), sideBySide), 0u);  // off every screen
    const std::vector<Screen> stacked{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
                                      {QRect(0, -1024, 1280, 1024), QRect(0, -1024, 1280, 1024)}};
    EXPECT_EQ(screenFor(QRect(10, -50, 60, 60), stacked), 1u);
    EXPECT_FALSE(screenFor(QRect(0, 0, 1, 1), {}).has_value());

    // The strip beside a logo on the right-hand screen stays on that screen.
    const YUpRect right = toYUp(sideBySide[1].workArea, 1080);
    EXPECT_EQ(right, (YUpRect{1920, 56, 1280, 1024}));
    EXPECT_EQ(stripOrigin({3100, 100, 60, 60}, kStrip, right), (YUpPoint{2840, 100}));
}

}  // namespace
