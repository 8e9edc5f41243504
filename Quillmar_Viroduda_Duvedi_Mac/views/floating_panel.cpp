/*
 * Wraps one content widget in a top-level window whose behaviour depends on its PanelKind. The
 * logo and action strip are frameless, masked to their outline and refuse to close; the list and
 * modals get a title, report their close through onClose and then delete themselves. A left press
 * on a titled panel moves it through the window manager's system move, or through WindowDrag when
 * that move is unavailable. Moves and several window events call noticeFrameMargins, which fires
 * onFrameMarginsArrived once, the first time a titled panel has non-null frame margins.
 */
#include "floating_panel.hpp"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

namespace quillmar::views {

namespace {

// Every kind-dependent branch in this file keys off this test, so a kind counted as frameless here
// changes its close, drag and margin behaviour together.
bool isFrameless(PanelKind kind) {
    return kind == PanelKind::logo || kind == PanelKind::actionStrip;
}

}  // namespace

FloatingPanel::FloatingPanel(PanelKind kind, QWidget* content, const QString& title,
                             const QPainterPath& outline)
    : QWidget(nullptr), kind_(kind), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // The panel takes the content's size once, here, so the content must already have its final
    // size.
    setFixedSize(content->size());
    if (isFrameless(kind)) {
        // Not accepting focus and showing without activation leave keyboard focus with whichever
        // window had it when the logo or strip appears.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        if (!outline.isEmpty()) {
            // The outline is flattened to a polygon for the mask, and pixels outside the mask are
            // not part of the window; an empty outline leaves the window rectangular.
            setMask(QRegion(outline.toFillPolygon().toPolygon()));
        }
    } else {
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        setWindowTitle(title);
        // The list comes forward without taking the focus; modals activate themselves.
        setAttribute(Qt::WA_ShowWithoutActivating, kind == PanelKind::credentialList);
    }
}

FloatingPanel::~FloatingPanel() = default;

std::optional<QMargins> FloatingPanel::frameMargins() const {
    if (isFrameless(kind_)) {
        // Frameless kinds have no frame, so their margins are known at once as zero.
        return QMargins();
    }
    const QWindow* window = windowHandle();
    // Before the window is mapped there is no frame to read yet.
    if (window == nullptr || !window->isVisible()) {
        return std::nullopt;
    }
    const QMargins margins = window->frameMargins();
    // Zero margins count as not yet reported, so arrival is signalled only once a real frame is
    // seen.
    if (margins.isNull()) {
        return std::nullopt;
    }
    return margins;
}

void FloatingPanel::orderFront() {
    show();
    raise();
    if (kind_ == PanelKind::modal) {
        activateWindow();
    }
}

void FloatingPanel::closeEvent(QCloseEvent* event) {
    if (isFrameless(kind_)) {
        // Ignoring the request keeps the logo and strip alive; only their owner deletes them.
        event->ignore();
        return;
    }
    event->accept();
    if (onClose) {
        // The handler may drop its last reference to us: keep a copy while it runs.
        auto handler = onClose;
        handler(*this);
    }
    // Deletion is deferred to the event loop, so the handler above and the rest of this event
    // still run on a live object.
    deleteLater();
}

void FloatingPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    noticeFrameMargins();
    if (onMove) {
        onMove(*this);
    }
}

void FloatingPanel::mousePressEvent(QMouseEvent* event) {
    if (isFrameless(kind_) || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // If there is no native window or the system move is refused, WindowDrag follows the pointer
    // in mouseMoveEvent instead.
    if (windowHandle() == nullptr || !windowHandle()->startSystemMove()) {
        drag_.begin(*this, event->globalPosition().toPoint());
    }
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event) {
    // follow returns false when no manual drag is active, and the event then goes to the base
    // class.
    if (!drag_.follow(*this, event->globalPosition().toPoint())) {
        QWidget::mouseMoveEvent(event);
    }
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent* event) {
    // The manual drag is ended on any release, whatever the button.
    drag_.end();
    QWidget::mouseReleaseEvent(event);
}

bool FloatingPanel::event(QEvent* event) {
    // The base class runs first, so the margins are checked after the show, resize or expose has
    // taken effect.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            noticeFrameMargins();
            break;
        default:
            break;
    }
    return handled;
}

void FloatingPanel::noticeFrameMargins() {
    // Reported at most once per panel, and never for the frameless kinds.
    if (marginsReported_ || isFrameless(kind_) || !frameMargins()) {
        return;
    }
    marginsReported_ = true;
    if (onFrameMarginsArrived) {
        onFrameMarginsArrived(*this);
    }
}

}  // namespace quillmar::views
