/*
 * Builds the small widgets the modal panels combine. BorderedBox paints its own rounded, outlined
 * shape, and the free functions create styled labels, a header row and a scroll body. Each factory
 * returns a new widget, parented only when a parent is passed. makeHeader and makeScrollBody
 * always return parentless widgets, which the caller adds to a layout.
 */
#include "modal_parts.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillmar::views {

BorderedBox::BorderedBox(QColor fill, QColor stroke, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), stroke_(stroke), radius_(radius) {}

void BorderedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel centres the 1 px outline on whole pixels, so it stays crisp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    painter.fillPath(path, fill_);
    painter.setPen(QPen(stroke_, 1));
    painter.drawPath(path);
}

BorderedBox* makeCardBox(const ThemeManager& theme, QWidget* parent) {
    return new BorderedBox(theme.colors.white, theme.colors.borderColor, 12, parent);
}

QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text keeps a title or value that contains markup from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    setTextColor(*label, color);
    return label;
}

void setTextColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    // Returning early on an equal colour avoids setting the palette again for no change.
    if (palette.color(QPalette::WindowText) == color) {
        return;
    }
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// The font is taken by value, so the caller's font is unchanged; e.g. withWeight(theme.fonts.body,
// QFont::Bold) gives a bold 13 px copy.
QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

QWidget* makeHeader(const QString& title, const ThemeManager& theme, int top, int bottom,
                    QWidget* trailing) {
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(24, top, 24, bottom);
    layout->addWidget(makeText(title, theme.fonts.headline, theme.colors.blackBody14142b));
    // The stretch pushes `trailing` to the right edge; with no trailing widget the title simply
    // stays at the left.
    layout->addStretch(1);
    if (trailing) {
        layout->addWidget(trailing);
    }
    return header;
}

QScrollArea* makeScrollBody(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable keeps the content as wide as the viewport, and with the horizontal bar off the
    // content scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(content);
    // The card paints the white behind both (setWidget() turns the content's filling on).
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

}  // namespace quillmar::views
