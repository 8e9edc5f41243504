#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop like the menu's "Quit": the handler only writes
// a byte to a pipe, and a socket notifier on the main thread turns it into the request.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillmar {

class TerminationSignals {
  public:
    // Installs the handlers; `onSignal` runs on the main thread, once per burst of signals.
    // Create it on the main thread after the QCoreApplication.
    explicit TerminationSignals(std::function<void()> onSignal);
    // Stops calling `onSignal`; later signals are swallowed.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool installed() const { return notifier_ != nullptr; }

  private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quillmar
