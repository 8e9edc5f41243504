#pragma once
// The square icon button of the action strip (48 x 48): a 36 x 36 picture padded by 6 on a
// rounded backing that turns the theme's blue while pressed, when the picture also switches to
// `activeIcon`. The pressed look lasts from press to release, also when the pointer is dragged
// off; the action runs on a release over the button. A hidden, disabled or grab-losing button
// drops the pressed look. The pointing-hand cursor is the widget's own, so nothing needs popping.
//
//     auto* add = new ActionButton("add-circle-black", "add-circle-black_whitestroke",
//                                  [model] { model->showAddCredential(); }, theme, row);

#include <QString>
#include <QWidget>
#include <functional>

#include "theme_manager.hpp"

namespace quillmar::views {

class ActionButton : public QWidget {
  public:
    static constexpr int kSide = 48;
    static constexpr int kIconSide = 36;
    static constexpr qreal kCornerRadius = 12;

    ActionButton(QString icon, QString activeIcon, std::function<void()> action,
                 ThemeManager& theme = ThemeManager::shared(), QWidget* parent = nullptr);

    bool isPressed() const { return isPressed_; }
    QSize sizeHint() const override { return {kSide, kSide}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void setPressed(bool pressed);

    const QString icon_;
    const QString activeIcon_;
    const std::function<void()> action_;
    ThemeManager& theme_;
    bool isPressed_ = false;
};

}  // namespace quillmar::views
