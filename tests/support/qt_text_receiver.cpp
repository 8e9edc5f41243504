// A text edit for typing tests: its window is titled "receiver", and on every change it writes
// its whole text to the file given as the first argument (to a temporary file, then renamed, so
// readers never see half a text). It writes the empty text once it is shown and focused.

#include <QApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

namespace {

void writeText(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit edit;
    edit.setWindowTitle("receiver");
    edit.resize(500, 300);
    QObject::connect(&edit, &QPlainTextEdit::textChanged,
                     [&] { writeText(path, edit.toPlainText()); });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QTimer::singleShot(200, [&] { writeText(path, edit.toPlainText()); });
    return app.exec();
}
