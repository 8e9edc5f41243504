// The real message box and file dialog on Qt's offscreen platform: what the user sees, and the
// log export driven through both. Screenshots go to build/screenshots/.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bundle/bundle_info.hpp"
#include "core_data_logger.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "log_export_command.hpp"
#include "logging_test_support.hpp"
#include "qt_alert_presenter.hpp"
#include "qt_csv_save_dialog.hpp"
#include "shell_commands_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using quillmar::AlertStyle;
using quillmar::testing::TemporaryFolder;

QApplication& application() {
    // Every test calls this first, so the one QApplication exists before any widget is made.
    return qv_test::offscreenApplication();
}

// What an alert showed, read while it was up.
struct SeenAlert {
    QString windowTitle;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // buttons holds the standard buttons and buttonCount counts every button, so together they
    // show that OK is the only one.
    QMessageBox::StandardButtons buttons;
    int buttonCount = 0;
    bool onTop = false;
    // onTop, active and plainText record the window hint, the focus, and whether both text labels
    // show markup as typed.
    bool active = false;
    bool plainText = false;
};

// Once a message box is up: records it, saves a screenshot (when `screenshot` is set) and
// presses OK. Runs from the box's own modal loop.
void answerNextAlert(std::optional<SeenAlert>& seen, std::string screenshot = {}) {
    // presentAlert does not return until its box closes, so this timer, started before the call,
    // polls every 10 ms from inside the box's modal loop; it has no parent and deletes itself once
    // it acts, and `seen` must outlive it.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, screenshot, ticks = 0]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Activation arrives from the platform a little after the box shows.
        if (box == nullptr || (!box->isActiveWindow() && ++ticks < 200)) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        // The informative text label is found by Qt's internal object name.
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        seen = SeenAlert{
            .windowTitle = box->windowTitle(),
            .text = box->text(),
            .informativeText = box->informativeText(),
            .icon = box->icon(),
            .buttons = box->standardButtons(),
            .buttonCount = static_cast<int>(box->buttons().size()),
            .onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
            .active = box->isActiveWindow(),
            .plainText = box->textFormat() == Qt::PlainText && informative != nullptr &&
                         informative->textFormat() == Qt::PlainText,
        };
        if (!screenshot.empty()) {
            box->grab().save(
                QString::fromStdString((qv_test::screenshotFolder() / screenshot).string()));
        }
        // Clicking OK ends the modal loop and lets presentAlert return.
        box->button(QMessageBox::Ok)->click();
    });
    timer->start();
}

QFileDialog* openFileDialog() {
    // Returns the first visible file dialog among the top-level windows, or nullptr, which tests
    // use to show that none opened.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Presses the dialog's own Save button, as the user would.
void pressSave(QFileDialog* dialog) {
    // The button box is found by its internal object name; a failed ASSERT here ends only this
    // helper.
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Save), nullptr);
    buttons->button(QDialogButtonBox::Save)->click();
}

TEST(QtDialogsTest, AlertShowsTitleAndMessageWithOnlyOk) {
    application();
    // The warning case puts HTML in the message; plainText and the exact informativeText prove it
    // is shown literally.
    const struct {
        AlertStyle style;
        std::string title;
        std::string message;
        QMessageBox::Icon icon;
        const char* screenshot;
    } cases[] = {
        {AlertStyle::informational, "Export Successful", "Logs were exported to logs.csv.",
         QMessageBox::Information, "shell_alert_informational.png"},
        // Markup in a file name is shown as typed, not rendered.
        {AlertStyle::warning, "Export Failed",
         "Could not write /tmp/<b>bold</b> & <a href=\"x\">link</a>.csv: Permission denied",
         QMessageBox::Warning, "shell_alert_warning.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        qv_test::RecordingLogger logger;
        quillmar::QtAlertPresenter presenter(logger);
        std::optional<SeenAlert> seen;
        // Armed before presentAlert, which blocks until the timer presses OK.
        answerNextAlert(seen, c.screenshot);
        presenter.presentAlert(c.style, c.title, c.message);

        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->windowTitle.toStdString(), c.title);
        EXPECT_EQ(seen->text.toStdString(), c.title);
        EXPECT_EQ(seen->informativeText.toStdString(), c.message);
        EXPECT_EQ(seen->icon, c.icon);
        EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(seen->buttonCount, 1);
        EXPECT_TRUE(seen->onTop);
        EXPECT_TRUE(seen->active);
        EXPECT_TRUE(seen->plainText);
        // A fresh logger for each case, so each alert logs exactly one line.
        EXPECT_EQ(logger.messages(), std::vector<std::string>{"AppDelegate presentAlert called"});
    }
}

