// The program: a tray accessory beside the desktop vault app. The Qt event loop drives the
// main dispatch queue; start-up runs inside the loop, and the loop's end starts an ordered
// shutdown that leaves the core library's threads running until the process ends.

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app_delegate.hpp"
#include "core_data_logger.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "main_queue_pump.hpp"
#include "termination_signals.hpp"

namespace {

std::vector<std::string> argumentsAfterProgram() {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        arguments.push_back(all[i].toStdString());
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    auto application = std::make_unique<QApplication>(argc, argv);
    // Closing an alert or a panel must not end the program; only "Quit" and signals do.
    QApplication::setQuitOnLastWindowClosed(false);

    auto& dispatcher = quillmar::dispatch::processDispatcher();
    auto pump = std::make_unique<quillmar::MainQueuePump>(dispatcher.mainQueueDriver());
    // Never destroyed: core threads may call in while the process exits.
    auto* delegate = new quillmar::AppDelegate();
    // exit(), not quit(): the logo and the strip refuse to close, which would cancel quit().
    auto terminationSignals =
        std::make_unique<quillmar::TerminationSignals>([] { QCoreApplication::exit(0); });

    // Qt ignores quit() before exec(), so start-up (which may end a second copy) runs inside.
    QTimer::singleShot(0, application.get(), [delegate] {
        delegate->applicationDidFinishLaunching(argumentsAfterProgram());
    });
    QApplication::exec();

    // Shutdown, in order: callbacks refuse, the main queue stops, the delegate cleans up, the Qt
    // objects go, and what was logged reaches the store.
    delegate->stopCoreCallbacks();
    pump->stop();
    delegate->applicationWillTerminate();
    delegate->releaseQtObjects();
    terminationSignals.reset();
    pump.reset();
    application.reset();
    if (!quillmar::Logger().flush(quillmar::CoreDataLogger::kFlushTimeout)) {
        std::fprintf(stderr,
                     "The log store did not finish writing in time; recent lines may be missing\n");
    }
    std::fflush(nullptr);
    // No static destructors: the core library's threads still run and must not meet torn-down
    // globals.
    _exit(0);
}
