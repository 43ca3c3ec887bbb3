#pragma once

// The save dialog of the main window, `通用对话框1`: one filter entry "*.jpg", the default
// extension ".jpg", a question before an existing file is overwritten, and a folder that must
// exist. Its file-name property carries the proposed name in and the chosen path out.

#include <QString>

class QWidget;

namespace app {

class SaveDialog {
  public:
    static constexpr const char* kFilter = "*.jpg|*.jpg";  // description|pattern
    static constexpr const char* kDefaultExtension = "jpg";

    // Property 10.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

  private:
    QString fileName_;
};

// Modal over `owner`. OK: true, the chosen full path in the file-name property. Cancel: false,
// the property unchanged.
bool ShowFileDialog(SaveDialog& dialog, QWidget* owner);

}  // namespace app
