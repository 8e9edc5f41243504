/*
 * Carries out the shell's start-up and shutdown around one delegate object. The constructor fills
 * each missing Environment hook with the running program's default, so a test can swap any of
 * them. applicationDidFinishLaunching takes the single-instance lock and publishes the delegate
 * through shared() and sharedShellServices(). It then builds the model, the core bridge with the
 * input services, the tray menu and the floating panels, in that order. The bridge and the model
 * look the delegate up through those shared pointers when they call. At shutdown,
 * stopCoreCallbacks cuts the core off, applicationWillTerminate ends the input services once, and
 * releaseQtObjects drops the Qt objects.
 */
#include "app_delegate.hpp"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <atomic>
#include <cstdio>

#include "add_credential_modal_view.hpp"
#include "biometric_modal_view.hpp"
#include "bundle/bundle_info.hpp"
#include "core_data_manager.hpp"
#include "credential_list_view.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "floating_panels.hpp"
#include "input_manager.hpp"
#include "log_export_command.hpp"
#include "panel_factory.hpp"
#include "permission_recheck.hpp"
#include "qt_alert_presenter.hpp"
#include "qt_permission_alert_presenter.hpp"
#include "status_menu.hpp"
#include "user_details_modal_view.hpp"

namespace quillmar {
namespace {

// Set only after the single-instance check passes, so a copy that quits never publishes itself.
std::atomic<AppDelegate*> sharedDelegate{nullptr};

}  // namespace

AppDelegate* AppDelegate::shared() {
    // Acquire pairs with the release store at launch, so a thread that gets the pointer also sees
    // what was written before it was published.
    return sharedDelegate.load(std::memory_order_acquire);
}

AppDelegate::AppDelegate() : AppDelegate(Environment{}) {}

// dispatcher_ and logger_ are references bound once, here, to the moved-in environment's objects
// or the defaults. environment_ is declared before them, so it is already filled when they bind.
AppDelegate::AppDelegate(Environment environment)
    : environment_(std::move(environment)),
      dispatcher_(environment_.dispatcher != nullptr ? *environment_.dispatcher
                                                     : dispatch::processDispatcher()),
      logger_(environment_.logger != nullptr ? *environment_.logger : Logger()) {
    // Each missing hook is replaced by a lambda and not called now, so nothing touches the bundle,
    // the lock, the store or Qt before launch.
    if (!environment_.shortVersion) {
        environment_.shortVersion = [] {
            return bundle::stringForInfoDictionaryKey(bundle::kShortVersionKey);
        };
    }
    if (!environment_.singleInstance) {
        environment_.singleInstance = [] { return SingleInstance::forThisUser(); };
    }
    if (!environment_.openLogStore) {
        environment_.openLogStore = [] { CoreDataManager::shared().persistentContainer(); };
    }
    if (!environment_.quit) {
        // exit(), not quit(): quit() first asks every window to close, and the logo and the
        // strip refuse, which would cancel it.
        environment_.quit = [] { QCoreApplication::exit(0); };
    }
    if (!environment_.alerts) {
        // Captures this so that the presenter gets the delegate's logger. It runs later, inside
        // setupMenuBar.
        environment_.alerts = [this] { return std::make_unique<QtAlertPresenter>(logger_); };
    }
    if (!environment_.startAtLogin) {
        environment_.startAtLogin = [](AlertPresenter& alerts) {
            return StartAtLogin::forThisSystem(alerts);
        };
    }
    if (!environment_.logExport) {
        environment_.logExport = [](AlertPresenter& alerts) {
            return LogExportCommand::forThisSystem(alerts);
        };
    }
    if (!environment_.inputBackends) {
        environment_.inputBackends = makeSystemInputBackends;
    }
    if (!environment_.permissionAlerts) {
        environment_.permissionAlerts = [] {
            return std::make_shared<QtPermissionAlertPresenter>();
        };
    }
}

AppDelegate::~AppDelegate() {
    releaseInputServices();  // its environment goes with this delegate
    AppDelegate* self = this;
    // Clears each shared pointer only while it still names this delegate, so destroying another
    // delegate leaves the published one in place.
    sharedDelegate.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    if (sharedShellServices() == this) {
        setSharedShellServices(nullptr);
    }
}

void AppDelegate::applicationDidFinishLaunching(const std::vector<std::string>& arguments) {
    logger_.info("AppDelegate applicationDidFinishLaunching");
    const std::vector<std::string> urls = urlArguments(arguments);
    // The lock comes first: a second copy forwards its URLs and quits before it publishes itself
    // or starts the core.
    if (!takeSingleInstance(urls)) {
        logger_.warning("Another instance is already running. Terminating.");
        environment_.quit();
        return;
    }
    // Published before setupInputServices, since the bridge's client hook and the model's shell
    // hook look the delegate up through these pointers at call time.
    sharedDelegate.store(this, std::memory_order_release);
    setSharedShellServices(this);
    environment_.openLogStore();
    MainViewModelEnvironment modelEnvironment;
    modelEnvironment.dispatcher = &dispatcher_;
    modelEnvironment.logger = &logger_;
    modelEnvironment.send = environment_.send;
    // Resolved on each call, so the model gets null once the destructor has cleared the shared
    // services.
    modelEnvironment.shell = [] { return sharedShellServices(); };
    mainViewModel_ = MainViewModel::create(std::move(modelEnvironment));
    mainViewModel_->credentialRecords();  // passes are decoded as they come, before a list opens
    // The order matters: the panels take mainViewModel_, and the observers need the panels that
    // setupLogoWindow makes.
    setupInputServices();
    setupMenuBar();
    setupLogoWindow();
    setupWindowObservers();
    logger_.info("Quillmar Viroduda Duvedi Mac - UI Mode Active");
    // URLs from the command line are handled only after everything is set up. An empty list logs
    // nothing.
    openUrls(urls);
}

// True when this copy is to run: it holds the lock, or the lock cannot be had at all. A copy
// that finds the lock busy hands its URLs to the holder.
bool AppDelegate::takeSingleInstance(const std::vector<std::string>& urls) {
    // Kept in the optional only while this copy holds the lock; in the other outcomes it is reset
    // at once.
    singleInstance_.emplace(environment_.singleInstance());
    std::string error;
    switch (singleInstance_->acquire(&error)) {
        case SingleInstance::Outcome::busy:
            // Busy: another copy is running, so the URLs go to it and false tells the caller to
            // quit.
            singleInstance_->forward(urls);
            singleInstance_.reset();
            return false;
        // Unavailable: the reason is logged, then this copy runs with neither a lock nor a
        // deep-link listener.
        case SingleInstance::Outcome::unavailable:
            logger_.error("Single-instance lock unavailable", {{"reason", error}});
            singleInstance_.reset();
            break;
        case SingleInstance::Outcome::holder:
            // Holder: each URL that another copy forwards arrives here and is opened as a
            // one-element list. A listener that fails to start is only logged.
            if (!singleInstance_->listen([this](const std::string& url) { openUrls({url}); },
                                         &error)) {
                logger_.warning("Deep link listener unavailable", {{"reason", error}});
            }
            break;
    }
    return true;
}

void AppDelegate::setupInputServices() {
    CoreBridge::Environment bridgeEnvironment;
    bridgeEnvironment.core = environment_.core;
    bridgeEnvironment.logger = &logger_;
    bridgeEnvironment.mainQueue = dispatcher_.mainQueue();
    // Looked up at each callback rather than captured, so work that runs after sharedDelegate is
    // cleared is dropped.
    bridgeEnvironment.client = []() -> CoreBridgeClient* { return AppDelegate::shared(); };
    bridgeEnvironment.shortVersion = environment_.shortVersion;
    bridge_ = std::make_unique<CoreBridge>(std::move(bridgeEnvironment));
    bridge_->initializeVanticCore();
    logger_.info("AppDelegate setupInputServices called");
    // The backends are moved field by field into the input environment. A null keyboard poster
    // means there is no event source.
    InputBackends backends = environment_.inputBackends(dispatcher_);
    InputEnvironment input;
    input.dispatcher = &dispatcher_;
    input.logger = &logger_;
    input.permissions = std::move(backends.permissions);
    input.clicks = std::move(backends.clicks);
    input.keyboard = std::move(backends.keyboard);
    input.alerts = environment_.permissionAlerts();
    input.sleep = environment_.typingSleep;
    InputManager::shared().configure(input);
    // Records that InputManager holds this configuration, so releaseInputServices unconfigures it
    // only once.
    configuredInput_ = true;
    // Built after configure, from the same environment, and then asked at once to request
    // permissions.
    permissionRecheck_ = std::make_unique<PermissionRecheck>(input, InputManager::shared());
    requestPermissions();
    logger_.success("Services initialized successfully");
}

void AppDelegate::setupMenuBar() {
    logger_.info("AppDelegate setupMenuBar called");
    StatusMenuActions actions;
    actions.toggleStartAtLogin = [this] { toggleStartAtLogin(); };
    actions.exportLogsAsCSV = [this] { exportLogsAsCSV(); };
    actions.quitApplication = [this] { quitApplication(); };
    // The alert presenter is made first because both commands keep a reference to it;
    // releaseQtObjects resets it after them.
    alerts_ = environment_.alerts();
    startAtLogin_ = environment_.startAtLogin(*alerts_);
    logExport_ = environment_.logExport(*alerts_);
    // The menu's check mark starts from the current start-at-login state.
    statusMenu_ =
        std::make_unique<StatusMenu>(startAtLogin_->isStartAtLoginEnabled(), std::move(actions));
    // A missing tray is reported to the log and to stderr, but start-up goes on.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logger_.warning("System tray not available");
        std::fprintf(stderr, "System tray not available\n");
        std::fflush(stderr);
    }
}

