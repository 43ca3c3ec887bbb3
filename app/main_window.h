#pragma once

// The main window: its two numbered steps with their controls, the dispatch of the three
// buttons' clicks, the preview and the saving, and the way the program ends.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/control_handles.h"
#include "app/save_dialog.h"
#include "app/toolkit/ui_toolkit.h"
#include "app/window_pair.h"
#include "picture/write/picture_writer.h"

namespace app {

class FeedbackLabel;
class HarvestControl;
class PictureViewer;
class PreviewWindow;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // Created from its form; its created handler builds the controls. Deletes itself once the
    // user has confirmed closing it; the program ends with it.
    MainWindow();
    ~MainWindow() override;

    UiToolkit& Toolkit() { return toolkit_; }
    const ControlHandles& Handles() const { return handles_; }
    HarvestControl& Harvest() { return *harvest_; }
    WindowPair& Pair() { return pair_; }
    // Null until the first preview.
    PreviewWindow* Preview() const { return preview_; }
    // The whole picture in a window of its own; null until first asked for.
    PictureViewer* Viewer() const { return viewer_; }

    // Opens the whole picture of the preview in its own window (the preview menu's
    // "查看整幅图片").
    void ShowWholePicture();
    // Puts the preview's picture on the clipboard ("复制图片").
    void CopyPicture();
    // Saves the preview's picture as PNG or JPEG through a dialog for that format ("另存为 PNG…",
    // "另存为 JPEG…").
    void SavePictureAsPng();
    void SavePictureAsJpeg();
    // Saves the styled group photo of the members the preview shows, as PNG or JPEG by the
    // chosen name ("另存为合影海报…").
    void SavePictureAsPoster();
    // Asks for a target picture and saves the members the preview shows as its mosaic, every
    // member once at the preview's face size, as PNG or JPEG by the chosen name
    // ("另存为头像拼图…").
    void SavePictureAsMosaic();

  protected:
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnMainWindowCreated();
    void OnButtonClick(int kind, int event, ControlHandle handle, int x, int y, int, int, int);
    // Why the layout's canvas is too large for this machine; empty when it fits.
    QString PreviewSizeRefusal();
    void ShowPreview();
    // The whole-picture window of the preview, made when first needed.
    PictureViewer& OpenViewer();
    // Whether the preview shows the members of the current run; if not, tells the user that
    // `what` needs a preview first.
    bool PreviewHasCurrentMembers(const QString& what);
    // Asks for a PNG or JPEG name, proposing the forum's, and has `save` write the picture
    // there, telling the user when it could not be saved. Used by the poster and the mosaic.
    void SaveDrawnPictureAs(const std::function<picture::WriteResult(const std::string&)>& save);
    void SavePicture();
    // Asks for a name through `dialog` and saves the preview there in `format`, or with none
    // in the format the chosen name's extension says (BMP for any other name), telling the user
    // of a failure.
    void SavePreviewAs(SaveDialog& dialog, std::optional<picture::PictureFormat> format);
    void OnMainWindowMoved();
    bool OnMainWindowCloseQuery();
    void OnMainWindowDestroy();

    UiToolkit toolkit_;
    ControlHandles handles_;
    SaveDialog saveDialog_;    // `通用对话框1`
    FeedbackLabel* feedback_;  // `标签1`
    WindowPair pair_;
    PreviewWindow* preview_ = nullptr;
    PictureViewer* viewer_ = nullptr;
    std::unique_ptr<HarvestControl> harvest_;
    bool askingToClose_ = false;
};

}  // namespace app
