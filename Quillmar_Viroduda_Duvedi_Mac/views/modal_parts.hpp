#pragma once
// Pieces the modal panels' content views share: the rounded, outlined box behind input fields
// and cards, texts in a font and colour, the card's header row and its scrolling body.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "theme_manager.hpp"

namespace quillmar::views {

// A rounded rectangle filled with one colour and outlined 1 px in another.
class BorderedBox : public QWidget {
  public:
    BorderedBox(QColor fill, QColor stroke, qreal radius, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    QColor stroke_;
    qreal radius_;
};

// The box of the cards: the theme's white outlined with its border colour, radius 12.
BorderedBox* makeCardBox(const ThemeManager& theme, QWidget* parent = nullptr);

QLabel* makeText(const QString& text, const QFont& font, const QColor& color,
                 QWidget* parent = nullptr);
void setTextColor(QLabel& label, const QColor& color);
QFont withWeight(QFont font, QFont::Weight weight);

// The title in the headline font and colour, then room for `trailing` (may be null) at the
// right; margins 24 left and right, `top` above and `bottom` below.
QWidget* makeHeader(const QString& title, const ThemeManager& theme, int top, int bottom,
                    QWidget* trailing = nullptr);

// A vertical scroll area without a frame, letting the card's white through, holding `content`.
QScrollArea* makeScrollBody(QWidget* content);

}  // namespace quillmar::views
