#pragma once
// The views' benchmarks share this: a signed-in model on a virtual clock that sends nowhere,
// a theme on the same clock, and a logger that drops everything.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "Quillmar_Viroduda_Duvedi_Mac/views/panels_harness.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "main_view_model.hpp"
#include "theme_manager.hpp"
#include "view_environment.hpp"

namespace qv_bench {

struct ViewsFixture {
    ViewsFixture() {
        quillmar::MainViewModelEnvironment environment;
        environment.dispatcher = &dispatcher;
        environment.logger = &logger;
        environment.send = [](const std::string&) { return true; };
        environment.shell = [] { return static_cast<quillmar::ShellServices*>(nullptr); };
        model = quillmar::MainViewModel::create(environment);
        model->isConnected = true;
        model->isAuthenticated = true;
        theme = quillmar::views::ThemeManager::create(dispatcher);
        dispatcher.runUntilIdle();
    }
    ~ViewsFixture() { model.reset(); }
    quillmar::views::ViewEnvironment environment() { return {model, &dispatcher, &logger}; }
    // Runs queued main-queue work and posted toolkit events.
    void settle() {
        dispatcher.runUntilIdle();
        QCoreApplication::processEvents();
    }

    quillmar::dispatch::VirtualDispatcher dispatcher;
    qv_test::DroppingLogger logger;
    std::shared_ptr<quillmar::MainViewModel> model;
    std::shared_ptr<quillmar::views::ThemeManager> theme;
};

// The main function of an offscreen views benchmark.
inline int runOffscreenBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace qv_bench
