#pragma once
// The card every list and modal panel shows: 400 x 500, the theme's white, radius 12, a soft
// shadow. A panel's content view builds its widgets into the card's layout:
//
//     auto* card = new ModalCard(theme);
//     card->contentLayout()->addWidget(title);
//
// Presses on the card's background (not taken by a child) move the panel.

#include <QVBoxLayout>
#include <QWidget>

#include "theme_manager.hpp"

namespace quillmar::views {

class ModalCard : public QWidget {
  public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 500;
    static constexpr qreal kCornerRadius = 12;

    explicit ModalCard(ThemeManager& theme = ThemeManager::shared(), QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return layout_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ThemeManager& theme_;
    QVBoxLayout* layout_;
};

}  // namespace quillmar::views
