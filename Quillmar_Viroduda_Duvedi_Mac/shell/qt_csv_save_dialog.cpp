/*
 * Each request creates a heap QFileDialog that deletes itself on close and reports through its
 * finished signal. The object keeps QPointers to these dialogs, which become null when a dialog is
 * deleted. That lets it prune closed dialogs here and delete the ones still open when it is
 * destroyed.
 */
#include "qt_csv_save_dialog.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <algorithm>

namespace quillmar {

QtCsvSaveDialog::~QtCsvSaveDialog() {
    for (const QPointer<QFileDialog>& dialog : dialogs_) {
        if (dialog) {
            // The dialog is disconnected first, so no completion runs for a dialog torn down here.
            QObject::disconnect(dialog, nullptr, nullptr, nullptr);
            delete dialog.data();
        }
    }
}

void QtCsvSaveDialog::begin(const std::string& proposedName, Completion completion) {
    std::erase_if(dialogs_, [](const QPointer<QFileDialog>& dialog) { return dialog.isNull(); });

    auto* dialog = new QFileDialog(nullptr, QStringLiteral("Export Logs as CSV"), QDir::homePath(),
                                   QStringLiteral("CSV files (*.csv)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // Above the floating panels, which stay on top themselves.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->selectFile(QString::fromStdString(proposedName));
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [dialog, completion = std::move(completion)](int result) {
            std::optional<std::filesystem::path> chosen;
            const QStringList files = dialog->selectedFiles();
            // A rejected dialog, or an accepted one with no selection, yields an empty optional.
            if (result == QDialog::Accepted && !files.isEmpty()) {
                // encodeName gives the file system's byte form of the name, and the path is built
                // from those bytes.
                chosen = std::filesystem::path(QFile::encodeName(files.front()).toStdString());
            }
            completion(std::move(chosen));
        });
    dialogs_.emplace_back(dialog);
    // open() returns without waiting, so begin returns while the dialog is shown, and the
    // completion runs later from finished.
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace quillmar