// The panels log their own entry lines ("AppDelegate setupLogoWindow called", ...).
void AppDelegate::setupLogoWindow() {
    views::PanelFactories factories;
    factories.credentialList = views::panelFactory<views::CredentialListView>();
    factories.addCredential = views::panelFactory<views::AddCredentialModalView>();
    factories.biometric = views::panelFactory<views::BiometricModalView>();
    factories.userDetails = views::panelFactory<views::UserDetailsModalView>();
    // The panels share the model, the dispatcher and the logger with the delegate, and they build
    // each window through its factory.
    floatingPanels_ = std::make_unique<views::FloatingPanels>(
        mainViewModel_, dispatcher_, logger_, views::ThemeManager::shared(), std::move(factories));
    floatingPanels_->setupLogoWindow();
}

void AppDelegate::setupWindowObservers() {
    // These forwarders check for their target first, so a call before start-up or after
    // releaseQtObjects does nothing.
    if (floatingPanels_) {
        floatingPanels_->setupWindowObservers();
    }
}

void AppDelegate::requestPermissions() {
    if (permissionRecheck_) {
        permissionRecheck_->requestPermissions();
    }
}

void AppDelegate::handlePermissionResult(bool granted) {
    if (permissionRecheck_) {
        permissionRecheck_->handlePermissionResult(granted);
    }
}

