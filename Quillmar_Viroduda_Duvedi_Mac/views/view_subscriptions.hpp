#pragma once
// Hearing a model property in a view: every delivery on the dispatcher's main queue, dropped
// once the view is gone.
//
//     subscriptions_.push_back(observe(model->pass, environment, this,
//                                      [](MyView& view, const std::string&) { view.refresh(); }));
//
// observeAssignments() skips the delivery of the current value that subscribing brings, so the
// handler runs for later assignments only (also of an unchanged value).

#include <QPointer>
#include <memory>
#include <utility>

#include "published/published.hpp"
#include "view_environment.hpp"

namespace quillmar::views {

template <class T, class View, class Handler>
[[nodiscard]] published::AnyCancellable observe(published::Published<T>& property,
                                                const ViewEnvironment& environment, View* view,
                                                Handler handler) {
    QPointer<View> guard(view);
    return property.subscribe(environment.dispatcher->mainQueue(),
                              [guard, handler = std::move(handler)](const T& value) {
                                  if (guard) {
                                      handler(*guard, value);
                                  }
                              });
}

template <class T, class View, class Handler>
[[nodiscard]] published::AnyCancellable observeAssignments(published::Published<T>& property,
                                                           const ViewEnvironment& environment,
                                                           View* view, Handler handler) {
    auto first = std::make_shared<bool>(true);
    return observe(property, environment, view,
                   [first, handler = std::move(handler)](View& target, const T& value) {
                       if (std::exchange(*first, false)) {
                           return;
                       }
                       handler(target, value);
                   });
}

}  // namespace quillmar::views
