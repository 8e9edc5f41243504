#pragma once
// The two looks of the form buttons, applied to any QAbstractButton (normally a QPushButton):
//
//     auto* save = new QPushButton(QObject::tr("Save"));
//     PrimaryButtonStyle::apply(*save, theme);    // filled blue, white text
//     SecondaryButtonStyle::apply(*cancel, theme);  // outlined blue on white
//
// Both are 36 px high and take the full width they are offered; the primary fill dims to 0.8
// while pressed (the label stays opaque), the secondary has no pressed look.

#include <QAbstractButton>

#include "theme_manager.hpp"

namespace quillmar::views {

// A colour as a style-sheet "rgba(...)" value, its alpha multiplied by `opacity`.
QString cssRgba(const QColor& color, qreal opacity = 1.0);

struct PrimaryButtonStyle {
    static constexpr int kHeight = 36;
    static constexpr qreal kPressedFillOpacity = 0.8;
    static constexpr qreal kDisabledOpacity = 0.5;
    static void apply(QAbstractButton& button, const ThemeManager& theme = ThemeManager::shared());
};

struct SecondaryButtonStyle {
    static constexpr int kHeight = 36;
    static constexpr qreal kDisabledOpacity = 0.5;
    static void apply(QAbstractButton& button, const ThemeManager& theme = ThemeManager::shared());
};

}  // namespace quillmar::views
