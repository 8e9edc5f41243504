// The delegate under the offscreen platform: the tray menu as built, the warning without a tray,
// a second copy that ends at once, deep links, and the termination lines.

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <fstream>

#include "delegate_fixture.hpp"
#include "floating_panels.hpp"
#include "status_menu.hpp"

namespace {

using quillmar::LogLevel;

// launch, logger, store, alerts, quitRequests, proposedNames, dispatcher, lockFolder and
// autostartFolder, used unqualified below, come from the DelegateTest base.
class AppDelegateTest : public qv_test::DelegateTest {};

// Saves into build/screenshots under QV_SOURCE_DIR, or under the working folder when that variable
// is unset. The results of mkpath and save are not checked, so a failed save does not fail a test.
void saveScreenshot(const QPixmap& picture, const QString& name) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    const QDir folder(QString::fromLocal8Bit(source != nullptr ? source : ".") +
                      "/build/screenshots");
    folder.mkpath(".");
    picture.save(folder.filePath(name));
}

// The menu must hold exactly five actions in this order: a disabled title, a separator, the
// checkable Start at Login, Export with Ctrl+E, and Quit with Ctrl+Q.
TEST_F(AppDelegateTest, TheMenuHoldsItsItemsInOrder) {
    auto& d = launch();
    ASSERT_NE(d.statusMenu(), nullptr);
    QMenu& menu = d.statusMenu()->menu();
    struct Item {
        QString title;
        bool separator, enabled, checkable;
        QKeySequence shortcut;
    };
    const Item expected[] = {
        {"Quillmar Viroduda Duvedi", false, false, false, {}},
        {"", true, true, false, {}},
        {"Start at Login", false, true, true, {}},
        {QString::fromUtf8("Export Logs as CSV\u2026"), false, true, false,
         QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Quit", false, true, false, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    const auto actions = menu.actions();
    // The size is asserted before the loop because the loop indexes five actions.
    ASSERT_EQ(actions.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->text(), expected[i].title);
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].separator);
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].enabled);
        EXPECT_EQ(actions[i]->isCheckable(), expected[i].checkable);
        EXPECT_EQ(actions[i]->shortcut(), expected[i].shortcut);
        // Shortcuts belong to the menu alone: live only while it is open.
        EXPECT_EQ(actions[i]->associatedObjects().size(), 1);
    }
    // Start at Login begins unchecked because the test writes no autostart entry before launch.
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_TRUE(d.statusMenu()->trayIcon().isVisible());
    EXPECT_FALSE(d.statusMenu()->trayIcon().icon().isNull());

    // The menu is popped up so that grab() captures it as shown, and it is hidden again at the
    // end.
    menu.popup(QPoint(20, 20));
    saveScreenshot(menu.grab(), "status_menu.png");
    saveScreenshot(d.statusMenu()->trayIcon().icon().pixmap(64), "tray_icon.png");
    menu.hide();
}

// Each press opens the menu afresh, sends one key event, and looks only at log lines written since
// then. Ctrl+E and Ctrl+Q choose their items and close the menu, while a bare Q or Ctrl+Shift+Q
// chooses nothing and logs nothing.
TEST_F(AppDelegateTest, CtrlShortcutsChooseTheirItemsWhileTheMenuIsOpen) {
    auto& d = launch();
    QMenu& menu = d.statusMenu()->menu();
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* logged;  // nothing: the press chooses no item
    };
    const Press presses[] = {
        {Qt::Key_E, Qt::ControlModifier, "AppDelegate exportLogsAsCSV called"},
        {Qt::Key_Q, Qt::NoModifier, nullptr},
        {Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
        {Qt::Key_Q, Qt::ControlModifier, "AppDelegate quitApplication called"},
    };
    for (const auto& press : presses) {
        // from marks the log length before the press, so messagesFrom returns only the lines this
        // press produced.
        const std::size_t from = logger.size();
        menu.popup(QPoint(10, 10));
        QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers);
        QApplication::sendEvent(&menu, &event);
        const auto logged = logger.messagesFrom(from);
        if (press.logged != nullptr) {
            EXPECT_EQ(logged, std::vector<std::string>{press.logged});
            EXPECT_FALSE(menu.isVisible());
        } else {
            EXPECT_TRUE(logged.empty());
        }
        menu.hide();
    }
    // Only the plain Ctrl+Q press asks to quit, so there is exactly one quit request in total.
    EXPECT_EQ(quitRequests, 1);
}

