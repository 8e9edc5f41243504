/*
 * Fills the card's whole fixed 400 × 500 rectangle with the theme's white over a soft drop shadow;
 * the card owns the content layout its panel fills.
 */
#include "modal_card.hpp"

#include <QPainter>

#include "shadow_cache.hpp"

namespace quillmar::views {

ModalCard::ModalCard(ThemeManager& theme, QWidget* parent)
    : QWidget(parent), theme_(theme), layout_(new QVBoxLayout(this)) {
    setFixedSize(kWidth, kHeight);
}

void ModalCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black at alpha 38 of 255, blurred 12 px and moved 6 px down.
    const DropShadow shadow{QColor(0, 0, 0, 38), 12, QPointF(0, 6)};
    fillRoundedWithShadow(painter, rect(), kCornerRadius, theme_.colors.whiteBodyffffff, &shadow,
                          devicePixelRatioF());
}

}  // namespace quillmar::views
