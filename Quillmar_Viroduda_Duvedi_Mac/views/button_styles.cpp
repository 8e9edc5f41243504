/*
 * Builds the two button looks from the theme as Qt style sheets. Both share the font, the fixed
 * height and a horizontally expanding size policy. They differ only in the sheet's colours, each
 * derived from the theme's blue with its alpha scaled.
 */
#include "button_styles.hpp"

#include <QSizePolicy>

namespace quillmar::views {

namespace {

void applyCommon(QAbstractButton& button, const ThemeManager& theme, const QString& sheet) {
    button.setFont(theme.fonts.button);
    button.setFixedHeight(PrimaryButtonStyle::kHeight);
    button.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // This replaces any style sheet the button had before, so a call should come after any other
    // styling.
    button.setStyleSheet(sheet);
}

}  // namespace

// The colour's own alpha is multiplied, so opaque blue at 0.5 gives alpha 0.5, and a
// half-transparent colour at 0.5 gives 0.25.
QString cssRgba(const QColor& color, qreal opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF() * opacity);
}

void PrimaryButtonStyle::apply(QAbstractButton& button, const ThemeManager& theme) {
    const QColor& blue = theme.colors.bluePrimary1f62ff;
    applyCommon(button, theme,
                QStringLiteral("QAbstractButton { color: white; background-color: %1;"
                               " border: none; border-radius: 8px; }"
                               " QAbstractButton:pressed { background-color: %2; }"
                               " QAbstractButton:disabled { background-color: %3; }")
                    .arg(cssRgba(blue), cssRgba(blue, kPressedFillOpacity),
                         cssRgba(blue, kDisabledOpacity)));
}

void SecondaryButtonStyle::apply(QAbstractButton& button, const ThemeManager& theme) {
    const QColor& blue = theme.colors.bluePrimary1f62ff;
    applyCommon(button, theme,
                QStringLiteral("QAbstractButton { color: %1; background-color: %2;"
                               " border: 1px solid %1; border-radius: 8px; }"
                               " QAbstractButton:disabled { color: %3; border-color: %3; }")
                    .arg(cssRgba(blue), cssRgba(theme.colors.whiteBodyffffff),
                         cssRgba(blue, kDisabledOpacity)));
}

}  // namespace quillmar::views
