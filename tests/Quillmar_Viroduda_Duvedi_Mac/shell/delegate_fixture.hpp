#pragma once
// An AppDelegate on a virtual clock, with the fake core, a recording logger and a lock folder
// of its own, under the offscreen Qt platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "app_delegate.hpp"
#include "csv_save_dialog.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "fake_core.hpp"
#include "input_fakes.hpp"
#include "log_export_command.hpp"
#include "xdg_autostart_entry.hpp"

namespace qv_test {

// One QApplication for the test executable (offscreen unless the environment says otherwise).
inline QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "shell_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Alerts as a list, instead of modal boxes.
class RecordingAlerts final : public quillmar::AlertPresenter {
  public:
    void presentAlert(quillmar::AlertStyle, const std::string& title, const std::string&) override {
        titles.push_back(title);
    }
    std::vector<std::string> titles;
};

// The save dialog as a list of the names it proposed; it never answers.
class SilentSaveDialog final : public quillmar::CsvSaveDialog {
  public:
    explicit SilentSaveDialog(std::vector<std::string>& proposed) : proposed_(proposed) {}
    void begin(const std::string& proposedName, Completion) override {
        proposed_.push_back(proposedName);
    }

  private:
    std::vector<std::string>& proposed_;
};

class DelegateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testApplication();
        FakeCore::reset(R"({"success":true,"error":null,"details":null})");
    }

    quillmar::AppDelegate& makeDelegate(std::optional<std::string> version = "1.0.0") {
        quillmar::AppDelegate::Environment environment;
        environment.dispatcher = &dispatcher;
        environment.logger = &logger;
        environment.core = FakeCore::entryPoints();
        environment.shortVersion = [version] { return version; };
        const QString folder = lockFolder.path();
        environment.singleInstance = [folder] {
            return quillmar::SingleInstance(folder, QStringLiteral("test.instance"));
        };
        environment.openLogStore = [] {};
        environment.quit = [this] { ++quitRequests; };
        environment.send = [this](const std::string& text) {
            sent.push_back(text);
            return true;
        };
        environment.alerts = [this] {
            auto presenter = std::make_unique<RecordingAlerts>();
            alerts = presenter.get();
            return presenter;
        };
        environment.startAtLogin = [this](quillmar::AlertPresenter& presenter) {
            return std::make_unique<quillmar::StartAtLogin>(
                std::make_unique<quillmar::XdgAutostartLayer>(
                    autostartFolder(), "Quillmar Viroduda Duvedi", "/usr/bin/true"),
                presenter, logger);
        };
        environment.logExport = [this](quillmar::AlertPresenter& presenter) {
            return std::make_unique<quillmar::LogExportCommand>(quillmar::LogExportCommand::Parts{
                .alerts = presenter,
                .dialog = std::make_unique<SilentSaveDialog>(proposedNames),
                .store = store,
                .logger = logger,
                .dispatcher = dispatcher,
            });
        };
        environment.inputBackends = [this](quillmar::dispatch::Dispatcher&) {
            return quillmar::InputBackends{inputPermissions, clickMonitor, keyboard};
        };
        environment.permissionAlerts = [this] { return permissionAlerts; };
        environment.typingSleep = qv_test::recordingSleep(typed);
        delegate = std::make_unique<quillmar::AppDelegate>(std::move(environment));
        return *delegate;
    }

    quillmar::AppDelegate& launch(std::vector<std::string> arguments = {}) {
        auto& d = makeDelegate();
        d.applicationDidFinishLaunching(arguments);
        return d;
    }

    std::filesystem::path autostartFolder() const {
        return std::filesystem::path(configFolder.path().toStdString()) / "autostart";
    }

    quillmar::dispatch::VirtualDispatcher dispatcher;
    RecordingLogger logger;
    QTemporaryDir lockFolder;
    QTemporaryDir configFolder;
    QTemporaryDir storeFolder;
    quillmar::CoreDataManager storeManager{std::filesystem::path(storeFolder.path().toStdString()) /
                                           "LogEntry.sqlite"};
    quillmar::CoreDataLogger store{false, storeManager};
    RecordingAlerts* alerts = nullptr;  // owned by the delegate
    std::vector<std::string> proposedNames;
    int quitRequests = 0;
    std::vector<std::string> sent;
    // The input services' backends: both permissions granted; keys and waits go to `typed`.
    Timeline typed;
    std::shared_ptr<FakePermissions> inputPermissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeClickMonitor> clickMonitor = std::make_shared<FakeClickMonitor>();
    std::shared_ptr<RecordingPoster> keyboard = std::make_shared<RecordingPoster>(typed);
    std::shared_ptr<RecordingPresenter> permissionAlerts = std::make_shared<RecordingPresenter>();
    std::unique_ptr<quillmar::AppDelegate> delegate;  // last: goes before what it uses
};

}  // namespace qv_test