void AppDelegate::closeAllModalWindows() {
    if (floatingPanels_) {
        floatingPanels_->closeAllModalWindows();
    }
}

void AppDelegate::bringCredentialListWindowToFrontWithoutActivation() {
    if (floatingPanels_) {
        floatingPanels_->bringCredentialListWindowToFrontWithoutActivation();
    }
}

void AppDelegate::toggleStartAtLogin() {
    if (startAtLogin_ && statusMenu_) {
        // The callback writes the new state into the menu through a raw pointer, which is valid
        // only while statusMenu_ lives.
        startAtLogin_->toggleStartAtLogin(
            [menu = statusMenu_.get()](bool checked) { menu->setStartAtLoginChecked(checked); });
    }
}

void AppDelegate::exportLogsAsCSV() {
    if (logExport_) {
        logExport_->exportLogsAsCSV();
    }
}

void AppDelegate::quitApplication() {
    logger_.info("AppDelegate quitApplication called");
    environment_.quit();
}

void AppDelegate::openUrls(const std::vector<std::string>& urls) {
    for (std::size_t i = 0; i < urls.size(); ++i) {
        logger_.info("Deep link opened");
    }
}

// False keeps the program running, with only the tray, once every panel is closed.
bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    logger_.info("AppDelegate applicationShouldTerminateAfterLastWindowClosed");
    return false;
}

void AppDelegate::processTextWriteRequest(std::string text) {
    logger_.info("WriteTextCallback: Processing text write request");
    InputManager::shared().keepForTyping(std::move(text));
    logger_.info("Text stored for typing");
    logger_.success("Text stored and typing mode enabled");
}

void AppDelegate::receiveUtilityEvent(std::string payload) {
    logger_.debug("UtilityEventCallback: Received payload");
    // A payload that arrives before the model exists is dropped.
    if (mainViewModel_) {
        mainViewModel_->handleUtilityEvent(payload);
    }
}

void AppDelegate::stopCoreCallbacks() {
    // Only marks the bridge as shut down; the bridge object stays, because core threads may still
    // call in.
    if (bridge_) {
        bridge_->shutDown();
    }
}

void AppDelegate::applicationWillTerminate() {
    // The flag makes repeat calls return at once, so the clean-up below runs a single time.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    logger_.info("applicationWillTerminate called");
    stopWebSocketStatusMonitoring();
    if (mainViewModel_) {
        mainViewModel_->cleanup();
    }
    cancellables_.clear();
    if (floatingPanels_) {
        floatingPanels_->cancellables.clear();
    }
    releaseInputServices();
}

// Now rather than with the delegate, which the running program never destroys: the keyboard
// poster goes with the services and gives back the keycodes it still has bound.
void AppDelegate::releaseInputServices() {
    // The recheck is dropped before InputManager is unconfigured, since it was built over
    // InputManager. After the first call the flag makes the destructor's call skip the
    // unconfigure.
    permissionRecheck_.reset();
    if (configuredInput_) {
        InputManager::shared().unconfigure();
        configuredInput_ = false;
    }
}

void AppDelegate::stopWebSocketStatusMonitoring() {
    logger_.info("AppDelegate stopWebSocketStatusMonitoring called");
    logger_.info("WebSocket status monitoring stopped");
}

void AppDelegate::releaseQtObjects() {
    // The panels go first. The two commands go before alerts_, which they hold by reference.
    floatingPanels_.reset();
    logExport_.reset();
    startAtLogin_.reset();
    statusMenu_.reset();
    alerts_.reset();
    if (singleInstance_) {
        singleInstance_->stopListening();  // the lock is held until the process ends
    }
}

}  // namespace quillmar
