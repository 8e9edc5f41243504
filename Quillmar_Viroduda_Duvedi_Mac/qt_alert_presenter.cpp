#include "qt_alert_presenter.hpp"

#include <QLabel>
#include <QMessageBox>
#include <algorithm>

namespace quillmar {
namespace {

constexpr int kMessageWidth = 360;

}  // namespace

QtAlertPresenter::QtAlertPresenter(LoggerProtocol& logger) : logger_(logger) {}

void QtAlertPresenter::presentAlert(AlertStyle style, const std::string& title,
                                    const std::string& message) {
    logger_.info("AppDelegate presentAlert called");
    QMessageBox box;
    box.setIcon(style == AlertStyle::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setWindowTitle(QString::fromStdString(title));
    // File names and system error texts are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(message));
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        // Without a width of its own the message wraps to the title's width, a few words a line.
        informative->setMinimumWidth(
            std::min(informative->fontMetrics().horizontalAdvance(box.informativeText()) + 16,
                     kMessageWidth));
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

}  // namespace quillmar
