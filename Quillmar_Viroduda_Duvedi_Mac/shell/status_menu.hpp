#pragma once
// The tray item and its menu, the program's only permanent control: a heading, "Start at
// Login", "Export Logs as CSV…" and "Quit". Either click on the icon opens the menu. The
// shortcuts (Ctrl+E, Ctrl+Q) live on the menu's actions alone, so they work only while it is
// open.

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QIcon;

namespace quillmar {

struct StatusMenuActions {
    std::function<void()> toggleStartAtLogin;
    std::function<void()> exportLogsAsCSV;
    std::function<void()> quitApplication;
};

class StatusMenu {
  public:
    static constexpr const char* kHeading = "Quillmar Viroduda Duvedi";
    static constexpr const char* kStartAtLogin = "Start at Login";
    static constexpr const char* kExportLogs = "Export Logs as CSV\u2026";
    static constexpr const char* kQuit = "Quit";

    // Builds the menu and the tray icon and shows the icon (it appears once a tray exists).
    StatusMenu(bool startAtLoginEnabled, StatusMenuActions actions);
    ~StatusMenu();
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    QMenu& menu() const { return *menu_; }
    QSystemTrayIcon& trayIcon() const { return *trayIcon_; }
    QAction& startAtLoginAction() const { return *startAtLogin_; }

    // The check mark of "Start at Login"; set from the outcome of a toggle only.
    void setStartAtLoginChecked(bool checked);

    // The application icon, drawn from its SVG.
    static QIcon applicationIcon();

  private:
    StatusMenuActions actions_;
    std::unique_ptr<QMenu> menu_;
    QAction* startAtLogin_ = nullptr;  // owned by the menu
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

}  // namespace quillmar
