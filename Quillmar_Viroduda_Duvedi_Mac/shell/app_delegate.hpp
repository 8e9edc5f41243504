#pragma once
// The application delegate: runs the start-up sequence (single instance, core library bridge,
// model, tray menu), receives the core's callbacks on the main thread, answers deep links and
// cleans up at termination. The running program's delegate is never destroyed, since core
// threads may call in while the process exits; its Qt objects are released before the
// QApplication goes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alert_presenter.hpp"
#include "core_bridge.hpp"
#include "dispatch/dispatcher.hpp"
#include "input_backends_factory.hpp"
#include "input_environment.hpp"
#include "logger_protocol.hpp"
#include "main_view_model.hpp"
#include "shell_services.hpp"
#include "single_instance.hpp"
#include "start_at_login.hpp"

namespace quillmar {

class LogExportCommand;
class PermissionRecheck;
class StatusMenu;
namespace views {
class FloatingPanels;
}

class AppDelegate final : public ShellServices, public CoreBridgeClient {
  public:
    // What the delegate uses of the world; the defaults are the running program's.
    struct Environment {
        dispatch::Dispatcher* dispatcher = nullptr;  // the process dispatcher when null
        LoggerProtocol* logger = nullptr;            // the global Logger when null
        CoreEntryPoints core = CoreEntryPoints::library();
        std::function<std::optional<std::string>()> shortVersion;  // the bundle's when null
        std::function<SingleInstance()> singleInstance;            // forThisUser() when null
        std::function<void()> openLogStore;                        // CoreDataManager::shared()
        std::function<void()> quit;                                // ends the event loop
        UtilityTextSink send;  // the model's sending; the core's when null
        // The menu commands and the alert they report with; the system's when null.
        std::function<std::unique_ptr<AlertPresenter>()> alerts;
        std::function<std::unique_ptr<StartAtLogin>(AlertPresenter&)> startAtLogin;
        std::function<std::unique_ptr<LogExportCommand>(AlertPresenter&)> logExport;
        // The input services' system backends, their permission alerts and the typing job's
        // sleep; the system's when null.
        std::function<InputBackends(dispatch::Dispatcher&)> inputBackends;
        std::function<std::shared_ptr<input::PermissionAlertPresenter>()> permissionAlerts;
        SleepFunction typingSleep;
    };

    // The one delegate, set at launch (step 3) and never cleared.
    static AppDelegate* shared();

    AppDelegate();
    explicit AppDelegate(Environment environment);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Start-up, inside the event loop. `arguments` without the program name; its URL
    // arguments are opened once start-up is done.
    void applicationDidFinishLaunching(const std::vector<std::string>& arguments);
    // Clean-up, once; later calls do nothing. The input services end here.
    void applicationWillTerminate();
    // Each URL is logged as "Deep link opened" and not otherwise used.
    void openUrls(const std::vector<std::string>& urls);
    bool applicationShouldTerminateAfterLastWindowClosed();

    // First step of shutdown: the core's callbacks stop reaching the shell.
    void stopCoreCallbacks();
    // Releases the tray, its menu, the commands and the deep-link listener (before the
    // QApplication goes); waits for an export still being written.
    void releaseQtObjects();

    // Menu commands.
    void toggleStartAtLogin();
    void exportLogsAsCSV();
    void quitApplication();

    // ShellServices, forwarded to the floating panels.
    void closeAllModalWindows() override;
    void bringCredentialListWindowToFrontWithoutActivation() override;

    // CoreBridgeClient, main thread.
    void processTextWriteRequest(std::string text) override;
    void receiveUtilityEvent(std::string payload) override;

    const std::shared_ptr<MainViewModel>& mainViewModel() const { return mainViewModel_; }
    StatusMenu* statusMenu() const { return statusMenu_.get(); }
    // The permission requests and their re-check; null before start-up.
    PermissionRecheck* permissionRecheck() const { return permissionRecheck_.get(); }
    // Logo, strip, list and modal panels; null before start-up and after releaseQtObjects().
    views::FloatingPanels* floatingPanels() const { return floatingPanels_.get(); }

  private:
    bool takeSingleInstance(const std::vector<std::string>& urls);
    void setupInputServices();
    void setupMenuBar();
    void setupLogoWindow();
    void setupWindowObservers();
    void requestPermissions();
    void handlePermissionResult(bool granted);
    void stopWebSocketStatusMonitoring();
    void releaseInputServices();

    Environment environment_;
    dispatch::Dispatcher& dispatcher_;
    LoggerProtocol& logger_;

    std::optional<SingleInstance> singleInstance_;
    std::shared_ptr<MainViewModel> mainViewModel_;
    std::unique_ptr<CoreBridge> bridge_;
    std::unique_ptr<PermissionRecheck> permissionRecheck_;
    bool configuredInput_ = false;
    std::unique_ptr<AlertPresenter> alerts_;
    std::unique_ptr<StartAtLogin> startAtLogin_;
    std::unique_ptr<LogExportCommand> logExport_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::unique_ptr<views::FloatingPanels> floatingPanels_;
    std::vector<published::AnyCancellable> cancellables_;
    bool terminated_ = false;
};

}  // namespace quillmar
