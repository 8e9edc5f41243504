// The panels on a private X server with jwm, timed from a flag's assignment until the panel's
// window is exposed (targets, p50: strip at most 16 ms, new modal at most 50 ms; the first
// panel of each kind is reported apart, it pays for creating what later ones reuse), and the
// resident memory with the logo only, with every panel open, and after 10 and 100 open/close
// cycles (target: 100 cycles at most 2 MB above 10).

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Quillmar_Viroduda_Duvedi_Mac/views/panels_harness.hpp"
#include "support/x_server.hpp"

namespace {

using namespace quillmar;

// Reads the second field of /proc/self/statm, the resident page count, and converts it to MiB;
// 25600 pages of 4096 bytes give 100.0. The panels live in this same process, so this is their
// memory too.
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Runs the event loop until `done` holds; false after five seconds.
template <class Predicate>
bool spinUntil(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        // Each pass handles events for at most 5 ms, so the five-second limit is checked again
        // soon after it passes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A missing widget or a widget without a native window counts as not exposed, so this can be
// polled before a panel exists.
bool exposed(const QWidget* widget) {
    return widget != nullptr && widget->windowHandle() != nullptr &&
           widget->windowHandle()->isExposed();
}

// Sorts a copy and picks the element at floor(p × (n − 1)); for 40 values and p 0.5 that is index
// 19.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The first run is printed alone; p50, p90 and max cover only the runs after it, 40 of them when
// runs is 41.
void report(const char* what, const std::vector<double>& ms) {
    std::printf("%-34s first %.2f ms, then p50 %.2f ms, p90 %.2f ms, max %.2f ms (%zu runs)\n",
                what, ms.front(), percentile({ms.begin() + 1, ms.end()}, 0.5),
                percentile({ms.begin() + 1, ms.end()}, 0.9),
                *std::max_element(ms.begin() + 1, ms.end()), ms.size() - 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto server = qv_test::XServer::start({1280, 800, {}}, &error);
    if (!server || !server->startWindowManager()) {
        std::fprintf(stderr, "no X server with a window manager: %s\n", error.c_str());
        return 1;
    }
    // DISPLAY and the xcb platform must be set before QApplication is built so that Qt connects to
    // the private server.
    setenv("DISPLAY", server->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication application(argc, argv);
    qv_test::PanelsOverModel harness;
    auto& model = harness.model;
    auto& panels = harness.panels;
    model->isConnected = true;
    model->isAuthenticated = true;
    if (!spinUntil([&] { return exposed(panels->logoWindow); })) {
        std::fprintf(stderr, "the logo never showed\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const double logoOnly = residentMegabytes();

    // One first run plus 40 for the percentiles.
    const int runs = 41;
    std::vector<double> strip, modal;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        // The timer starts before the flag changes, so each figure includes the model's reaction
        // as well as mapping and exposure.
        timer.start();
        model->isLogoExpanded = true;
        if (!spinUntil([&] { return exposed(panels->actionStripWindow); })) {
            return 1;
        }
        strip.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        model->isLogoExpanded = false;
        // Waiting for the strip to hide makes every run time a fresh show; a timeout here is
        // ignored.
        spinUntil([&] { return !exposed(panels->actionStripWindow); });
    }
    model->isLogoExpanded = true;
    spinUntil([&] { return exposed(panels->actionStripWindow); });
    for (int i = 0; i < runs; ++i) {
        // A run counts as done only once the list has grown past this size and its newest window
        // is exposed.
        const std::size_t before = panels->modalWindows.size();
        timer.start();
        model->showAddCredentialWindow = true;
        if (!spinUntil([&] {
                return panels->modalWindows.size() > before && exposed(panels->modalWindows.back());
            })) {
            return 1;
        }
        modal.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        panels->closeAllModalWindows();
        spinUntil([&] { return panels->modalWindows.empty(); });
        // Delivers pending deleteLater requests so the closed windows are destroyed before the
        // next run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report("strip: flag to exposed", strip);
    report("new modal: flag to exposed", modal);

    const auto openAll = [&] {
        model->showCredentialListWindow = true;
        model->showAddCredentialWindow = true;
        model->showUserDetailsWindow = true;
        model->showBiometricWindow = true;
        // Waits for all four modal windows to be exposed; a timeout is not reported.
        spinUntil([&] {
            return panels->modalWindows.size() == 4 &&
                   std::all_of(panels->modalWindows.begin(), panels->modalWindows.end(),
                               [](const auto& p) { return exposed(p); });
        });
    };
    const auto closeAll = [&] {
        panels->closeAllModalWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    openAll();
    const double allOpen = residentMegabytes();
    closeAll();
    double afterTen = 0;
    for (int cycle = 1; cycle <= 100; ++cycle) {
        openAll();
        closeAll();
        // The sample after cycle 10 is the baseline; the printed difference is the growth over the
        // 90 later cycles, compared with the 2 MB target.
        if (cycle == 10) {
            afterTen = residentMegabytes();
        }
    }
    const double afterHundred = residentMegabytes();
    std::printf(
        "RSS logo only %.1f MB, all panels open %.1f MB, after 10 cycles %.1f MB, "
        "after 100 cycles %.1f MB (+%.2f MB)\n",
        logoOnly, allOpen, afterTen, afterHundred, afterHundred - afterTen);
    return 0;
}
