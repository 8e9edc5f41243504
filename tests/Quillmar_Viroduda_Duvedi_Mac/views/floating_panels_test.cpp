// The panel machinery on the offscreen platform (one 800 x 600 screen): flags open panels,
// the list's life cycle, closing everything, the strip following the logo, and deliveries that
// arrive after their target is gone.

#include <QGuiApplication>
#include <QScreen>

#include "views_test_support.hpp"

namespace {

using namespace quillmar::views;
using qv_test::ViewsTest;

class FloatingPanelsTest : public ViewsTest {
  public:
    FloatingPanelsTest() {
        panels().setupLogoWindow();
        panels().setupWindowObservers();
        run();
    }
    FloatingPanels& p() { return panels(); }
    std::vector<QPointer<FloatingPanel>> live() const { return {}; }
};

TEST_F(FloatingPanelsTest, StartUpShowsOnlyTheLogoAtTheBottomRight) {
    ASSERT_TRUE(p().logoWindow);
    EXPECT_TRUE(p().logoWindow->isVisible());
    EXPECT_FALSE(p().actionStripWindow);
    EXPECT_TRUE(p().modalWindows.empty());
    EXPECT_EQ(logger.count("AppDelegate handleLogoExpansion called"), 1);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(p().logoWindow->pos(), QPoint(work.right() + 1 - 60 - 220, work.bottom() + 1 - 80));
    const auto flags = p().logoWindow->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Close requests are refused.
    EXPECT_FALSE(p().logoWindow->close());
}

struct FlagCase {
    const char* name;
    quillmar::published::Published<bool> quillmar::MainViewModel::*flag;
    const char* title;
    bool activates;
};

class FlagPanelTest : public FloatingPanelsTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagPanelTest, EachTrueOpensItsPanel) {
    const FlagCase& c = GetParam();
    (model.get()->*c.flag) = true;
    run();
    ASSERT_EQ(p().modalWindows.size(), 1u);
    FloatingPanel& panel = *p().modalWindows.back();
    EXPECT_EQ(panel.windowTitle().toStdString(), c.title);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.size(), QSize(400, 500));
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(panel.testAttribute(Qt::WA_ShowWithoutActivating), !c.activates);
    // Above the strip, which the list and the modals bring along.
    if (p().actionStripWindow) {
        EXPECT_LT(panel.geometry().bottom(), p().actionStripWindow->geometry().top());
    }

    if (c.activates) {
        // Every delivery acts: a second true opens a second panel.
        (model.get()->*c.flag) = true;
        run();
        EXPECT_EQ(p().modalWindows.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FlagPanelTest,
    ::testing::Values(
        FlagCase{"Add", &quillmar::MainViewModel::showAddCredentialWindow, "Add Credential", true},
        FlagCase{"List", &quillmar::MainViewModel::showCredentialListWindow, "List Credentials",
                 false},
        FlagCase{"User", &quillmar::MainViewModel::showUserDetailsWindow, "User Profile", true},
        FlagCase{"Biometric", &quillmar::MainViewModel::showBiometricWindow, "Biometric Auth",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FloatingPanelsTest, AVisibleListIsReusedAMinimisedOneReplaced) {
    model->showCredentialListWindow = true;
    run();
    QPointer<FloatingPanel> first = p().credentialListWindow;
    ASSERT_TRUE(first);
    model->showCredentialListWindow = true;
    run();
    EXPECT_EQ(p().credentialListWindow, first);
    EXPECT_EQ(p().modalWindows.size(), 1u);

    first->showMinimized();
    run();
    model->showCredentialListWindow = true;
    run();
    ASSERT_TRUE(p().credentialListWindow);
    EXPECT_NE(p().credentialListWindow, first);
    EXPECT_FALSE(first) << "the replaced list is closed and deleted";
    EXPECT_EQ(p().modalWindows.size(), 1u);
    // The old one's close did not lower the flag of the new one.
    EXPECT_TRUE(model->showCredentialListWindow.get());
}

TEST_F(FloatingPanelsTest, FlagAndBringToFrontMakeOneList) {
    model->showCredentialListWindow = true;
    p().bringCredentialListWindowToFrontWithoutActivation();
    run();
    EXPECT_EQ(p().modalWindows.size(), 1u);
    EXPECT_TRUE(p().credentialListWindow->isVisible());
}

TEST_F(FloatingPanelsTest, ClosingTheListLowersItsFlagClosingAddDoesNot) {
    model->showCredentialListWindow = true;
    model->showAddCredentialWindow = true;
    run();
    ASSERT_EQ(p().modalWindows.size(), 2u);
    QPointer<FloatingPanel> add = p().modalWindows.back();
    add->close();
    run();
    EXPECT_FALSE(add);
    EXPECT_TRUE(model->showAddCredentialWindow.get());
    EXPECT_TRUE(model->showCredentialListWindow.get());

    p().credentialListWindow->close();
    run();
    EXPECT_FALSE(p().credentialListWindow);
    EXPECT_FALSE(model->showCredentialListWindow.get());
    EXPECT_TRUE(p().modalWindows.empty());
}

TEST_F(FloatingPanelsTest, CloseAllLeavesNothingAlive) {
    model->showCredentialListWindow = true;
    model->showUserDetailsWindow = true;
    model->showBiometricWindow = true;
    run();
    std::vector<QPointer<FloatingPanel>> opened = p().modalWindows;
    ASSERT_EQ(opened.size(), 3u);
    model->closeAllWindows();
    run();
    for (const auto& panel : opened) {
        EXPECT_FALSE(panel);
    }
    EXPECT_TRUE(p().modalWindows.empty());
    EXPECT_FALSE(p().credentialListWindow);
    EXPECT_TRUE(p().logoWindow);
}

TEST_F(FloatingPanelsTest, StripFollowsTheLogoAndTheLastPanelIsCentred) {
    model->isLogoExpanded = true;
    run();
    ASSERT_TRUE(p().actionStripWindow);
    FloatingPanel& strip = *p().actionStripWindow;
    FloatingPanel& logo = *p().logoWindow;
    EXPECT_TRUE(strip.isVisible());
    // 212 to the right is too little: left of the logo, 8 apart, centred on it.
    EXPECT_EQ(strip.geometry().right() + 1 + 8, logo.x());
    EXPECT_EQ(strip.geometry().center().y(), logo.geometry().center().y());

    model->showAddCredentialWindow = true;
    model->showBiometricWindow = true;
    run();
    logo.move(20, 300);
    run();
    EXPECT_EQ(strip.x(), logo.geometry().right() + 1 + 8);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(p().modalWindows.back()->geometry().center(), work.center());
    EXPECT_NE(p().modalWindows.front()->geometry().center(), work.center());

    model->isLogoExpanded = false;
    run();
    EXPECT_FALSE(strip.isVisible());
    EXPECT_TRUE(p().actionStripWindow) << "kept for the next expansion";
}

TEST_F(FloatingPanelsTest, ALateReportOfTheStripsOldPlaceDoesNotLeaveItBehind) {
    model->isLogoExpanded = true;
    run();
    ASSERT_TRUE(p().actionStripWindow);
    FloatingPanel& strip = *p().actionStripWindow;
    FloatingPanel& logo = *p().logoWindow;
    const QPoint before = strip.pos();
    logo.move(20, 300);
    run();
    const QPoint beside = strip.pos();
    ASSERT_NE(beside, before);

    // The window system confirms the strip's earlier request only now: it goes back beside the
    // logo, also when the logo then reports the place it already has.
    strip.move(before);
    run();
    logo.move(20, 300);
    run();
    EXPECT_EQ(strip.pos(), beside);

    // A window manager that keeps the strip elsewhere is asked once, not endlessly.
    strip.move(before);
    run();
    EXPECT_EQ(strip.pos(), before);
    logo.move(20, 301);
    run();
    EXPECT_EQ(strip.geometry().center().y(), logo.geometry().center().y());
}

TEST_F(FloatingPanelsTest, DeliveriesAfterThePanelObjectIsGoneDoNothing) {
    model->showAddCredentialWindow = true;
    model->isLogoExpanded = true;
    dropPanels();
    run();  // ASan reports any use of the gone object
    EXPECT_EQ(logger.count("AppDelegate showModalWindow called"), 0);
}

TEST_F(FloatingPanelsTest, AClosedPanelsLateEventsDoNothing) {
    model->showUserDetailsWindow = true;
    run();
    QPointer<FloatingPanel> panel = p().modalWindows.back();
    panel->close();
    // Deleted later: until then its moves only log, and closing again changes nothing.
    panel->move(10, 10);
    panel->close();
    run();
    EXPECT_FALSE(panel);
    p().windowDidMove(*p().logoWindow);
    EXPECT_TRUE(p().modalWindows.empty());
}

}  // namespace
