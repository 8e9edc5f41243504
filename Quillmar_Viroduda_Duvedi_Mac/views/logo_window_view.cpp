/*
 * Draws the round logo and splits left-button presses into taps and drags. A press inside the
 * central click zone is a tap that fires on release inside the view; any other press drags the
 * whole window through WindowDrag. A tap on a collapsed logo first asks the model for a manual URL
 * fetch and then toggles expansion. While no press is active, the cursor shows which of the two a
 * press would start.
 */
#include "logo_window_view.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "icon_cache.hpp"
#include "shadow_cache.hpp"

namespace quillmar::views {

LogoWindowView::LogoWindowView(ViewEnvironment environment, ThemeManager& theme, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), theme_(theme) {
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
}

bool LogoWindowView::isInClickZone(QPointF point) const {
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Measured from the centre, so the zone is a circle of kClickZoneRadius.
    return std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= kClickZoneRadius;
}

void LogoWindowView::handleTap() {
    MainViewModel& model = *environment_.model;
    // The fetch is requested only when this tap is about to expand the logo.
    if (!model.isLogoExpanded.get()) {
        model.requestUrlFetchManual();
    }
    model.toggleLogoExpansion();
}

void LogoWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, kSide, kSide);
    // The shadow is drawn before the disc, so it shows only around its edge.
    drawShadow(painter, disc, kSide / 2.0, DropShadow{QColor(0, 0, 0, 46), 8, QPointF(0, 4)},
               devicePixelRatioF());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme_.colors.yellow1);
    painter.drawEllipse(disc);
    // The picture is inset by 2 from the disc's edges and clipped to a circle, so the square
    // icon's corners do not show.
    const QRectF picture(2, 2, 56, 56);
    QPainterPath clip;
    clip.addEllipse(picture);
    painter.setClipPath(clip);
    painter.drawPixmap(picture.toRect(), iconPixmap(QStringLiteral("icon-128x128"), QSize(56, 56),
                                                    devicePixelRatioF()));
}

void LogoWindowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (isInClickZone(event->position())) {
        press_ = Press::tap;
        return;
    }
    press_ = Press::drag;
    // The drag moves window(), the top-level panel, not this view.
    drag_.begin(*window(), event->globalPosition().toPoint());
    setCursor(Qt::ClosedHandCursor);
}

void LogoWindowView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.follow(*window(), event->globalPosition().toPoint())) {
        return;
    }
    // The cursor is updated only while no press is in progress.
    if (press_ == Press::none) {
        updateCursor(event->position());
    }
}

void LogoWindowView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A tap counts only when it is released within the view's rectangle; releasing outside drops
    // it.
    const bool tapped = press_ == Press::tap && rect().contains(event->position().toPoint());
    // The press is ended before the tap is handled, so the view is back to its idle state whatever
    // the tap sets off.
    endPress();
    updateCursor(event->position());
    if (tapped) {
        handleTap();
    }
}

void LogoWindowView::hideEvent(QHideEvent* event) {
    // Hiding mid-press drops the press and any drag, so a later release finds no tap.
    endPress();
    QWidget::hideEvent(event);
}

void LogoWindowView::updateCursor(QPointF point) {
    setCursor(isInClickZone(point) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
}

void LogoWindowView::endPress() {
    press_ = Press::none;
    drag_.end();
}

}  // namespace quillmar::views
