/*
 * Builds the theme's fonts and its shared manager, and decides dark mode from the application
 * palette. create() posts the dark-mode check to the dispatcher's main queue. The posted task
 * holds a shared pointer, so the manager lives until the check runs. shared() wraps one create()
 * call in a static that lasts for the whole process.
 */
#include "theme_manager.hpp"

#include <QGuiApplication>
#include <QPalette>

#include "dispatch/thread_dispatcher.hpp"

namespace quillmar::views {

namespace {

QFont pixelFont(int pixels, QFont::Weight weight) {
    QFont font;
    // Each text style is a size in pixels rather than points, with the default family.
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

MainFont::MainFont()
    : headline(pixelFont(13, QFont::Bold)),
      subheadline(pixelFont(11, QFont::Normal)),
      body(pixelFont(13, QFont::Normal)),
      caption(pixelFont(10, QFont::Normal)),
      button(pixelFont(14, QFont::Medium)) {}

ThemeManager& ThemeManager::shared() {
    // Never destroyed: views may still read it while the process exits.
    static auto* const instance =
        new std::shared_ptr<ThemeManager>(create(dispatch::processDispatcher()));
    return **instance;
}

std::shared_ptr<ThemeManager> ThemeManager::create(dispatch::Dispatcher& dispatcher) {
    auto manager = std::make_shared<ThemeManager>(Token{}, dispatcher);
    // The palette is only meaningful once the application runs its main queue.
    dispatcher.mainQueue()->async([manager] { manager->updateDarkMode(); });
    return manager;
}

ThemeManager::ThemeManager(Token, dispatch::Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

void ThemeManager::updateDarkMode() {
    // Without an application object there is no palette to read, so the manager stays light.
    bool dark = false;
    if (QGuiApplication::instance() != nullptr) {
        const QPalette palette = QGuiApplication::palette();
        // Dark means light text on a darker window, e.g. a window lightness of 30 under a text
        // lightness of 220.
        dark = palette.color(QPalette::Window).lightness() <
               palette.color(QPalette::WindowText).lightness();
    }
    isDarkMode = dark;
}

}  // namespace quillmar::views
