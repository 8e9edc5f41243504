#pragma once
// Soft drop shadows, blurred once per shape, size and pixel ratio and then only copied: painting
// a panel never blurs. Main thread only.
//
//     const DropShadow s{.color = QColor(0, 0, 0, 46), .radius = 8, .offset = {0, 4}};
//     drawShadow(painter, shapeRect, cornerRadius, s, devicePixelRatioF());
//
// The shadow spreads `radius` pixels around the shape; the caller leaves room for it or accepts
// that the window edge cuts it.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace quillmar::views {

struct DropShadow {
    QColor color;
    qreal radius = 0;
    QPointF offset;
};

// A rounded rectangle's shadow; cornerRadius >= half the smaller side gives a circle's.
void drawShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius,
                const DropShadow& shadow, qreal devicePixelRatio);

// The shadow, when there is one, then the rounded shape filled over it.
void fillRoundedWithShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius,
                           const QColor& fill, const DropShadow* shadow, qreal devicePixelRatio);

}  // namespace quillmar::views
