/*
 * Maps the two permission anchors to fixed Linux help texts and shows them. showAlert runs a
 * blocking warning box and reports which button closed it. openSettingsPane shows one non-modal
 * help box per anchor, tracked in a map of QPointers. A help window deletes itself on close, which
 * nulls its QPointer. Asking again for the same anchor then builds a new window, and helpWindow
 * returns null once the window is closed.
 */
#include "qt_permission_alert_presenter.hpp"

#include <QPushButton>

#include "permission_alerts.hpp"
#include "qt_message_box_text.hpp"

namespace quillmar {

PermissionHelp permissionHelp(std::string_view anchor) {
    if (anchor == kAccessibilityPaneAnchor) {
        return {QStringLiteral("Accessibility on Linux"),
                QStringLiteral(
                    "Quillmar Viroduda Duvedi types a chosen field into the application you "
                    "click next by sending key presses through the X server's XTEST extension. "
                    "On Linux this is what the Accessibility permission stands for; there is no "
                    "switch to turn on.\n\n"
                    "To get it, log in to an X11 session whose X server offers XTEST (X.Org "
                    "servers do unless it was turned off).\n\n"
                    "In a Wayland session the key presses reach X11 and XWayland applications "
                    "only; native Wayland applications receive nothing.")};
    }
    if (anchor == kInputMonitoringPaneAnchor) {
        return {QStringLiteral("Input Monitoring on Linux"),
                QStringLiteral(
                    "Quillmar Viroduda Duvedi notices the click that chooses where to type by "
                    "watching mouse buttons through the X Input extension, version 2.0 or newer "
                    "(XInput 2). On Linux this is what the Input Monitoring permission stands "
                    "for; there is no switch to turn on.\n\n"
                    "To get it, log in to an X11 session whose X server offers XInput 2 (X.Org "
                    "servers do).\n\n"
                    "In a Wayland session only clicks on X11 and XWayland applications are "
                    "seen; clicks on native Wayland applications are not.")};
    }
    // Any other anchor gets an empty title and text, and openSettingsPane takes the empty title to
    // mean an unknown anchor.
    return {};
}

QtPermissionAlertPresenter::~QtPermissionAlertPresenter() {
    for (auto& [anchor, window] : helpWindows_) {
        // Deleting the data of a null QPointer deletes nothing, so windows that already closed and
        // deleted themselves are skipped.
        delete window.data();
    }
}

input::PermissionAlertChoice QtPermissionAlertPresenter::showAlert(std::string_view title,
                                                                   std::string_view text) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    setMessageBoxText(box, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    QPushButton* open =
        box.addButton(QStringLiteral("Open System Settings"), QMessageBox::AcceptRole);
    QPushButton* dismiss = box.addButton(QStringLiteral("Dismiss"), QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.setEscapeButton(dismiss);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    // Any outcome other than a click on the open button, Escape included, becomes dismiss.
    return box.clickedButton() == open ? input::PermissionAlertChoice::openSystemSettings
                                       : input::PermissionAlertChoice::dismiss;
}

void QtPermissionAlertPresenter::openSettingsPane(std::string_view anchor) {
    const PermissionHelp help = permissionHelp(anchor);
    if (help.title.isEmpty()) {
        return;
    }
    // operator[] inserts a null QPointer on a first request, and the check below then fills it.
    QPointer<QMessageBox>& window = helpWindows_[std::string(anchor)];
    // A null pointer covers both a first request and a window that has closed and deleted itself.
    if (!window) {
        window = new QMessageBox();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setIcon(QMessageBox::Information);
        // Both the flag and the modality are set to non-modal, so the help stays open while the
        // user works in other windows.
        window->setModal(false);
        window->setWindowModality(Qt::NonModal);
        setMessageBoxText(*window, help.title, help.text);
        window->setStandardButtons(QMessageBox::Close);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QMessageBox* QtPermissionAlertPresenter::helpWindow(std::string_view anchor) const {
    const auto found = helpWindows_.find(anchor);
    // After the window closes its QPointer is null, so data() returns null even though the map
    // entry remains.
    return found == helpWindows_.end() ? nullptr : found->second.data();
}

}  // namespace quillmar
