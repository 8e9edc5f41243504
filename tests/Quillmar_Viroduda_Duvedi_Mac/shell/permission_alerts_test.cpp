// The permission alert as a real message box, and the help windows that stand in for the
// settings panes, on Qt's offscreen platform. Screenshots go to build/screenshots/.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "qt_permission_alert_presenter.hpp"
#include "shell_commands_test_support.hpp"

namespace {

using quillmar::QtPermissionAlertPresenter;
using quillmar::input::PermissionAlertChoice;

// Every test calls this before it makes any widget, so a QApplication on the offscreen platform
// exists first.
QApplication& application() {
    return qv_test::offscreenApplication();
}

// What answerAlert copied from the message box before clicking it, kept so the test can check it
// after showAlert has returned and the box is gone.
struct SeenAlert {
    QString title;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // in the order they were added
    QString defaultButton;
    bool modal = false;
};

// Once the alert is up, records it, saves a screenshot and clicks the button named `press`.
void answerAlert(std::optional<SeenAlert>& seen, QString press, std::string screenshot) {
    // The timer must be started before showAlert, because showAlert blocks in the box's modal
    // loop; the timer's 10 ms ticks run inside that loop. It has no parent, so it outlives this
    // function and is removed by its own deleteLater once the box is found.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, press, screenshot] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick that comes before the box is up, or while the active modal widget is not a
        // QMessageBox, just waits for the next tick.
        if (box == nullptr) {
            return;
        }
        // Stopping first means no later tick can record the box a second time while the click is
        // handled.
        timer->stop();
        timer->deleteLater();
        // The buttons and default button start empty and are filled in below.
        SeenAlert alert{box->text(), box->informativeText(), box->icon(), {}, {}, box->isModal()};
        QAbstractButton* target = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            alert.buttons << button->text();
            // When no button's text equals press, target stays null and nothing is clicked.
            if (button->text() == press) {
                target = button;
            }
        }
        if (box->defaultButton() != nullptr) {
            alert.defaultButton = box->defaultButton()->text();
        }
        seen = alert;
        // An empty name skips the grab; the Dismiss case passes "".
        if (!screenshot.empty()) {
            box->grab().save(
                QString::fromStdString((qv_test::screenshotFolder() / screenshot).string()));
        }
        if (target != nullptr) {
            // The click ends the modal loop, so showAlert returns the choice tied to this button.
            target->click();
        }
    });
    timer->start();
}

TEST(PermissionAlertsTest, TheAlertIsAModalWarningWhoseButtonsAnswer) {
    application();
    QtPermissionAlertPresenter presenter;
    const struct {
        const char* press;
        PermissionAlertChoice choice;
        const char* screenshot;
    } cases[] = {
        {"Open System Settings", PermissionAlertChoice::openSystemSettings, "permission_alert.png"},
        {"Dismiss", PermissionAlertChoice::dismiss, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        std::optional<SeenAlert> seen;
        // Armed first, since showAlert does not return until one of the buttons is clicked.
        answerAlert(seen, QString::fromUtf8(c.press), c.screenshot);
        const auto choice = presenter.showAlert(
            "Accessibility Permission Required",
            "Quillmar Viroduda Duvedi needs Accessibility access to simulate typing into fields. "
            "Please grant access in System Settings \u2192 Privacy & Security \u2192 "
            "Accessibility, then relaunch the app.");
        EXPECT_EQ(choice, c.choice);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->title, QStringLiteral("Accessibility Permission Required"));
        EXPECT_TRUE(seen->informativeText.contains(QStringLiteral("Privacy & Security \u2192")));
        EXPECT_EQ(seen->icon, QMessageBox::Warning);
        // The buttons are compared in the order they were added, and the first one is also
        // expected to be the default.
        EXPECT_EQ(seen->buttons, (QStringList{"Open System Settings", "Dismiss"}));
        EXPECT_EQ(seen->defaultButton, QStringLiteral("Open System Settings"));
        EXPECT_TRUE(seen->modal);
    }
}

TEST(PermissionAlertsTest, EachPaneShowsItsOwnHelpWithoutBlocking) {
    application();
    QtPermissionAlertPresenter presenter;
    const struct {
        const char* anchor;
        const char* title;
        const char* mentions;
        const char* screenshot;
    } cases[] = {
        {"Privacy_Accessibility", "Accessibility on Linux", "XTEST",
         "permission_help_accessibility.png"},
        {"Privacy_InputMonitoring", "Input Monitoring on Linux", "XInput 2",
         "permission_help_input_monitoring.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor);
        presenter.openSettingsPane(c.anchor);  // returns at once: nothing waits for the user
        QMessageBox* window = presenter.helpWindow(c.anchor);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        EXPECT_EQ(window->text(), QString::fromUtf8(c.title));
        EXPECT_TRUE(window->informativeText().contains(QString::fromUtf8(c.mentions)));
        EXPECT_TRUE(window->informativeText().contains(QStringLiteral("XWayland")));
        // Handles pending events before the grab, so the saved picture shows the window as it is
        // drawn.
        QApplication::processEvents();
        window->grab().save(
            QString::fromStdString((qv_test::screenshotFolder() / c.screenshot).string()));
        presenter.openSettingsPane(c.anchor);
        EXPECT_EQ(presenter.helpWindow(c.anchor), window);  // the same window, brought forward
    }
    EXPECT_NE(presenter.helpWindow("Privacy_Accessibility"),
              presenter.helpWindow("Privacy_InputMonitoring"));
    // An anchor with no help text behind it opens no window at all.
    presenter.openSettingsPane("Privacy_Camera");
    EXPECT_EQ(presenter.helpWindow("Privacy_Camera"), nullptr);

    // Closing a help window forgets it; asking again opens a new one.
    presenter.helpWindow("Privacy_Accessibility")->close();
    // Delivers the deletions queued by close(); the next check needs the window destroyed, not
    // just hidden.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(presenter.helpWindow("Privacy_Accessibility"), nullptr);
    presenter.openSettingsPane("Privacy_Accessibility");
    EXPECT_NE(presenter.helpWindow("Privacy_Accessibility"), nullptr);
}

}  // namespace
