#pragma once

// The save dialog of the main window, `通用对话框1`: one filter entry "*.jpg", the default
// extension ".jpg", a question before an existing file is overwritten, and a folder that must
// exist. Its file-name property carries the proposed name in and the chosen path out. The
// preview's menu saves through dialogs of the same kind with their own filter and extension.

#include <QString>

class QWidget;

namespace app {

class SaveDialog {
  public:
    static constexpr const char* kFilter = "*.jpg|*.jpg";  // description|pattern
    static constexpr const char* kDefaultExtension = "jpg";

    SaveDialog() = default;
    // A dialog for another kind of file, with its own filter and default extension.
    SaveDialog(QString filter, QString defaultExtension)
        : filter_(std::move(filter)), defaultExtension_(std::move(defaultExtension)) {}

    QString Filter() const { return filter_; }
    QString DefaultExtension() const { return defaultExtension_; }

    // Property 10.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

  private:
    QString filter_ = QString::fromLatin1(kFilter);
    QString defaultExtension_ = QString::fromLatin1(kDefaultExtension);
    QString fileName_;
};

// Modal over `owner`. OK: true, the chosen full path in the file-name property. Cancel: false,
// the property unchanged.
bool ShowFileDialog(SaveDialog& dialog, QWidget* owner);

}  // namespace app