// Each trigger writes or removes the entry file, and the check mark follows whether that
// succeeded.
TEST_F(AppDelegateTest, TheCheckMarkFollowsTheOutcomeOfStartAtLogin) {
    auto& d = launch();
    QAction& startAtLogin = d.statusMenu()->startAtLoginAction();
    EXPECT_FALSE(startAtLogin.isChecked());
    const auto entry = autostartFolder() / "com.quillmar.autofillassist.loginitem.desktop";

    startAtLogin.trigger();
    EXPECT_TRUE(startAtLogin.isChecked());
    EXPECT_TRUE(std::filesystem::exists(entry));
    startAtLogin.trigger();
    EXPECT_FALSE(startAtLogin.isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // A failure leaves the mark as it was, whatever Qt did on the click.
    std::filesystem::create_directories(autostartFolder().parent_path());
    std::filesystem::remove_all(autostartFolder());
    // A plain file now stands where the autostart folder belongs, so writing the entry inside it
    // fails.
    std::ofstream(autostartFolder()) << "a file where the folder belongs";
    startAtLogin.trigger();
    EXPECT_FALSE(startAtLogin.isChecked());
    // Each of the three outcomes raises one alert, in the order the triggers happened.
    EXPECT_EQ(alerts->titles,
              (std::vector<std::string>{"Enabled", "Disabled", "Could Not Enable"}));
}

// The check mark is read from disk at launch, so an entry written before launch shows as checked.
TEST_F(AppDelegateTest, AnEntryWrittenBeforeStartShowsTheCheckMark) {
    std::filesystem::create_directories(autostartFolder());
    std::ofstream(autostartFolder() / "com.quillmar.autofillassist.loginitem.desktop")
        << "[Desktop Entry]\n";
    auto& d = launch();
    EXPECT_TRUE(d.statusMenu()->startAtLoginAction().isChecked());
}

// With an empty store, an alert is shown and no save dialog is opened. After one record has been
// flushed, exactly one save name is proposed, and it carries the expected prefix.
TEST_F(AppDelegateTest, ExportWithAnEmptyStoreSaysSoAndOtherwiseAsksWhereToSave) {
    auto& d = launch();
    d.exportLogsAsCSV();
    EXPECT_EQ(alerts->titles, std::vector<std::string>{"No Logs to Export"});
    EXPECT_TRUE(proposedNames.empty());
    store.info("one record");
    // The flush puts the record in the store before the export reads it.
    ASSERT_TRUE(store.flush());
    d.exportLogsAsCSV();
    ASSERT_EQ(proposedNames.size(), 1u);
    EXPECT_TRUE(proposedNames[0].starts_with("Quillmar_Viroduda_Duvedi_Logs_")) << proposedNames[0];
}

// The warning goes to stderr and, exactly once, to the log at warning level. Launch then carries
// on: there is no quit request, the UI-mode line is logged, and the status menu is still built.
TEST_F(AppDelegateTest, WithoutATrayItWarnsAndRunsOn) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
    testing::internal::CaptureStderr();
    auto& d = launch();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("System tray not available\n"), std::string::npos);
    const auto warnings = logger.withMessage("System tray not available");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, LogLevel::warning);
    EXPECT_EQ(quitRequests, 0);
    EXPECT_EQ(logger.count("Quillmar Viroduda Duvedi Mac - UI Mode Active"), 1);
    EXPECT_NE(d.statusMenu(), nullptr);
}

// holder takes the lock and listens first, so the delegate launched next is the second copy. It
// logs just two lines, the second at warning level; it builds nothing, leaves shared() null and
// never initialises the core.
TEST_F(AppDelegateTest, ASecondCopyLogsTheWarningAndEndsWithoutStarting) {
    quillmar::SingleInstance holder(lockFolder.path(), QStringLiteral("test.instance"));
    ASSERT_EQ(holder.acquire(), quillmar::SingleInstance::Outcome::holder);
    ASSERT_TRUE(holder.listen([](const std::string&) {}));
    auto& d = launch({"quillmar://one"});
    EXPECT_EQ(logger.messagesFrom(0),
              (std::vector<std::string>{"AppDelegate applicationDidFinishLaunching",
                                        "Another instance is already running. Terminating."}));
    EXPECT_EQ(logger.records()[1].level, LogLevel::warning);
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(d.statusMenu(), nullptr);
    EXPECT_EQ(d.mainViewModel(), nullptr);
    EXPECT_EQ(quillmar::AppDelegate::shared(), nullptr);
    EXPECT_EQ(qv_test::FakeCore::initCalls, 0);

    // Its termination runs too, without a model to clean up.
    d.applicationWillTerminate();
    // The shutdown lines appear, but with no model there is no MainViewModel cleanup line.
    EXPECT_EQ(logger.messagesFrom(2),
              (std::vector<std::string>{"applicationWillTerminate called",
                                        "AppDelegate stopWebSocketStatusMonitoring called",
                                        "WebSocket status monitoring stopped"}));
}

