#pragma once
// The factory of a content view that follows the views' constructor convention:
//
//     factories.userDetails = panelFactory<UserDetailsModalView>();

#include "floating_panels.hpp"

namespace quillmar::views {

template <class View>
PanelFactories::Factory panelFactory() {
    return [](const ViewEnvironment& environment, ThemeManager& theme) -> QWidget* {
        return new View(environment, theme);
    };
}

}  // namespace quillmar::views
