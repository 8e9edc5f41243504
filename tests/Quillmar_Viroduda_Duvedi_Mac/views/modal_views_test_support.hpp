#pragma once
// The modal panels' content views on the offscreen platform over a real MainViewModel on the
// virtual clock, with the recording logger, send function and shell of the model tests.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "theme_manager.hpp"
#include "view_environment.hpp"
#include "views_test_support.hpp"

namespace qv_test {

class ModalViewTest : public ViewModelTest {
  public:
    ModalViewTest() {
        testApplication();
        theme = quillmar::views::ThemeManager::create(dispatcher);
        shell.observe(*vm(), dispatcher);
        run();
    }

    quillmar::views::ViewEnvironment environment() { return {vm(), &dispatcher, &logger}; }

    // Runs queued main-queue work and posted toolkit events.
    void settle() {
        for (int round = 0; round < 10; ++round) {
            const auto ran = dispatcher.runUntilIdle();
            QCoreApplication::processEvents();
            if (ran == 0 && dispatcher.queuedCount() == 0) {
                break;
            }
        }
    }
    // Builds a content view on this test's model and theme and shows it.
    template <class View>
    std::unique_ptr<View> open() {
        auto view = std::make_unique<View>(environment(), *theme);
        view->show();
        settle();
        return view;
    }
    // A device event of the desktop app.
    void bluetooth(const std::string& type, const nlohmann::json& data) {
        deliver("bluetoothevent", {{"type", type}, {"data", data}});
        settle();
    }
    // Lets time pass on the virtual clock, with the toolkit's events in between.
    void pass(double seconds) {
        advanceSeconds(seconds);
        settle();
    }

    std::shared_ptr<quillmar::views::ThemeManager> theme;
};

// Saves the widget's picture under build/screenshots/<name>.png.
void saveScreenshot(QWidget& widget, const std::string& name);

}  // namespace qv_test
