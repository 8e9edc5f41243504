#pragma once
// The round logo (60 x 60): a yellow disc with the application's picture. A press within 18 px
// of its centre and a release over it is a tap, which folds the action strip out or in (asking
// the desktop app for the current page's passes when it opens); any other press drags the whole
// window with the pointer. Cursors: pointing hand over the centre disc, open hand elsewhere,
// closed hand while dragging.

#include <QPoint>
#include <QWidget>

#include "theme_manager.hpp"
#include "view_environment.hpp"
#include "window_drag.hpp"

namespace quillmar::views {

class LogoWindowView : public QWidget {
  public:
    static constexpr int kSide = 60;
    static constexpr qreal kClickZoneRadius = 18;

    explicit LogoWindowView(ViewEnvironment environment,
                            ThemeManager& theme = ThemeManager::shared(),
                            QWidget* parent = nullptr);

    // The button's action.
    void handleTap();
    // Within the click zone; `point` in this view's coordinates.
    bool isInClickZone(QPointF point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    enum class Press { none, tap, drag };
    void updateCursor(QPointF point);
    void endPress();

    const ViewEnvironment environment_;
    ThemeManager& theme_;
    Press press_ = Press::none;
    WindowDrag drag_;
};

}  // namespace quillmar::views
