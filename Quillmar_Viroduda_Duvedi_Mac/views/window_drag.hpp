#pragma once
// Moves a top-level window with the pointer: the window keeps the offset between the global
// pointer and its position at the press. Global positions, because local ones jump while the
// window moves under the pointer.

#include <QPoint>
#include <QWidget>

namespace quillmar::views {

class WindowDrag {
  public:
    void begin(const QWidget& window, QPoint globalPointer) {
        offset_ = globalPointer - window.pos();
        active_ = true;
    }
    // Moves the window when a drag is in progress; false otherwise.
    bool follow(QWidget& window, QPoint globalPointer) const {
        if (active_) {
            window.move(globalPointer - offset_);
        }
        return active_;
    }
    void end() { active_ = false; }
    bool active() const { return active_; }

  private:
    QPoint offset_;
    bool active_ = false;
};

}  // namespace quillmar::views
