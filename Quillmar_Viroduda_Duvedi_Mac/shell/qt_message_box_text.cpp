#include "qt_message_box_text.hpp"

#include <QLabel>
#include <algorithm>

namespace quillmar {
namespace {

constexpr int kMessageWidth = 360;

}  // namespace

void setMessageBoxText(QMessageBox& box, const QString& title, const QString& message) {
    box.setWindowTitle(title);
    // File names and system error texts are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(message);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        // Without a width of its own the message wraps to the title's width, a few words a line.
        informative->setMinimumWidth(
            std::min(informative->fontMetrics().horizontalAdvance(box.informativeText()) + 16,
                     kMessageWidth));
    }
}

}  // namespace quillmar
