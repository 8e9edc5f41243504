#pragma once
// What every panel's content view is given, beside its theme: the one model, the dispatcher
// whose main queue the view hears the model's published values on, and the logger.
//
//     MyView(const ViewEnvironment& environment, ThemeManager& theme = ThemeManager::shared(),
//            QWidget* parent = nullptr);
//
// Subscribe to published values on `dispatcher->mainQueue()` and keep the tokens in the view,
// so they end with it; deferred steps capture a QPointer to the view and do nothing once it is
// gone. A view that owns timers starts them on show and stops them on hide (a
// std::unique_ptr<dispatch::RepeatingTimer> made in showEvent() on `dispatcher`'s main queue and
// reset in hideEvent()); it loses them with its panel, since closed panels are deleted.

#include <memory>

#include "dispatch/dispatcher.hpp"
#include "logger_protocol.hpp"
#include "main_view_model.hpp"

namespace quillmar::views {

struct ViewEnvironment {
    std::shared_ptr<MainViewModel> model;
    dispatch::Dispatcher* dispatcher = nullptr;  // outlives every view
    LoggerProtocol* logger = nullptr;            // outlives every view
};

}  // namespace quillmar::views
