/*
 * Builds the floating strip of four action buttons with a caption over them, and keeps both in
 * step with the model's connection and login flags. The constructor reads both flags, applies them
 * once, then subscribes on the main queue. Each callback passes its new value, together with the
 * other remembered flag, to apply, which sets the row's opacity, clickability and caption. The
 * buttons other than Add check the connection first and then run their model step later on the
 * main queue, guarded so that a destroyed view does nothing.
 */
#include "action_strip_window_view.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

#include "action_button.hpp"
#include "shadow_cache.hpp"

namespace quillmar::views {

ActionStripWindowView::ActionStripWindowView(ViewEnvironment environment, ThemeManager& theme,
                                             QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      theme_(theme),
      row_(new QWidget(this)),
      rowOpacity_(new QGraphicsOpacityEffect(row_)),
      caption_(new QLabel(this)) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);

    const auto model = environment_.model;
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    // Add calls the model directly, without the connection check or deferral the other buttons
    // use, and it captures the model pointer rather than this.
    layout->addWidget(new ActionButton(
        QStringLiteral("add-circle-black"), QStringLiteral("add-circle-black_whitestroke"),
        [model] { model->showAddCredential(); }, theme_, row_));
    layout->addWidget(new ActionButton(
        QStringLiteral("clipboard-text"), QStringLiteral("clipboard-text_white_stroke"),
        [this] { runIfConnected([](MainViewModel& m) { m.showCredentialList(); }); }, theme_,
        row_));
    layout->addWidget(new ActionButton(
        QStringLiteral("ID-card"), QStringLiteral("ID-card_whitestroke"),
        [this] { runIfConnected([](MainViewModel& m) { m.showUserDetails(); }); }, theme_, row_));
    layout->addWidget(new ActionButton(
        QStringLiteral("fingerprint_2"), QStringLiteral("fingerprint_2_whitestroke"),
        [this] { openBiometric(); }, theme_, row_));
    // Four buttons and three gaps (228) centred; the padding of 14 would not fit in 252.
    const QSize rowSize(4 * ActionButton::kSide + 3 * kSpacing, ActionButton::kSide);
    row_->setObjectName(QStringLiteral("buttonRow"));
    // The row is centred by halving the spare width and height; integer division drops an odd
    // remainder.
    row_->setGeometry(
        QRect(QPoint((kWidth - rowSize.width()) / 2, (kHeight - rowSize.height()) / 2), rowSize));
    // setGraphicsEffect gives row_ ownership of the effect, which already has row_ as its parent.
    row_->setGraphicsEffect(rowOpacity_);

    caption_->setObjectName(QStringLiteral("statusCaption"));
    caption_->setFont(theme_.fonts.caption);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setGeometry(rect());
    // The caption covers the whole strip but lets mouse events through.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);

    connected_ = model->isConnected.get();
    authenticated_ = model->isAuthenticated.get();
    // applied_ is still false here, so this first call sets everything even though the members
    // already hold the same flags.
    apply(connected_, authenticated_);

    // The QPointer turns any callback that arrives after the view is destroyed into a no-op.
    QPointer<ActionStripWindowView> guard(this);
    const auto& queue = environment_.dispatcher->mainQueue();
    subscriptions_.push_back(model->isConnected.subscribe(queue, [guard](const bool& value) {
        if (guard) {
            // apply needs both flags, so each callback pairs its new value with the other stored
            // flag.
            guard->apply(value, guard->authenticated_);
        }
    }));
    subscriptions_.push_back(model->isAuthenticated.subscribe(queue, [guard](const bool& value) {
        if (guard) {
            guard->apply(guard->connected_, value);
        }
    }));
}

void ActionStripWindowView::apply(bool connected, bool authenticated) {
    // After the first application, a call with unchanged flags does nothing.
    if (applied_ && connected == connected_ && authenticated == authenticated_) {
        return;
    }
    applied_ = true;
    connected_ = connected;
    authenticated_ = authenticated;
    const bool enabled = isRowEnabled();
    rowOpacity_->setOpacity(enabled ? 1.0 : kDisabledOpacity);
    // An effect draws through an offscreen copy; at full opacity it is only cost.
    rowOpacity_->setEnabled(!enabled);
    // While disabled, the row ignores the mouse, so its buttons cannot be pressed.
    row_->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    QPalette palette = caption_->palette();
    // Not connected takes precedence over not logged in: a disconnected strip always shows
    // "Desktop not connected" in red.
    if (!connected) {
        caption_->setText(QStringLiteral("Desktop not connected"));
        palette.setColor(QPalette::WindowText, kErrorRed);
    } else if (!authenticated) {
        caption_->setText(QStringLiteral("Login to desktop"));
        palette.setColor(QPalette::WindowText, theme_.colors.grayBody6e737c);
    } else {
        caption_->clear();
    }
    caption_->setPalette(palette);
    caption_->setVisible(!enabled);
    update();
}

void ActionStripWindowView::runIfConnected(void (*step)(MainViewModel&)) {
    // When ensureConnected returns false, no step is queued.
    if (environment_.model->ensureConnected()) {
        later(step);
    }
}

void ActionStripWindowView::later(void (*step)(MainViewModel&)) {
    QPointer<ActionStripWindowView> guard(this);
    // The step runs on a later turn of the main queue, after the button's release handler has
    // returned. It is a plain function pointer, so it captures nothing and reaches the model only
    // through the guarded view.
    environment_.dispatcher->mainQueue()->async([guard, step] {
        if (guard) {
            step(*guard->environment_.model);
        }
    });
}

void ActionStripWindowView::openBiometric() {
    // The return-to-list flag is cleared only when the connection check passes.
    if (!environment_.model->ensureConnected()) {
        return;
    }
    // Cleared at once: the biometric view opened from here does not return to the list.
    environment_.model->bleAuthReturnToList = false;
    later([](MainViewModel& m) { m.showBiometric(); });
}

void ActionStripWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The shadow colour is black at an alpha of 31 out of 255, about 12 percent.
    const DropShadow shadow{QColor(0, 0, 0, 31), 8, QPointF(0, 4)};
    fillRoundedWithShadow(painter, rect(), kCornerRadius, theme_.colors.white, &shadow,
                          devicePixelRatioF());
}

}  // namespace quillmar::views
