#pragma once
// An AppDelegate on a virtual clock, with the fake core, a recording logger and a lock folder
// of its own, under the offscreen Qt platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "app_delegate.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "fake_core.hpp"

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
        delegate = std::make_unique<quillmar::AppDelegate>(std::move(environment));
        return *delegate;
    }

    quillmar::AppDelegate& launch(std::vector<std::string> arguments = {}) {
        auto& d = makeDelegate();
        d.applicationDidFinishLaunching(arguments);
        return d;
    }

    quillmar::dispatch::VirtualDispatcher dispatcher;
    RecordingLogger logger;
    QTemporaryDir lockFolder;
    int quitRequests = 0;
    std::vector<std::string> sent;
    std::unique_ptr<quillmar::AppDelegate> delegate;  // last: goes before what it uses
};

}  // namespace qv_test
