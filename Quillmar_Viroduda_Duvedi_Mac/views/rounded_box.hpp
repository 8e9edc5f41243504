#pragma once
// A container that paints a rounded rectangle filled with one colour and stroked with another
// behind its children: the boxes of the credential list (rows, field rows, the search bar).

#include <QColor>
#include <QWidget>

namespace quillmar::views {

class RoundedBox : public QWidget {
  public:
    RoundedBox(QColor fill, QColor stroke, qreal cornerRadius, QWidget* parent = nullptr);
    void setFill(QColor fill);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    QColor stroke_;
    qreal cornerRadius_;
};

}  // namespace quillmar::views
