// Theme, icons, ActionButton and the two button styles, drawn on the offscreen platform.

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include "action_button.hpp"
#include "button_styles.hpp"
#include "icon_cache.hpp"
#include "views_test_support.hpp"

namespace {

using namespace quillmar::views;
using qv_test::ViewsTest;

// Paints the widget into a new image whose pixel size is the widget size times dpr, so a 48 by 48
// widget at dpr 2.0 gives 96 by 96 pixels; every sample here uses dpr 1.0, where pixels and widget
// coordinates match.
QImage render(QWidget& widget, qreal dpr = 1.0) {
    QImage image((QSizeF(widget.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined bytes; clearing it to transparent makes every unpainted pixel
    // read back with alpha 0, so only what the widget draws can match a colour.
    image.fill(Qt::transparent);
    // Without the window background, so that translucent fills show as such.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

class ThemeTest : public ViewsTest {};

// The static_assert stops the build whenever AppColors gains or loses a member, tying it to
// exactly 27 QColor fields; the expectations then spot-check colours, font sizes and weights.
TEST_F(ThemeTest, ColoursAreTheTwentySevenOfTheTable) {
    static_assert(sizeof(AppColors) == 27 * sizeof(QColor));
    const AppColors c;
    EXPECT_EQ(c.accentBlue, QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(c.successGreen, QColor(0x28, 0xCD, 0x41));
    EXPECT_EQ(c.yellow1, QColor(0xFF, 0xCC, 0x00));
    EXPECT_EQ(c.blackBody14142b, QColor(0x14, 0x14, 0x2B));
    EXPECT_EQ(c.bluePrimary1f62ff, QColor(0x1F, 0x62, 0xFF));
    EXPECT_EQ(c.grayBody6e737c, QColor(0x6E, 0x73, 0x7C));
    EXPECT_EQ(c.gray, c.gray5);
    EXPECT_EQ(c.whiteBodyffffff, QColor(Qt::white));
    // Half-transparent grey: over white it shows as a light grey.
    EXPECT_EQ(c.borderColor.red(), 128);
    EXPECT_NEAR(c.borderColor.alphaF(), 0.5, 0.01);
    const MainFont f;
    EXPECT_EQ(f.headline.pixelSize(), 13);
    EXPECT_EQ(f.headline.weight(), QFont::Bold);
    EXPECT_EQ(f.caption.pixelSize(), 10);
    EXPECT_EQ(f.button.pixelSize(), 14);
    EXPECT_EQ(f.button.weight(), QFont::Medium);
}

TEST_F(ThemeTest, DarkModeIsDecidedOnceOnTheMainQueue) {
    // The palette is restored later in the test, so the final light check and any later test see
    // the original appearance.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    QApplication::setPalette(dark);

    // The manager reads the palette through the dispatcher: right after create the flag is still
    // false, and it is set only once run() drains the queue.
    auto manager = ThemeManager::create(dispatcher);
    EXPECT_FALSE(manager->isDarkMode.get());  // not before the main queue runs
    run();
    EXPECT_TRUE(manager->isDarkMode.get());

    // A later change of appearance is not followed.
    QApplication::setPalette(original);
    // Two runs after the palette change leave the flag true, so the first manager never reads the
    // palette again; only a manager created afterwards sees the light one.
    run();
    EXPECT_TRUE(manager->isDarkMode.get());
    run();
    auto light = ThemeManager::create(dispatcher);
    run();
    EXPECT_FALSE(light->isDarkMode.get());
}

TEST_F(ThemeTest, IconsRenderOncePerSizeAndRatioAndUnknownNamesDrawNothing) {
    const int before = iconRenderCount();
    const QPixmap a = iconPixmap("clipboard-text", {36, 36}, 1.0);
    const QPixmap again = iconPixmap("clipboard-text", {36, 36}, 1.0);
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(a.cacheKey(), again.cacheKey());
    const QPixmap retina = iconPixmap("clipboard-text", {36, 36}, 2.0);
    EXPECT_EQ(retina.size(), QSize(72, 72));
    EXPECT_EQ(iconRenderCount(), before + 2);
    EXPECT_TRUE(iconPixmap("no-such-icon", {36, 36}, 1.0).isNull());
    // Each listed name must draw something at 16 by 16; these renders come after the count check
    // and do not affect it.
    for (const char* name :
         {"add-circle-black", "add-circle-black_whitestroke", "clipboard-text_white_stroke",
          "ID-card", "ID-card_whitestroke", "fingerprint_2", "fingerprint_2_whitestroke",
          "icon-128x128", "pen-nib", "eye-icn"}) {
        EXPECT_FALSE(iconPixmap(name, {16, 16}, 1.0).isNull()) << name;
    }
}

// actions is declared before button, so it is already zero when the button's callback, which
// captures this, is built; it counts how often the button ran its action.
class ActionButtonTest : public ViewsTest {
  public:
    int actions = 0;
    ActionButton button{"add-circle-black", "add-circle-black_whitestroke", [this] { ++actions; },
                        *theme};
};

TEST_F(ActionButtonTest, PressedLookLastsUntilReleaseAlsoOffTheButton) {
    button.show();
    const QColor blue = theme->colors.bluePrimary1f62ff;
    // The sampled pixel near the top edge is the primary blue only while the button looks pressed.
    EXPECT_NE(render(button).pixelColor(24, 2), blue);

    qv_test::sendMouse(button, QEvent::MouseButtonPress, {24, 24});
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(render(button).pixelColor(24, 2), blue);
    qv_test::sendMouse(button, QEvent::MouseMove, {200, 200});
    EXPECT_TRUE(button.isPressed());
    // Released off the button: no action, pressed look gone.
    qv_test::sendMouse(button, QEvent::MouseButtonRelease, {200, 200});
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(actions, 0);

    // A click inside the button runs the action exactly once, and the cursor over it is the
    // pointing hand.
    qv_test::click(button, {24, 24});
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ActionButtonTest, ACancelledPressEndsThePressedLook) {
    button.show();
    qv_test::sendMouse(button, QEvent::MouseButtonPress, {24, 24});
    button.hide();
    EXPECT_FALSE(button.isPressed());

    button.show();
    qv_test::sendMouse(button, QEvent::MouseButtonPress, {24, 24});
    // sendEvent delivers the ungrab synchronously, so the pressed flag can be checked right after.
    QEvent ungrab(QEvent::UngrabMouse);
    QApplication::sendEvent(&button, &ungrab);
    EXPECT_FALSE(button.isPressed());
    // The release that may still come runs nothing.
    qv_test::sendMouse(button, QEvent::MouseButtonRelease, {24, 24});
    EXPECT_EQ(actions, 0);
}

class ButtonStyleTest : public ViewsTest {};

// Both styles fix the height at 36 even after a resize to 50 and make the width expand; the pixel
// checks compare fill and outline at rest, pressed and disabled.
TEST_F(ButtonStyleTest, PrimaryDimsItsFillWhenPressedSecondaryDoesNotBothFadeWhenDisabled) {
    QPushButton primary("Save");
    QPushButton secondary("Cancel");
    PrimaryButtonStyle::apply(primary, *theme);
    SecondaryButtonStyle::apply(secondary, *theme);
    for (QPushButton* b : {&primary, &secondary}) {
        b->resize(300, 50);
        b->show();
        EXPECT_EQ(b->height(), 36);
        EXPECT_EQ(b->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    const QPoint fill(20, 18);  // inside the rounded shape, away from the label
    const QColor restPrimary = render(primary).pixelColor(fill);
    EXPECT_EQ(restPrimary, theme->colors.bluePrimary1f62ff);
    primary.setDown(true);
    const QColor pressedPrimary = render(primary).pixelColor(fill);
    // The primary blue has a blue channel of 0xFF, so a pressed sample with alpha near 0.8 and
    // blue 255 shows the fill made more transparent, not recoloured.
    EXPECT_NEAR(pressedPrimary.alphaF(), 0.8, 0.01);
    EXPECT_EQ(pressedPrimary.toRgb().blue(), 255);

    // The whole rest image is kept so the pressed secondary can be compared pixel for pixel; any
    // change of look when pressed breaks the equality.
    const QImage restSecondary = render(secondary);
    EXPECT_EQ(restSecondary.pixelColor(fill), theme->colors.whiteBodyffffff);
    // This pixel lies on the top edge halfway across the 300-wide button, where the blue outline
    // runs over the white fill.
    EXPECT_EQ(restSecondary.pixelColor(150, 0), theme->colors.bluePrimary1f62ff);
    secondary.setDown(true);
    EXPECT_EQ(render(secondary), restSecondary);

    primary.setDown(false);
    secondary.setDown(false);
    primary.setEnabled(false);
    secondary.setEnabled(false);
    EXPECT_NEAR(render(primary).pixelColor(fill).alphaF(), 0.5, 0.01);
    // The outline is faded too (anti-aliased over the white fill, so not exactly half).
    EXPECT_LT(render(secondary).pixelColor(150, 0).alphaF(), 0.8);
}

}  // namespace
