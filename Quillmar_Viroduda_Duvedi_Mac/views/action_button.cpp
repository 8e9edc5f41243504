/*
 * Implements the press-and-release behaviour of the strip's icon button. A press sets isPressed_,
 * which painting reads to choose the blue backing and the active picture. A release clears it and
 * runs the action only if the pointer is still inside. Hiding, disabling and losing the mouse grab
 * also clear it, all through setPressed, which repaints only on a real change.
 */
#include "action_button.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "icon_cache.hpp"

namespace quillmar::views {

ActionButton::ActionButton(QString icon, QString activeIcon, std::function<void()> action,
                           ThemeManager& theme, QWidget* parent)
    : QWidget(parent),
      icon_(std::move(icon)),
      activeIcon_(std::move(activeIcon)),
      action_(std::move(action)),
      theme_(theme) {
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    // The translucent background lets whatever lies behind show through outside the rounded
    // backing.
    setAttribute(Qt::WA_TranslucentBackground);
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture padded by 6 on every side fills the button.
    const QRectF backing = rect();
    if (isPressed_) {
        QPainterPath path;
        path.addRoundedRect(backing, kCornerRadius, kCornerRadius);
        painter.fillPath(path, theme_.colors.bluePrimary1f62ff);
    }
    const QRect iconRect(backing.toRect().adjusted(6, 6, -6, -6));
    painter.drawPixmap(iconRect, iconPixmap(isPressed_ ? activeIcon_ : icon_, iconRect.size(),
                                            devicePixelRatioF()));
}

void ActionButton::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored, so their events go on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setPressed(true);
}

void ActionButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press recorded runs nothing, for example after a hide or an ungrab has
    // already cleared the state.
    if (event->button() != Qt::LeftButton || !isPressed_) {
        event->ignore();
        return;
    }
    setPressed(false);
    // position() is in widget coordinates, so rect() tests whether the release happened over the
    // button itself.
    if (rect().contains(event->position().toPoint()) && action_) {
        // Last: the action may close the panel that holds this button.
        action_();
    }
}

void ActionButton::hideEvent(QHideEvent* event) {
    setPressed(false);
    QWidget::hideEvent(event);
}

void ActionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        setPressed(false);
    }
    QWidget::changeEvent(event);
}

bool ActionButton::event(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse) {
        setPressed(false);
    }
    return QWidget::event(event);
}

void ActionButton::setPressed(bool pressed) {
    // The widget repaints only on a change, so repeated clears from hide, disable and ungrab cost
    // nothing.
    if (isPressed_ != pressed) {
        isPressed_ = pressed;
        update();
    }
}

}  // namespace quillmar::views
