#include "app/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace app {

namespace {

// Refuses a name in a folder that does not exist, and stays open for another.
class SaveFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !files.first().isEmpty()) {
            const QFileInfo chosen(files.first());
            if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("%1\n路径不存在。请检查路径是否正确。")
                                         .arg(QDir::toNativeSeparators(chosen.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

QString QtFilter(const QString& filter) {
    // "description|pattern|description|pattern…" becomes Qt's "description (pattern);;…".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        entries << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    }
    return entries.join(QStringLiteral(";;"));
}

}  // namespace

bool ShowFileDialog(SaveDialog& dialog, QWidget* owner) {
    SaveFileDialog box(owner);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setNameFilter(QtFilter(dialog.Filter()));
    box.setDefaultSuffix(dialog.DefaultExtension());
    box.selectFile(dialog.FileName());
    if (box.exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList files = box.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) {
        return false;
    }
    dialog.SetFileName(QFileInfo(files.first()).absoluteFilePath());
    return true;
}

}  // namespace app
