/*
 * Draws a few simple symbols as vector paths into transparent pixmaps at twice their logical size,
 * and builds the flat tool buttons of the credential list around those or around cached asset
 * pixmaps. Every drawn symbol uses one pen colour scaled to the icon side. makeSymbolButton sets
 * the button's icon size before setSymbol reads it back, so a symbol can later be redrawn in
 * another colour at the same size.
 */
#include "credential_list_icons.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "icon_cache.hpp"

namespace quillmar::views {

namespace {

// A 16-point icon becomes a 32 x 32 pixmap with device pixel ratio 2, so painting still uses
// logical coordinates.
constexpr qreal kRenderScale = 2;  // sharp on doubled displays

// All coordinates are fractions of s, the logical side; the pen is s / 12 wide, so about 1.33 for
// a 16-point icon.
void drawSymbol(QPainter& p, Symbol symbol, const QColor& colour, qreal s) {
    QPen pen(colour, s / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
        case Symbol::eye:
        case Symbol::eyeSlash: {
            QPainterPath eye;
            // Two quadratic curves meet at the left and right corners at mid height, making the
            // almond outline.
            eye.moveTo(s * 0.06, s * 0.5);
            eye.quadTo(s * 0.5, s * 0.02, s * 0.94, s * 0.5);
            eye.quadTo(s * 0.5, s * 0.98, s * 0.06, s * 0.5);
            p.drawPath(eye);
            // The brush is set only after the outline is drawn, so only the pupil is filled.
            p.setBrush(colour);
            p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.14, s * 0.14);
            if (symbol == Symbol::eyeSlash) {
                p.drawLine(QPointF(s * 0.15, s * 0.1), QPointF(s * 0.85, s * 0.9));
            }
            break;
        }
        case Symbol::arrowClockwise: {
            const QRectF box(s * 0.15, s * 0.15, s * 0.7, s * 0.7);
            // Qt arc angles are in sixteenths of a degree: the arc starts at 100 degrees and
            // sweeps 300 counter-clockwise to 40, leaving a gap at the upper right that the arrow
            // head fills.
            p.drawArc(box, 100 * 16, 300 * 16);
            p.setBrush(colour);
            QPolygonF head;
            head << QPointF(s * 0.5, s * 0.02) << QPointF(s * 0.68, s * 0.15)
                 << QPointF(s * 0.5, s * 0.28);
            p.drawPolygon(head);
            break;
        }
        case Symbol::magnifyingGlass:
            p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.55, s * 0.55));
            p.drawLine(QPointF(s * 0.58, s * 0.58), QPointF(s * 0.9, s * 0.9));
            break;
        case Symbol::xmarkCircle:
            // The disc is filled with no outline, and the cross is always drawn in white over it,
            // whatever colour is passed.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
            p.setPen(QPen(Qt::white, s / 10, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
            p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
            break;
    }
}

void configureFlat(QToolButton& button, int side) {
    button.setAutoRaise(true);
    button.setIconSize(QSize(side, side));
    // The button is 4 pixels larger than its icon on each axis, so a 16-point icon sits in a 20 x
    // 20 button.
    button.setFixedSize(side + 4, side + 4);
    button.setCursor(Qt::PointingHandCursor);
    // No focus, so clicking the button does not take keyboard focus away from the field being
    // typed into.
    button.setFocusPolicy(Qt::NoFocus);
    button.setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
}

}  // namespace

QIcon symbolIcon(Symbol symbol, const QColor& colour, int side) {
    QPixmap pixmap(QSize(side, side) * kRenderScale);
    pixmap.setDevicePixelRatio(kRenderScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSymbol(painter, symbol, colour, side);
    // Painting is finished before the pixmap is turned into an icon.
    painter.end();
    return QIcon(pixmap);
}

QToolButton* makeIconButton(const QString& asset, QWidget* parent, int side) {
    auto* button = new QToolButton(parent);
    configureFlat(*button, side);
    button->setIcon(QIcon(iconPixmap(asset, QSize(side, side), kRenderScale)));
    return button;
}

QToolButton* makeSymbolButton(Symbol symbol, const QColor& colour, QWidget* parent, int side) {
    auto* button = new QToolButton(parent);
    configureFlat(*button, side);
    // setSymbol reads the icon size set by configureFlat, so that call must come first.
    setSymbol(*button, symbol, colour);
    return button;
}

void setSymbol(QToolButton& button, Symbol symbol, const QColor& colour) {
    // Only the width is used; every symbol is drawn square.
    button.setIcon(symbolIcon(symbol, colour, button.iconSize().width()));
}

// alphaF is a fraction from 0 to 1, as the style sheet's rgba expects; opaque red gives "color:
// rgba(255, 0, 0, 1);".
QString colourStyle(const QColor& colour) {
    return QStringLiteral("color: rgba(%1, %2, %3, %4);")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

}  // namespace quillmar::views
