// The credential list with 1,000 encrypted passes (offscreen, virtual clock), and larger vaults
// where named. Targets: building the records at most 50 ms (compared with decrypting the same
// texts alone); a search-field keystroke and a tick at most 1 ms each with no record rebuilt, also
// at 100,000 passes; taking over a 1,000-pass answer at most 60 ms; opening to first paint at
// most 50 / 100 / 300 ms with 1,000 / 10,000 / 100,000 passes; a page of scrolling plus paint p50
// 8 ms, p99 16 ms; expanding a row at most 16 ms. With real threads: the longest turn of the main
// loop while a 100,000-pass event is taken over with the list open at most 50 ms, and while the
// list on show is sent again with one pass edited and rebuilt keeping the user's place.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <cstdlib>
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
// then the toolkit's events and a paint), and each such turn can be timed.
struct ThreadedList {
    ThreadedList() {
        qv_test::testApplication();
        model = qv_test::modelWithoutShell(dispatcher, logger);
        theme = views::ThemeManager::create(dispatcher);
    }
    ~ThreadedList() {
        view.reset();
        driver.runPending();
        model.reset();
    }

    // Signs in with `passes` and opens the list on them, once they are all decoded.
    void openOn(const std::vector<VanticReadPass>& passes) {
        driver.async([this, &passes] {
            model->isConnected = true;
            model->isAuthenticated = true;
            model->pass = qv_test::kPassphrase;
            model->passData = passes;
        });
        view = std::make_unique<views::CredentialListView>(
            views::ViewEnvironment{model, &dispatcher, &logger}, *theme);
        driver.async([this] {
            view->resize(views::ModalCard::kWidth, views::ModalCard::kHeight);
            view->show();
        });
        turnUntil(shows(passes.size(), passes.back().uid), false);
    }

    // The list shows `count` records, the last one `uid` decoded.
    std::function<bool()> shows(std::size_t count, std::string uid) {
        return [this, count, uid = std::move(uid)] {
            const auto& records = view->state().shownRecords();
            return records.size() == count && records.back().id == uid &&
                   !records.back().fields.empty();
        };
    }

    // Assigns `passes` on the main queue, then turns until `done`; the longest turn is kept.
    void takeOver(std::vector<VanticReadPass> passes, const std::function<bool()>& done) {
        longest = 0;
        longestCpu = 0;
        assignment = 0;
        driver.async([this, passes = std::move(passes)]() mutable {
            const auto start = std::chrono::steady_clock::now();
            model->passData = std::move(passes);
            assignment =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        });
        turnUntil(done, true);
    }

    // Turns of the main loop until `done`, the longest one kept when `timed`.
    void turnUntil(const std::function<bool()>& done, bool timed) {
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
    }

    // Runs `work` on the main queue and waits for it.
    void onMain(const std::function<void()>& work) {
        bool done = false;
        driver.async([&] {
            work();
            done = true;
        });
        turnUntil([&] { return done; }, false);
    }

    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    dispatch::ThreadDispatcher dispatcher;
    dispatch::MainQueue& driver = dispatcher.mainQueueDriver();
    qv_test::DroppingLogger logger;
    std::shared_ptr<MainViewModel> model;
    std::shared_ptr<views::ThemeManager> theme;
    std::unique_ptr<views::CredentialListView> view;
    QImage image;
    double longest = 0;
    double longestCpu = 0;  // the main thread's own time in a turn, without waits for a core
    double assignment = 0;  // of which the model's own assignment of the new list
};

// The list, open on 100,000 passes, takes over an event with 100,000 other passes.
void BM_LongestMainTurnTakingOver100k(benchmark::State& state) {
    constexpr std::size_t kCount = 100'000;
    ThreadedList list;
    const auto& first = storedPasses(kCount);
    const auto& second = storedPasses(kCount, "next");
    list.openOn(first);
    bool toSecond = true;
    double worst = 0;
    double worstCpu = 0;
    double worstAssignment = 0;
    for (auto _ : state) {
        const auto& passes = toSecond ? second : first;
        toSecond = !toSecond;
        list.takeOver(passes, list.shows(kCount, passes.back().uid));
        state.SetIterationTime(list.longest / 1000.0);
        worst = std::max(worst, list.longest);
        worstCpu = std::max(worstCpu, list.longestCpu);
        worstAssignment = std::max(worstAssignment, list.assignment);
    }
    state.counters["longest_turn_ms"] = worst;
    state.counters["longest_turn_cpu_ms"] = worstCpu;
    state.counters["assignment_ms"] = worstAssignment;
}
BENCHMARK(BM_LongestMainTurnTakingOver100k)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The list, open on 100,000 passes, scrolled to row 50,000 with the row below expanded and a
// search typed, is sent again with one pass edited: the rows shown stay until the new build
// covers them, then the top row is where it was. Times the longest turn and the whole rebuild.
void BM_RebuildKeepingPlace100k(benchmark::State& state) {
    constexpr std::size_t kCount = 100'000;
    constexpr std::size_t kTop = 50'000;
    ThreadedList list;
    auto passes = storedPasses(kCount);
    list.openOn(passes);
    const std::string top = passes[kTop].uid;
    const std::string below = passes[kTop + 1].uid;
    int place = 0;
    list.onMain([&] {
        auto* bar = list.view->rowsArea()->verticalScrollBar();
        bar->setValue(static_cast<int>(kTop) * bar->singleStep());
        list.view->state().toggleExpanded(below);
        list.view->searchField()->setText(QStringLiteral("Serv"));
        place = list.view->rowsArea()->rowWidget(top)->geometry().top();
    });
    double worst = 0;
    double worstCpu = 0;
    double worstRebuild = 0;
    std::size_t shortest = kCount;
    bool edited = false;
    for (auto _ : state) {
        // The pass five rows down is edited: a new version with new cipher text.
        edited = !edited;
        passes[kTop + 5] =
            edited ? qv_test::storedPass(passes[kTop + 5].uid) : storedPasses(kCount)[kTop + 5];
        const auto builds = list.view->state().buildCount();
        const auto start = std::chrono::steady_clock::now();
        list.takeOver(passes, [&] {
            shortest = std::min(shortest, list.view->state().shownRecords().size());
            return list.view->state().buildCount() != builds &&
                   list.view->state().shownRecords().size() == kCount;
        });
        worstRebuild = std::max(worstRebuild, std::chrono::duration<double, std::milli>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
        state.SetIterationTime(list.longest / 1000.0);
        worst = std::max(worst, list.longest);
        worstCpu = std::max(worstCpu, list.longestCpu);
        auto* row = list.view->rowsArea()->rowWidget(top);
        if (row == nullptr || std::abs(row->geometry().top() - place) > 1 ||
            list.view->searchField()->text() != QStringLiteral("Serv") ||
            list.view->state().expandedCredentialUid() != below) {
            state.SkipWithError("the rebuild lost the user's place");
            break;
        }
    }
    state.counters["longest_turn_ms"] = worst;
    state.counters["longest_turn_cpu_ms"] = worstCpu;
    state.counters["rebuild_ms"] = worstRebuild;
    state.counters["fewest_rows_shown"] = static_cast<double>(shortest);
}
BENCHMARK(BM_RebuildKeepingPlace100k)
    ->UseManualTime()
    ->Iterations(4)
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
