/*
 * Builds a MainViewModel on the process dispatcher with the dropping logger and a send hook, then
 * makes the floating panels its shell and shows the logo. Teardown releases the panels before the
 * model's cleanup.
 */
#include "panels_harness.hpp"

namespace qv_test {

PanelsOverModel::PanelsOverModel(std::function<void(const std::string& text)> send)
    : pump(quillmar::dispatch::processDispatcher().mainQueueDriver()) {
    auto& dispatcher = quillmar::dispatch::processDispatcher();
    quillmar::MainViewModelEnvironment environment;
    environment.dispatcher = &dispatcher;
    environment.logger = &logger;
    // The wrapper returns true whether or not a callback was given.
    environment.send = [send = std::move(send)](const std::string& text) {
        if (send) {
            send(text);
        }
        return true;
    };
    // The panels are created after the model, so the shell is read through this lambda when it is
    // called.
    environment.shell = [this]() -> quillmar::ShellServices* { return panels.get(); };
    model = quillmar::MainViewModel::create(std::move(environment));
    panels = std::make_unique<quillmar::views::FloatingPanels>(model, dispatcher, logger);
    panels->setupLogoWindow();
    panels->setupWindowObservers();
}

PanelsOverModel::~PanelsOverModel() {
    // The panels are built over the model, so they go first; the model's cleanup runs after them.
    panels.reset();
    model->cleanup();
}

}  // namespace qv_test
