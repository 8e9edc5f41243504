/*
 * Shows each alert as a stack-local QMessageBox run with exec(), so the call blocks in a nested
 * event loop until OK is pressed. The style only picks the icon.
 */
#include "qt_alert_presenter.hpp"

#include <QMessageBox>

#include "qt_message_box_text.hpp"

namespace quillmar {

QtAlertPresenter::QtAlertPresenter(LoggerProtocol& logger) : logger_(logger) {}

void QtAlertPresenter::presentAlert(AlertStyle style, const std::string& title,
                                    const std::string& message) {
    logger_.info("AppDelegate presentAlert called");
    QMessageBox box;
    box.setIcon(style == AlertStyle::warning ? QMessageBox::Warning : QMessageBox::Information);
    setMessageBoxText(box, QString::fromStdString(title), QString::fromStdString(message));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Stays-on-top, then raise and activate, bring the box in front of other windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

}  // namespace quillmar
