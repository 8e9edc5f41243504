#pragma once
// The real panels over a MainViewModel in a running Qt program, for the X server check and the
// benchmarks: the process dispatcher's main queue driven by the Qt event loop (the program's
// pump), a logger that drops records, and the panel machinery as the model's shell.

#include <functional>
#include <memory>
#include <string>

#include "dispatch/thread_dispatcher.hpp"
#include "floating_panels.hpp"
#include "main_queue_pump.hpp"
#include "main_view_model.hpp"

namespace qv_test {

class DroppingLogger final : public quillmar::LoggerProtocol {
  public:
    void log(std::string, quillmar::LogLevel, quillmar::LogObject) override {}
    void info(std::string, quillmar::LogObject) override {}
    void error(std::string, quillmar::LogObject) override {}
    void warning(std::string, quillmar::LogObject) override {}
    void success(std::string, quillmar::LogObject) override {}
    void debug(std::string, quillmar::LogObject) override {}
    void trace(std::string, quillmar::LogObject) override {}
};

// Logo shown and the five flags watched. `send` sees each request the model hands over. Create
// after the QApplication.
struct PanelsOverModel {
    explicit PanelsOverModel(std::function<void(const std::string& text)> send = {});
    ~PanelsOverModel();

    quillmar::MainQueuePump pump;
    DroppingLogger logger;
    std::shared_ptr<quillmar::MainViewModel> model;
    std::unique_ptr<quillmar::views::FloatingPanels> panels;
};

}  // namespace qv_test
