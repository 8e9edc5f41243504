// One repaint of the action strip and of the logo through render(), at device pixel ratios 1
// and 2 (targets: strip at most 1 ms, logo at most 0.5 ms). Offscreen platform; the model sits
// on a virtual clock and is never driven.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "Quillmar_Viroduda_Duvedi_Mac/views/panels_harness.hpp"
#include "action_strip_window_view.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "logo_window_view.hpp"
#include "main_view_model.hpp"

namespace {

using namespace quillmar;

struct Fixture {
    Fixture() {
        MainViewModelEnvironment environment;
        environment.dispatcher = &dispatcher;
        environment.logger = &logger;
        environment.send = [](const std::string&) { return true; };
        environment.shell = [] { return static_cast<ShellServices*>(nullptr); };
        model = MainViewModel::create(environment);
        model->isConnected = true;
        model->isAuthenticated = true;
        theme = views::ThemeManager::create(dispatcher);
        dispatcher.runUntilIdle();
    }
    ~Fixture() { model.reset(); }
    views::ViewEnvironment environment() { return {model, &dispatcher, &logger}; }

    dispatch::VirtualDispatcher dispatcher;
    qv_test::DroppingLogger logger;
    std::shared_ptr<MainViewModel> model;
    std::shared_ptr<views::ThemeManager> theme;
};

template <class View>
void renderView(benchmark::State& state) {
    Fixture fixture;
    View view(fixture.environment(), *fixture.theme);
    view.show();
    const qreal dpr = static_cast<qreal>(state.range(0));
    QImage image((QSizeF(view.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        view.render(&image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("device pixel ratio " + std::to_string(state.range(0)));
}

void BM_StripRender(benchmark::State& state) {
    renderView<views::ActionStripWindowView>(state);
}
void BM_LogoRender(benchmark::State& state) {
    renderView<views::LogoWindowView>(state);
}
BENCHMARK(BM_StripRender)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogoRender)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
