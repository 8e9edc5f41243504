#pragma once
// Three ready-made containers any view can wrap its content in (none of ours does yet):
//
//     layout->addWidget(commonStyle(content));          // white, radius 10, default padding
//     layout->addWidget(windowStyle(content));          // clear, radius 8
//     layout->addWidget(floatingWindowStyle(content));  // frosted white, radius 12, shadow
//
// Each returns a new StyledContainer that owns `content` and paints the background behind it.

#include <QColor>
#include <QWidget>
#include <optional>

#include "shadow_cache.hpp"

namespace quillmar::views {

struct ViewStyle {
    QColor background;
    qreal cornerRadius = 0;
    int horizontalPadding = 0;
    std::optional<DropShadow> shadow;
};

class StyledContainer : public QWidget {
  public:
    StyledContainer(const ViewStyle& style, QWidget* content, QWidget* parent = nullptr);
    const ViewStyle& style() const { return style_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const ViewStyle style_;
};

ViewStyle commonViewStyle();
ViewStyle windowViewStyle();
ViewStyle floatingWindowViewStyle();

QWidget* commonStyle(QWidget* content);
QWidget* windowStyle(QWidget* content);
QWidget* floatingWindowStyle(QWidget* content);

}  // namespace quillmar::views
