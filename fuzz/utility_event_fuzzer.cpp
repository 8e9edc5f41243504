// The model's handling of incoming utility events, on the virtual clock: each line of the input
// is one event text handed to handleUtilityEvent as the shell hands it over, followed by what
// it queued; then the model's timers run out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/virtual_dispatcher.hpp"
#include "dropping_logger.hpp"
#include "main_view_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    quillmar::dispatch::VirtualDispatcher dispatcher;
    quillmar::DroppingLogger logger;
    quillmar::MainViewModelEnvironment environment;
    environment.dispatcher = &dispatcher;
    environment.logger = &logger;
    environment.send = [](const std::string&) { return true; };
    environment.shell = []() -> quillmar::ShellServices* { return nullptr; };
    {
        auto model = quillmar::MainViewModel::create(std::move(environment));
        // Encrypted fields are tried with this pass phrase.
        model->pass.set("passphrase-1");
        while (!input.empty()) {
            const std::size_t end = input.find('\n');
            const std::string_view event = input.substr(0, end);
            model->handleUtilityEvent(event);
            dispatcher.runUntilIdle();
            dispatcher.advance(quillmar::dispatch::durationFromSeconds(1));
            input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        }
        dispatcher.advance(quillmar::dispatch::durationFromSeconds(200));
        model->cleanup();
    }
    dispatcher.runUntilIdle();
    return 0;
}
