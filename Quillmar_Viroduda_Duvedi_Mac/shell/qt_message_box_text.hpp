#pragma once
// The title and message of the shell's message boxes: plain text, never markup, and the message
// wide enough not to wrap to the title's width.

#include <QMessageBox>
#include <QString>

namespace quillmar {

void setMessageBoxText(QMessageBox& box, const QString& title, const QString& message);

}  // namespace quillmar
