// The credential list with 1,000 encrypted passes (offscreen, virtual clock). Targets: building
// the records at most 50 ms (compared with decrypting the same texts alone); a search-field
// keystroke and a tick at most 1 ms each with no record rebuilt; taking over a 1,000-pass answer
// at most 60 ms; opening to first paint at most 150 ms; a page of scrolling plus paint p50 8 ms,
// p99 16 ms; expanding a row at most 16 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/views/panels_harness.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/views/views_test_support.hpp"
#include "credential_display.hpp"
#include "credential_list_view.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "main_view_model.hpp"
#include "passphrase_cipher.hpp"
#include "vault_item.hpp"

namespace {

using namespace quillmar;

constexpr int kPasses = 1000;

const std::vector<VanticReadPass>& thousandPasses() {
    static const auto passes = [] {
        std::vector<VanticReadPass> out;
        for (int i = 0; i < kPasses; ++i) {
            out.push_back(qv_test::storedPass("pass" + std::to_string(i)));
        }
        return out;
    }();
    return passes;
}

struct Fixture {
    Fixture() {
        qv_test::testApplication();
        MainViewModelEnvironment environment;
        environment.dispatcher = &dispatcher;
        environment.logger = &logger;
        environment.send = [](const std::string&) { return true; };
        environment.shell = [] { return static_cast<ShellServices*>(nullptr); };
        model = MainViewModel::create(environment);
        model->isConnected = true;
        model->isAuthenticated = true;
        model->pass = qv_test::kPassphrase;
        model->passData = thousandPasses();
        theme = views::ThemeManager::create(dispatcher);
        run();
    }
    ~Fixture() {
        view.reset();
        model.reset();
    }
    void run() {
        dispatcher.runUntilIdle();
        QCoreApplication::processEvents();
    }
    views::ViewEnvironment environment() { return {model, &dispatcher, &logger}; }
    views::CredentialListView& open() {
        view = std::make_unique<views::CredentialListView>(environment(), *theme);
        view->show();
        run();
        return *view;
    }
    void paint() {
        if (image.size() != view->size()) {
            image = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
        }
        view->render(&image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }

    dispatch::VirtualDispatcher dispatcher;
    qv_test::DroppingLogger logger;
    std::shared_ptr<MainViewModel> model;
    std::shared_ptr<views::ThemeManager> theme;
    std::unique_ptr<views::CredentialListView> view;
    QImage image;
};

void BM_BuildRecords(benchmark::State& state) {
    qv_test::DroppingLogger logger;
    const auto& passes = thousandPasses();
    for (auto _ : state) {
        auto records = views::credentialDisplays(passes, qv_test::kPassphrase, logger);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_BuildRecords)->Unit(benchmark::kMillisecond);

// The floor: the two decryptions of each pass and nothing else.
void BM_BareDecrypt(benchmark::State& state) {
    const auto& passes = thousandPasses();
    for (auto _ : state) {
        for (const auto& pass : passes) {
            auto item = cryptoJSDecrypt(pass.data, qv_test::kPassphrase);
            auto usable = decodeJsonText<UsableMainDataType>(*item);
            auto fields = cryptoJSDecrypt(usable->fields, qv_test::kPassphrase);
            benchmark::DoNotOptimize(fields);
        }
    }
}
BENCHMARK(BM_BareDecrypt)->Unit(benchmark::kMillisecond);

void BM_Keystroke(benchmark::State& state) {
    Fixture fixture;
    auto& view = fixture.open();
    const auto builds = view.state().buildCount();
    bool longer = false;
    for (auto _ : state) {
        view.searchField()->setText(longer ? QStringLiteral("abcd") : QStringLiteral("abc"));
        longer = !longer;
    }
    if (view.state().buildCount() != builds) {
        state.SkipWithError("a keystroke rebuilt the records");
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

void BM_Tick(benchmark::State& state) {
    Fixture fixture;
    auto& view = fixture.open();
    const auto builds = view.state().buildCount();
    for (auto _ : state) {
        view.state().tick();
    }
    if (view.state().buildCount() != builds) {
        state.SkipWithError("a tick rebuilt the records");
    }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

void BM_TakeOverAnswer(benchmark::State& state) {
    Fixture fixture;
    auto& view = fixture.open();
    view.searchField()->setText(QStringLiteral("pass"));
    for (auto _ : state) {
        view.state().submitSearch();
        fixture.model->searchPassData = thousandPasses();
        fixture.dispatcher.runUntilIdle();
    }
}
BENCHMARK(BM_TakeOverAnswer)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstPaint(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        fixture.open();
        fixture.paint();
        state.PauseTiming();
        fixture.view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ScrollPage(benchmark::State& state) {
    Fixture fixture;
    auto& view = fixture.open();
    auto* bar = view.rowsArea()->verticalScrollBar();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        fixture.paint();
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[samples.size() * 99 / 100];
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);

void BM_ExpandRow(benchmark::State& state) {
    Fixture fixture;
    auto& view = fixture.open();
    for (auto _ : state) {
        view.state().toggleExpanded("pass0");
        fixture.paint();
        state.PauseTiming();
        view.state().toggleExpanded("pass0");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandRow)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
