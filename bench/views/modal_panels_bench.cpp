// The modal panels' steady-state costs (offscreen, virtual clock):
// - one 0.1 s tick of an open biometric panel: idle (nothing shown changes; target at most
//   20 us and no repaint) and counting down an authentication (one change a second);
// - one evaluation of the user details from a 2 KiB encrypted item: decrypt, decode, rows
//   (target at most 100 us), alone and as the open panel's refresh.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include "biometric_modal_view.hpp"
#include "main_view_model.hpp"
#include "main_view_model_time.hpp"
#include "passphrase_cipher.hpp"
#include "personal_info_rows.hpp"
#include "user_details_modal_view.hpp"
#include "views/views_bench_fixture.hpp"

namespace {

using namespace quillmar;

// Paint events anywhere in the application.
class PaintCounter : public QObject {
  public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    long count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

void BM_BiometricTick(benchmark::State& state) {
    qv_bench::ViewsFixture fixture;
    const bool counting = state.range(0) != 0;
    if (counting) {
        fixture.model->maxAuthTime = 1'000'000;  // no expiry during the run
        fixture.model->authDone =
            AuthDoneStruct{.mkey = false,
                           .mkeytime = {},
                           .ble = true,
                           .bletime = iso8601Timestamp(fixture.dispatcher.wallNow())};
    }
    views::BiometricModalView view(fixture.environment(), *fixture.theme);
    view.show();
    fixture.settle();
    PaintCounter paints;
    const int rendersBefore = view.renderCount();
    const auto tick = dispatch::durationFromSeconds(views::BiometricModalView::kTickSeconds);
    for (auto _ : state) {
        fixture.dispatcher.advance(tick);  // runs exactly one tick
    }
    QCoreApplication::processEvents();  // whatever the ticks asked to repaint
    const double ticks = static_cast<double>(state.iterations());
    state.counters["renders_per_tick"] = (view.renderCount() - rendersBefore) / ticks;
    state.counters["paints_per_tick"] = static_cast<double>(paints.count) / ticks;
    state.SetLabel(counting ? "counting down" : "idle");
}
BENCHMARK(BM_BiometricTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A personal-information item whose decrypted fields are about 2 KiB.
UsableMainDataType personalItem(const std::string& pass) {
    std::string additional;
    for (int i = 0; i < 40; ++i) {
        if (i > 0) {
            additional += ',';
        }
        const std::string number = std::to_string(i);
        additional.append("\"field").append(number).append("Name\":\"value number ");
        additional.append(number).append(" abcdefghij\"");
    }
    const std::string plain =
        R"({"name":"Ada Lovelace","email":"ada@example.com","phone":"5550100",)"
        R"("additionalFields":{)" +
        additional + "}}";
    return {.version = 1,
            .uid = "p-1",
            .name = "Me",
            .typeofmaindata = TypesMainDataV1::personal_information,
            .fields = *cryptoJSEncrypt(plain, pass),
            .onlyble = false,
            .createdate = "",
            .updatedate = ""};
}

void BM_UserDetailsEvaluation(benchmark::State& state) {
    qv_test::DroppingLogger logger;
    const std::optional<UsableMainDataType> item = personalItem("bench-pass");
    for (auto _ : state) {
        auto info = decodePersonalInfo(item, "bench-pass", logger);
        auto rows = personalInfoRows(*info);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["cipher_bytes"] = static_cast<double>(item->fields.size());
}
BENCHMARK(BM_UserDetailsEvaluation)->Unit(benchmark::kMicrosecond);

void BM_UserDetailsRefresh(benchmark::State& state) {
    qv_bench::ViewsFixture fixture;
    fixture.model->pass = std::string("bench-pass");
    fixture.model->personalInfo = personalItem("bench-pass");
    fixture.settle();
    views::UserDetailsModalView view(fixture.environment(), *fixture.theme);
    view.show();
    fixture.settle();
    for (auto _ : state) {
        view.refreshPersonalInfo();  // same content: evaluated, nothing rebuilt
    }
}
BENCHMARK(BM_UserDetailsRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qv_bench::runOffscreenBenchmarks(argc, argv);
}
