#pragma once
// The permission alerts as Qt message boxes, and in place of a settings pane (Linux has none
// for these permissions) a help window that says what the permission means here and how to
// get it.

#include <QMessageBox>
#include <QPointer>
#include <map>
#include <string>

#include "input_backends.hpp"

namespace quillmar {

class QtPermissionAlertPresenter final : public input::PermissionAlertPresenter {
  public:
    QtPermissionAlertPresenter() = default;
    // Closes the help windows still open.
    ~QtPermissionAlertPresenter() override;
    QtPermissionAlertPresenter(const QtPermissionAlertPresenter&) = delete;
    QtPermissionAlertPresenter& operator=(const QtPermissionAlertPresenter&) = delete;

    // A modal warning box with "Open System Settings" (default) and "Dismiss".
    input::PermissionAlertChoice showAlert(std::string_view title, std::string_view text) override;
    // Shows, not modal, the help of the permission named by the anchor; one window per anchor,
    // brought forward when asked again. An unknown anchor shows nothing.
    void openSettingsPane(std::string_view anchor) override;

    // The open help window of the anchor, or null.
    QMessageBox* helpWindow(std::string_view anchor) const;

  private:
    std::map<std::string, QPointer<QMessageBox>, std::less<>> helpWindows_;
};

// The help text shown for an anchor; empty for an unknown one.
struct PermissionHelp {
    QString title;
    QString text;
};
PermissionHelp permissionHelp(std::string_view anchor);

}  // namespace quillmar
