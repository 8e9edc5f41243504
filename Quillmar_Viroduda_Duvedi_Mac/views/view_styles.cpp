/*
 * StyledContainer places its content in a vertical layout padded horizontally by its ViewStyle,
 * and its paintEvent paints the rounded background and optional shadow itself. The three style
 * functions supply the values, and the wrapper functions build a container from them.
 */
#include "view_styles.hpp"

#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace quillmar::views {

StyledContainer::StyledContainer(const ViewStyle& style, QWidget* content, QWidget* parent)
    : QWidget(parent), style_(style) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style.horizontalPadding, 0, style.horizontalPadding, 0);
    // With null content the container is empty but still paints its background.
    if (content != nullptr) {
        layout->addWidget(content);
    }
}

void StyledContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRoundedWithShadow(painter, rect(), style_.cornerRadius, style_.background,
                          style_.shadow ? &*style_.shadow : nullptr, devicePixelRatioF());
}

ViewStyle commonViewStyle() {
    // A temporary QWidget lends its style's left layout margin as the horizontal padding.
    const int padding = QWidget().style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    return {Qt::white, 10, padding, std::nullopt};
}

ViewStyle windowViewStyle() {
    return {Qt::transparent, 8, 0, std::nullopt};
}

ViewStyle floatingWindowViewStyle() {
    // The platform's thinnest frosted material, approximated by translucent white.
    return {QColor(255, 255, 255, 179), 12, 0, DropShadow{QColor(0, 0, 0, 26), 8, QPointF(0, 4)}};
}

QWidget* commonStyle(QWidget* content) {
    return new StyledContainer(commonViewStyle(), content);
}

QWidget* windowStyle(QWidget* content) {
    return new StyledContainer(windowViewStyle(), content);
}

QWidget* floatingWindowStyle(QWidget* content) {
    return new StyledContainer(floatingWindowViewStyle(), content);
}

}  // namespace quillmar::views
