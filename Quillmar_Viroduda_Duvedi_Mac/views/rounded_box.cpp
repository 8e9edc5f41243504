/*
 * Paints a rounded rectangle behind the widget's children; setFill swaps the fill colour and
 * schedules a repaint so the new colour shows.
 */
#include "rounded_box.hpp"

#include <QPainter>
#include <QPainterPath>

namespace quillmar::views {

RoundedBox::RoundedBox(QColor fill, QColor stroke, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), fill_(fill), stroke_(stroke), cornerRadius_(cornerRadius) {}

void RoundedBox::setFill(QColor fill) {
    fill_ = fill;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke of width 1 sits on the half pixel inside the edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A fully transparent stroke colour means no pen at all, so only the fill is drawn.
    painter.setPen(stroke_.alpha() == 0 ? QPen(Qt::NoPen) : QPen(stroke_, 1));
    painter.setBrush(fill_);
    painter.drawRoundedRect(shape, cornerRadius_, cornerRadius_);
}

}  // namespace quillmar::views
