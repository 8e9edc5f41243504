#pragma once
// One top-level window of the accessory: the logo, the action strip, the credential list or a
// modal. It hosts a content view of a fixed size and reports closing, moving and the arrival
// of its frame margins to whoever manages it (FloatingPanels).
//
// Logo and strip: frameless, above other windows, never take the focus, ignore close requests,
// shaped to their outline so that no dark corner shows without a compositing manager.
// List and modals: titled, above other windows, focusable; a press on their background that no
// child takes moves the window (through the window manager, or by following the pointer when it
// offers no such move); a close is reported and the panel then deletes itself.

#include <QMargins>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

#include "window_drag.hpp"

namespace quillmar::views {

enum class PanelKind { logo, actionStrip, credentialList, modal };

class FloatingPanel : public QWidget {
  public:
    // `outline` (in content coordinates) shapes the frameless kinds; ignored for the others.
    FloatingPanel(PanelKind kind, QWidget* content, const QString& title,
                  const QPainterPath& outline = {});
    ~FloatingPanel() override;

    PanelKind kind() const { return kind_; }
    QWidget* content() const { return content_; }

    // Shown and not minimised.
    bool isShownAsVisible() const { return isVisible() && !isMinimized(); }
    // The window manager's frame around the content, once the panel has been mapped.
    std::optional<QMargins> frameMargins() const;

    // Shows without taking the focus (logo, strip, list) or raised and activated (modals).
    void orderFront();

    std::function<void(FloatingPanel&)> onClose;
    std::function<void(FloatingPanel&)> onMove;
    std::function<void(FloatingPanel&)> onFrameMarginsArrived;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void noticeFrameMargins();

    const PanelKind kind_;
    QWidget* const content_;
    bool marginsReported_ = false;
    // Used when the window manager cannot move the window for us.
    WindowDrag drag_;
};

}  // namespace quillmar::views