// Removing lockFolder makes the lock impossible to take. The delegate logs one error and carries
// on as a sole copy with a model.
TEST_F(AppDelegateTest, ALockThatCannotBeHadIsLoggedAndTheCopyRunsAlone) {
    lockFolder.remove();  // the runtime folder is gone
    launch();
    const auto errors = logger.withMessage("Single-instance lock unavailable");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, LogLevel::error);
    EXPECT_EQ(quitRequests, 0);
    EXPECT_NE(delegate->mainViewModel(), nullptr);
}

// Of the three arguments, the two URLs each log one deep-link line, while "--flag" logs none. The
// last message is a deep-link line, and the token text appears nowhere in the log.
TEST_F(AppDelegateTest, EachUrlArgumentIsADeepLinkAndNoneIsLogged) {
    launch({"quillmar://secret-token", "--flag", "https://x.example/a"});
    const auto messages = logger.messagesFrom(0);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Deep link opened"), 2);
    EXPECT_EQ(messages.back(), "Deep link opened");
    EXPECT_EQ(logger.everything().find("secret-token"), std::string::npos);
}

// Action 4 is Quit. Calling applicationWillTerminate twice still logs its lines once. head takes
// at most five messages, so a shorter log compares unequal instead of reading past its end.
TEST_F(AppDelegateTest, QuitThenTerminationLogTheirLinesOnce) {
    auto& d = launch();
    const std::size_t from = logger.size();
    d.statusMenu()->menu().actions()[4]->trigger();
    EXPECT_EQ(quitRequests, 1);
    d.stopCoreCallbacks();
    d.applicationWillTerminate();
    d.applicationWillTerminate();
    const auto messages = logger.messagesFrom(from);
    const std::vector<std::string> head(
        messages.begin(), messages.begin() + std::min<std::size_t>(5, messages.size()));
    EXPECT_EQ(head, (std::vector<std::string>{
                        "AppDelegate quitApplication called", "applicationWillTerminate called",
                        "AppDelegate stopWebSocketStatusMonitoring called",
                        "WebSocket status monitoring stopped", "MainViewModel cleanup called"}));
    EXPECT_EQ(logger.count("applicationWillTerminate called"), 1);
    // The core's callbacks are refused from the first step of shutdown on.
    EXPECT_FALSE(qv_test::FakeCore::utilityEvent("{}"));
    EXPECT_FALSE(qv_test::FakeCore::writeText("text"));
    // releaseQtObjects drops the status menu.
    d.releaseQtObjects();
    EXPECT_EQ(d.statusMenu(), nullptr);
}

// Returning false keeps the program running when its last window closes, and the call logs its
// line once.
TEST_F(AppDelegateTest, ClosingWindowsNeverEndsTheProgram) {
    auto& d = launch();
    EXPECT_FALSE(d.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(logger.count("AppDelegate applicationShouldTerminateAfterLastWindowClosed"), 1);
}

// Model calls post their work, so dispatcher.runUntilIdle runs after each one before windows are
// checked. Closing the windows schedules a deferred delete, and sending DeferredDelete events
// carries it out, after which the QPointer is null.
TEST_F(AppDelegateTest, TheLogoShowsAtStartUpAndTheModelReachesThePanelsThroughTheDelegate) {
    auto& d = launch();
    dispatcher.runUntilIdle();
    ASSERT_NE(d.floatingPanels(), nullptr);
    ASSERT_TRUE(d.floatingPanels()->logoWindow);
    EXPECT_TRUE(d.floatingPanels()->logoWindow->isVisible());
    EXPECT_EQ(logger.count("AppDelegate setupLogoWindow called"), 1);
    EXPECT_EQ(logger.count("AppDelegate setupWindowObservers called"), 1);

    d.mainViewModel()->showBiometric();
    dispatcher.runUntilIdle();
    ASSERT_EQ(d.floatingPanels()->modalWindows.size(), 1u);
    QPointer<QWidget> panel = d.floatingPanels()->modalWindows.back().data();
    d.mainViewModel()->closeAllWindows();
    dispatcher.runUntilIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);

    // Bringing the list to the front creates its window, and releaseQtObjects then clears
    // floatingPanels.
    d.bringCredentialListWindowToFrontWithoutActivation();
    EXPECT_TRUE(d.floatingPanels()->credentialListWindow);
    d.releaseQtObjects();
    EXPECT_EQ(d.floatingPanels(), nullptr);
}

}  // namespace
