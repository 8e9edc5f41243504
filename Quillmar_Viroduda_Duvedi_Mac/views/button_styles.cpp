#include "button_styles.hpp"

#include <QSizePolicy>

namespace quillmar::views {

namespace {

QString rgba(const QColor& color, qreal opacity = 1.0) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF() * opacity);
}

void applyCommon(QAbstractButton& button, const ThemeManager& theme, const QString& sheet) {
    button.setFont(theme.fonts.button);
    button.setFixedHeight(PrimaryButtonStyle::kHeight);
    button.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button.setStyleSheet(sheet);
}

}  // namespace

void PrimaryButtonStyle::apply(QAbstractButton& button, const ThemeManager& theme) {
    const QColor& blue = theme.colors.bluePrimary1f62ff;
    applyCommon(button, theme,
                QStringLiteral("QAbstractButton { color: white; background-color: %1;"
                               " border: none; border-radius: 8px; }"
                               " QAbstractButton:pressed { background-color: %2; }")
                    .arg(rgba(blue), rgba(blue, kPressedFillOpacity)));
}

void SecondaryButtonStyle::apply(QAbstractButton& button, const ThemeManager& theme) {
    const QColor& blue = theme.colors.bluePrimary1f62ff;
    applyCommon(button, theme,
                QStringLiteral("QAbstractButton { color: %1; background-color: %2;"
                               " border: 1px solid %1; border-radius: 8px; }")
                    .arg(rgba(blue), rgba(theme.colors.whiteBodyffffff)));
}

}  // namespace quillmar::views
