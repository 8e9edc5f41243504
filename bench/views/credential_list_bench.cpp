// The credential list with 1,000 encrypted passes (offscreen, virtual clock), and larger vaults
// where named. Targets: building the records at most 50 ms (compared with decrypting the same
// texts alone); a search-field keystroke and a tick at most 1 ms each with no record rebuilt, also
// at 100,000 passes; taking over a 1,000-pass answer at most 60 ms; opening to first paint at
// most 50 / 100 / 300 ms with 1,000 / 10,000 / 100,000 passes; a page of scrolling plus paint p50
// 8 ms, p99 16 ms; expanding a row at most 16 ms. With real threads: the longest turn of the main
// loop while a 100,000-pass event is taken over with the list open at most 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <ctime>
#include <map>
#include <thread>

#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/views/panels_harness.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/views/views_test_support.hpp"
#include "credential_display.hpp"
#include "credential_list_view.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "main_view_model.hpp"
#include "passphrase_cipher.hpp"
#include "vault_item.hpp"

namespace {

using namespace quillmar;

constexpr int kPasses = 1000;

// `count` stored passes whose uids start with `prefix`, made once per process.
const std::vector<VanticReadPass>& storedPasses(std::size_t count,
                                                const std::string& prefix = "pass") {
    static std::map<std::pair<std::size_t, std::string>, std::vector<VanticReadPass>> made;
    auto& passes = made[{count, prefix}];
    if (passes.empty()) {
        passes.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            passes.push_back(qv_test::storedPass(prefix + std::to_string(i)));
        }
    }
    return passes;
}

const std::vector<VanticReadPass>& thousandPasses() {
    return storedPasses(kPasses);
}

struct Fixture {
    explicit Fixture(std::size_t count = kPasses) {
        qv_test::testApplication();
        model = qv_test::modelWithoutShell(dispatcher, logger);
        model->isConnected = true;
        model->isAuthenticated = true;
        model->pass = qv_test::kPassphrase;
        model->passData = storedPasses(count);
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
    // Opens the list and runs queued work only until it has rows to paint.
    views::CredentialListView& openToFirstRows() {
        view = std::make_unique<views::CredentialListView>(environment(), *theme);
        view->show();
        while (view->state().shownRecords().empty() && dispatcher.runOne()) {
        }
        QCoreApplication::processEvents();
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
        auto records = credentialDisplays(passes, qv_test::kPassphrase, logger);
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
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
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
BENCHMARK(BM_Keystroke)->Arg(kPasses)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_Tick(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    auto& view = fixture.open();
    const auto builds = view.state().buildCount();
    for (auto _ : state) {
        view.state().tick();
    }
    if (view.state().buildCount() != builds) {
        state.SkipWithError("a tick rebuilt the records");
    }
}
BENCHMARK(BM_Tick)->Arg(kPasses)->Arg(100'000)->Unit(benchmark::kMicrosecond);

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

// The passes arrived while the list was closed; opening runs only the work before the first rows.
void BM_OpenToFirstPaint(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        fixture.openToFirstRows();
        fixture.paint();
        state.PauseTiming();
        fixture.view.reset();
        fixture.run();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaint)
    ->Arg(kPasses)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Real threads: the main queue is run as the program's main loop runs it (all that is pending,
// then the toolkit's events and a paint), and each such turn is timed while the list, open on
// 100,000 passes, takes over an event with 100,000 other passes.
void BM_LongestMainTurnTakingOver100k(benchmark::State& state) {
    constexpr std::size_t kCount = 100'000;
    qv_test::testApplication();
    dispatch::ThreadDispatcher dispatcher;
    qv_test::DroppingLogger logger;
    auto model = qv_test::modelWithoutShell(dispatcher, logger);
    auto theme = views::ThemeManager::create(dispatcher);
    auto& driver = dispatcher.mainQueueDriver();
    std::unique_ptr<views::CredentialListView> view;
    QImage image;
    double longest = 0;
    double longestCpu = 0;  // the main thread's own time in a turn, without waits for a core
    const auto threadCpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    // Turns of the main loop until `done`, the longest one kept when `timed`.
    const auto turnUntil = [&](const std::function<bool()>& done, bool timed) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = threadCpuMs();
            const auto ran = driver.runPending();
            QCoreApplication::processEvents();
            if (view && ran > 0) {
                if (image.size() != view->size()) {
                    image = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
                }
                view->render(&image, {}, {}, QWidget::DrawChildren);
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (timed) {
                longest = std::max(longest, ms);
                longestCpu = std::max(longestCpu, threadCpuMs() - startCpu);
            }
            if (ran == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    };
    const auto& first = storedPasses(kCount);
    const auto& second = storedPasses(kCount, "next");
    const auto shows = [&](const std::string& uid) {
        return [&, uid] {
            const auto& records = view->state().shownRecords();
            return records.size() == kCount && records.back().id == uid &&
                   !records.back().fields.empty();
        };
    };
    driver.async([&] {
        model->isConnected = true;
        model->isAuthenticated = true;
        model->pass = qv_test::kPassphrase;
        model->passData = first;
    });
    view = std::make_unique<views::CredentialListView>(
        views::ViewEnvironment{model, &dispatcher, &logger}, *theme);
    driver.async([&] { view->show(); });
    turnUntil(shows("pass" + std::to_string(kCount - 1)), false);
    bool toSecond = true;
    double worst = 0;
    double worstCpu = 0;
    double worstAssignment = 0;
    for (auto _ : state) {
        auto passes = toSecond ? second : first;
        const std::string last = (toSecond ? "next" : "pass") + std::to_string(kCount - 1);
        toSecond = !toSecond;
        longest = 0;
        longestCpu = 0;
        double assignment = 0;
        driver.async([&model, &assignment, passes = std::move(passes)]() mutable {
            const auto start = std::chrono::steady_clock::now();
            model->passData = std::move(passes);
            assignment =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        });
        turnUntil(shows(last), true);
        state.SetIterationTime(longest / 1000.0);
        worst = std::max(worst, longest);
        worstCpu = std::max(worstCpu, longestCpu);
        worstAssignment = std::max(worstAssignment, assignment);
    }
    state.counters["longest_turn_ms"] = worst;
    state.counters["longest_turn_cpu_ms"] = worstCpu;
    // Of which the model's own assignment of the new list (its copy for the hearers).
    state.counters["assignment_ms"] = worstAssignment;
    view.reset();
    driver.runPending();
    model.reset();
}
BENCHMARK(BM_LongestMainTurnTakingOver100k)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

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
