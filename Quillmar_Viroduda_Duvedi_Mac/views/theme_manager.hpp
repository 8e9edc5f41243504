#pragma once
// The application's one colour set and font set. Every view takes a ThemeManager (the shared one
// unless a test hands it another) and reads `colors` and `fonts` by the names below:
//
//     ThemeManager& theme = ThemeManager::shared();
//     painter.setPen(theme.colors.blackBody14142b);
//     label->setFont(theme.fonts.headline);
//
// Colours and fonts never change after creation. `isDarkMode` is decided once, shortly after
// creation, on the main queue; nothing follows later appearance changes.

#include <QColor>
#include <QFont>
#include <memory>

#include "dispatch/dispatcher.hpp"
#include "published/published.hpp"

namespace quillmar::views {

// Error and warning texts of several views; deliberately not part of AppColors.
inline const QColor kErrorRed{239, 68, 68};

struct AppColors {
    QColor borderColor{128, 128, 128, 128};  // gray at alpha 0.5
    QColor accentBlue{0, 122, 255};          // system blue
    QColor lightBackground{Qt::white};
    QColor successGreen{40, 205, 65};  // system green
    QColor transparent{Qt::transparent};
    QColor white{Qt::white};
    QColor black{Qt::black};
    QColor gray{107, 114, 128};
    QColor gray2{229, 231, 235};
    QColor gray3{209, 213, 219};
    QColor gray4{156, 163, 175};
    QColor gray5{107, 114, 128};
    QColor gray6{75, 85, 99};
    QColor blue{31, 98, 255};
    QColor blue2{20, 120, 255};
    QColor blue3{10, 80, 255};
    QColor yellow{255, 204, 0};  // system yellow
    QColor yellow1{255, 204, 0};
    QColor green{40, 205, 65};  // system green
    QColor lowTextColor{156, 163, 175};
    QColor mediumTextColor{75, 85, 99};
    QColor highTextColor{17, 24, 39};
    QColor blackBody14142b{20, 20, 43};
    QColor bluePrimary1f62ff{31, 98, 255};
    QColor grayBorderEeeeee{238, 238, 238};
    QColor grayBody6e737c{110, 115, 124};
    QColor whiteBodyffffff{Qt::white};
};

// Sizes in pixels. `button` is the fixed size of the two button styles, not a text style.
struct MainFont {
    MainFont();
    QFont headline;     // 13, bold
    QFont subheadline;  // 11
    QFont body;         // 13
    QFont caption;      // 10
    QFont button;       // 14, medium
};

class ThemeManager : public std::enable_shared_from_this<ThemeManager> {
    struct Token {};

  public:
    // Created on first use with the process dispatcher; lives for the process.
    static ThemeManager& shared();
    // A manager whose dark-mode check runs on `dispatcher`'s main queue.
    static std::shared_ptr<ThemeManager> create(dispatch::Dispatcher& dispatcher);
    ThemeManager(Token, dispatch::Dispatcher& dispatcher);

    ThemeManager(const ThemeManager&) = delete;
    ThemeManager& operator=(const ThemeManager&) = delete;

    const MainFont fonts;
    const AppColors colors;
    published::Published<bool> isDarkMode{false};

    // Reads the application palette: dark when the window colour is darker than the text.
    void updateDarkMode();

    dispatch::Dispatcher& dispatcher() const { return dispatcher_; }

  private:
    dispatch::Dispatcher& dispatcher_;
};

}  // namespace quillmar::views