TEST(QtDialogsTest, SaveDialogProposesTheNameAndReportsTheChoice) {
    application();
    TemporaryFolder folder;
    std::vector<std::optional<fs::path>> answers;
    const auto record = [&](std::optional<fs::path> file) { answers.push_back(std::move(file)); };
    auto saveDialog = std::make_unique<quillmar::QtCsvSaveDialog>();

    // Unlike the alert, begin returns with the dialog still open; answers arrive later through
    // `record`.
    saveDialog->begin("My_App_Logs_2025-03-04_05-06-07.csv", record);
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    // The Qt dialog is used, not the platform's native one, so its child widgets can be found and
    // pressed.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly)) << "folders can be created";
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "csv");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"CSV files (*.csv)"});
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(nameField->text(), "My_App_Logs_2025-03-04_05-06-07.csv");
    EXPECT_TRUE(answers.empty()) << "begin returns while the dialog is open";
    dialog->resize(720, 480);
    dialog->grab().save(QString::fromStdString(
        (qv_test::screenshotFolder() / "shell_csv_save_dialog.png").string()));

    // A name without suffix gets ".csv".
    dialog->setDirectory(QString::fromStdString(folder.path().string()));
    // The name has no suffix; with defaultSuffix csv, saving yields chosen.csv in the folder set
    // above.
    dialog->selectFile(QStringLiteral("chosen"));
    pressSave(dialog);
    // Lets the accepted dialog deliver its answer to `record`.
    QApplication::processEvents();

    saveDialog->begin("second.csv", record);
    ASSERT_NE(dialog = openFileDialog(), nullptr);
    // Rejecting answers nullopt, the same as a cancel.
    dialog->reject();
    QApplication::processEvents();

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], folder.path() / "chosen.csv");
    EXPECT_EQ(answers[1], std::nullopt);

    // A dialog still open when its owner goes is closed without answering.
    saveDialog->begin("third.csv", record);
    // QPointer turns null once the dialog is deleted; after the owner is reset and events are
    // processed the dialog is gone, and answers gets no third entry.
    QPointer<QFileDialog> third = openFileDialog();
    ASSERT_FALSE(third.isNull());
    saveDialog.reset();
    QApplication::processEvents();
    EXPECT_TRUE(third.isNull());
    EXPECT_EQ(answers.size(), 2u);
}

// The whole command with the toolkit's dialog and alert: the store holds records, the user
// picks a file, the background write finishes, and the confirmation names the file.
TEST(QtDialogsTest, ExportThroughTheRealDialogAndAlert) {
    application();
    TemporaryFolder folder;
    quillmar::bundle::overrideInfoDictionary({{"CFBundleDisplayName", "My App"}});
    quillmar::dispatch::VirtualDispatcher dispatcher;
    quillmar::CoreDataManager manager(folder.path() / "store" / "LogEntry.sqlite");
    quillmar::CoreDataLogger store(false, manager);
    qv_test::RecordingLogger logger;
    quillmar::QtAlertPresenter alerts(logger);
    quillmar::LogExportCommand command({
        .alerts = alerts,
        .dialog = std::make_unique<quillmar::QtCsvSaveDialog>(),
        .store = store,
        .logger = logger,
        .dispatcher = dispatcher,
    });

    std::optional<SeenAlert> empty;
    // With the store empty the command shows the alert at once, answered by the armed timer, and
    // opens no file dialog.
    answerNextAlert(empty);
    command.exportLogsAsCSV();
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->text, "No Logs to Export");
    EXPECT_EQ(openFileDialog(), nullptr);

    store.info("AppDelegate setupMenuBar called");
    ASSERT_TRUE(store.flush());
    command.exportLogsAsCSV();
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(folder.path().string()));
    dialog->selectFile(QStringLiteral("exported.csv"));
    pressSave(dialog);
    // Delivers the chosen file to the command, which queues the write on the virtual dispatcher.
    QApplication::processEvents();

    std::optional<SeenAlert> done;
    // Armed before runUntilIdle, because the finished write shows the modal confirmation from
    // inside that call.
    answerNextAlert(done, "shell_export_successful.png");
    dispatcher.runUntilIdle();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->text, "Export Successful");
    EXPECT_EQ(done->informativeText, "Logs were exported to exported.csv.");
    // The exported file contains the stored record's message.
    EXPECT_NE(quillmar::testing::readFile(folder.path() / "exported.csv")
                  .find("AppDelegate setupMenuBar called"),
              std::string::npos);
}

}  // namespace
