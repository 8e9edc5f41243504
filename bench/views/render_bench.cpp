// One repaint of the action strip and of the logo through render(), at device pixel ratios 1
// and 2 (targets: strip at most 1 ms, logo at most 0.5 ms). Offscreen platform; the model sits
// on a virtual clock and is never driven.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "action_strip_window_view.hpp"
#include "logo_window_view.hpp"
#include "views/views_bench_fixture.hpp"

namespace {

using namespace quillmar;

template <class View>
void renderView(benchmark::State& state) {
    qv_bench::ViewsFixture fixture;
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
    return qv_bench::runOffscreenBenchmarks(argc, argv);
}
