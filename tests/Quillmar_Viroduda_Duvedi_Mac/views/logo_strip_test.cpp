// The logo's tap zone and drag, and the action strip's states and buttons.

#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "action_button.hpp"
#include "action_strip_window_view.hpp"
#include "logo_window_view.hpp"
#include "views_test_support.hpp"

namespace {

using namespace quillmar::views;
using qv_test::ViewsTest;

// The point is in logo coordinates; tap says whether a press there toggles rather than drags.
struct ZoneCase {
    const char* name;
    QPointF point;
    bool tap;
};

class LogoZoneTest : public ViewsTest, public ::testing::WithParamInterface<ZoneCase> {};

// The hover cursor tells the zones apart before any press.
TEST_P(LogoZoneTest, PressDecidesBetweenTapAndDrag) {
    const ZoneCase& c = GetParam();
    LogoWindowView logo(environment(), *theme);
    logo.move(300, 300);
    logo.show();
    run();

    qv_test::sendMouse(logo, QEvent::MouseMove, c.point);
    EXPECT_EQ(logo.cursor().shape(), c.tap ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    // The logo is at (300, 300), so the global point is that position plus the local one.
    const QPointF global = QPointF(300, 300) + c.point;
    qv_test::sendMouse(logo, QEvent::MouseButtonPress, c.point, global);
    if (!c.tap) {
        EXPECT_EQ(logo.cursor().shape(), Qt::ClosedHandCursor);
        // The window follows the global pointer; the local position is irrelevant.
        qv_test::sendMouse(logo, QEvent::MouseMove, {0, 0}, global + QPointF(-40, 25));
    }
    qv_test::sendMouse(logo, QEvent::MouseButtonRelease, c.point, global);
    run();

    EXPECT_EQ(model->isLogoExpanded.get(), c.tap);
    // A drag moves the window by (-40, 25): 300 - 40 = 260 and 300 + 25 = 325. A tap leaves it in
    // place.
    EXPECT_EQ(logo.pos(), c.tap ? QPoint(300, 300) : QPoint(260, 325));
    // A tap that expands sends requesturldetectmanual; a drag sends nothing.
    EXPECT_EQ(sentTypes(), c.tap ? std::vector<std::string>{"requesturldetectmanual"}
                                 : std::vector<std::string>{});
    EXPECT_NE(logo.cursor().shape(), Qt::ClosedHandCursor);
}

// Along y 30 the tap zone reaches x 48 but not 48.1, and the corner (1, 1) drags.
INSTANTIATE_TEST_SUITE_P(Zones, LogoZoneTest,
                         ::testing::Values(ZoneCase{"Centre", {30, 30}, true},
                                           ZoneCase{"Edge18", {48, 30}, true},
                                           ZoneCase{"Beyond18", {48.1, 30}, false},
                                           ZoneCase{"Corner", {1, 1}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first tap expands and asks for the page; the second collapses and sends nothing. Both
// toggles are logged.
TEST_F(ViewsTest, LogoTapAsksForThePageOnlyWhenOpening) {
    LogoWindowView logo(environment(), *theme);
    logo.show();
    qv_test::click(logo, {30, 30});
    run();
    qv_test::click(logo, {30, 30});
    run();
    EXPECT_FALSE(model->isLogoExpanded.get());
    EXPECT_EQ(sentTypes(), std::vector<std::string>{"requesturldetectmanual"});
    EXPECT_EQ(logger.count("MainViewModel toggleLogoExpansion called"), 2);

    // A tap pressed inside and released outside the view does nothing.
    qv_test::sendMouse(logo, QEvent::MouseButtonPress, {30, 30});
    qv_test::sendMouse(logo, QEvent::MouseButtonRelease, {90, 30});
    run();
    EXPECT_FALSE(model->isLogoExpanded.get());
}

// One strip state per case; red chooses the error colour over the grey body colour.
struct StripCase {
    const char* name;
    bool connected;
    bool authenticated;
    const char* caption;  // empty: none shown
    bool red;
};

class StripStateTest : public ViewsTest, public ::testing::WithParamInterface<StripCase> {};

// The row is enabled only when connected and signed in. The caption is then hidden and opacity is
// 1.0, otherwise 0.35.
TEST_P(StripStateTest, CaptionOpacityAndMouse) {
    const StripCase& c = GetParam();
    model->isConnected = c.connected;
    model->isAuthenticated = c.authenticated;
    ActionStripWindowView strip(environment(), *theme);
    strip.show();
    run();

    auto* caption = strip.findChild<QLabel*>("statusCaption");
    auto* row = strip.findChild<QWidget*>("buttonRow");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(row, nullptr);
    const bool enabled = c.connected && c.authenticated;
    EXPECT_EQ(caption->isVisible(), !enabled);
    if (!enabled) {
        EXPECT_EQ(caption->text().toStdString(), c.caption);
        EXPECT_EQ(caption->palette().color(QPalette::WindowText),
                  c.red ? kErrorRed : theme->colors.grayBody6e737c);
    }
    auto* opacity = dynamic_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    EXPECT_DOUBLE_EQ(opacity->opacity(), enabled ? 1.0 : 0.35);
    // What a click at the first button reaches.
    const bool buttonHit = dynamic_cast<ActionButton*>(strip.childAt(36, 30)) != nullptr;
    // (36, 30) lies inside the first button; it reaches an ActionButton only when the row is
    // enabled.
    EXPECT_EQ(buttonHit, enabled);
}

// Disconnected wins over signed in: both disconnected cases show the red "Desktop not connected".
INSTANTIATE_TEST_SUITE_P(
    States, StripStateTest,
    ::testing::Values(StripCase{"Disconnected", false, false, "Desktop not connected", true},
                      StripCase{"DisconnectedButSignedIn", false, true, "Desktop not connected",
                                true},
                      StripCase{"SignedOut", true, false, "Login to desktop", false},
                      StripCase{"Ready", true, true, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Signed in, so the buttons are enabled. The window observers let button clicks open real panels.
class StripButtonsTest : public ViewsTest {
  public:
    StripButtonsTest() {
        connectAndSignIn();
        panels().setupWindowObservers();
        strip = std::make_unique<ActionStripWindowView>(environment(), *theme);
        strip->show();
        run();
        // ActionButton has no meta-object of its own: tell it apart by its C++ type.
        for (QWidget* child : strip->findChildren<QWidget*>()) {
            if (auto* button = dynamic_cast<ActionButton*>(child)) {
                buttons.push_back(button);
            }
        }
    }
    ~StripButtonsTest() override { strip.reset(); }

    std::unique_ptr<ActionStripWindowView> strip;
    // Raw pointers owned by the strip; they are not touched after strip.reset().
    QList<ActionButton*> buttons;
};

// Buttons are 48 wide with 12 between them. The fourth's right edge is 12 + 4 × 48 + 3 × 12 = 240.
TEST_F(StripButtonsTest, FourButtonsCentredWithSpacing12) {
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0]->mapTo(strip.get(), QPoint(0, 0)), QPoint(12, 6));
    EXPECT_EQ(buttons[3]->mapTo(strip.get(), QPoint(48, 0)), QPoint(240, 6));
}

// Clicking each button in turn opens its titled panel and closes the one before, so one panel
// stays open.
TEST_F(StripButtonsTest, EachButtonOpensItsPanel) {
    const std::vector<QString> titles{"Add Credential", "List Credentials", "User Profile",
                                      "Biometric Auth"};
    for (int i = 0; i < 4; ++i) {
        qv_test::click(*buttons[i], {24, 24});
        run();
        ASSERT_FALSE(panels().modalWindows.empty()) << i;
        EXPECT_EQ(panels().modalWindows.back()->windowTitle(), titles[i]);
        EXPECT_EQ(panels().modalWindows.size(), 1u) << "the earlier panel was closed";
    }
}

// The click clears bleAuthReturnToList at once, but the panel appears only after run.
TEST_F(StripButtonsTest, FingerprintClearsReturnToListAtOnce) {
    model->bleAuthReturnToList = true;
    qv_test::click(*buttons[3], {24, 24});
    EXPECT_FALSE(model->bleAuthReturnToList);
    EXPECT_TRUE(panels().modalWindows.empty());  // the panel opens in a later turn
    run();
    EXPECT_EQ(panels().modalWindows.size(), 1u);
}

// The list button's step is deferred. Destroying the strip before run means no panel opens and
// closeAllWindows is not logged.
TEST_F(StripButtonsTest, DeferredStepOfAGoneStripDoesNothing) {
    qv_test::click(*buttons[1], {24, 24});
    strip.reset();
    run();
    EXPECT_TRUE(panels().modalWindows.empty());
    EXPECT_EQ(logger.count("closeAllWindows invoked"), 0);
}

// The fixture already set these values, so assigning them again paints nothing; only a real change
// repaints.
TEST_F(StripButtonsTest, RepaintsOnRealChangesOnly) {
    qv_test::PaintCounter paints(*strip);
    model->isConnected = true;
    model->isAuthenticated = true;
    run();
    EXPECT_EQ(paints.count, 0);
    model->isAuthenticated = false;
    run();
    EXPECT_GT(paints.count, 0);
}

}  // namespace
