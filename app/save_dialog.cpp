#include "app/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

namespace app {

namespace {

// Refuses a name in a folder that does not exist, and stays open for another. Opens centred
// over its owner's window, within the screen's available area.
class SaveFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

  protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (!event->spontaneous() && parentWidget() != nullptr) {
            CentreOver(*parentWidget()->window());
        }
    }

  private:
    // Qt places a dialog before its layout has settled on a size, and keeps it on the screen by
    // pushing it off its owner's middle; near a screen edge the dialog is made smaller instead
    // (not below its smallest size) so that it stays centred.
    void CentreOver(const QWidget& owner) {
        const QRect area = owner.screen()->availableGeometry();
        const QPoint centre = owner.frameGeometry().center();
        const QSize frameExtra = frameGeometry().size() - size();
        const QSize room(2 * std::min(centre.x() - area.left(), area.right() - centre.x()) + 1,
                         2 * std::min(centre.y() - area.top(), area.bottom() - centre.y()) + 1);
        resize(size().boundedTo(room - frameExtra).expandedTo(minimumSizeHint()));
        QRect frame = frameGeometry();
        frame.moveCenter(centre);
        const int left =
            std::max(std::min(frame.left(), area.right() + 1 - frame.width()), area.left());
        const int top =
            std::max(std::min(frame.top(), area.bottom() + 1 - frame.height()), area.top());
        move(left, top);
    }

  public:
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
