#pragma once

// The preview window: frameless, owned by the main window, its canvas `画板1` covering it. As
// an owned window it stays above the main window, goes and comes back with it when it is
// minimised and restored, and has no task-bar entry of its own. It can be dragged by its
// picture and cannot be closed on its own. It takes the picture's size; a picture larger than
// the screen's available area gets a window that stays within that area where it stands, showing
// the picture's top-left part, so that the main window stays within reach beside it.

#include <QWidget>
#include <vector>

#include "app/collage_cells.h"
#include "harvest/member_record.h"
#include "picture/grid/collage_layout.h"

class QMenu;

namespace app {

class PreviewCanvas;
class WindowPair;

class PreviewWindow : public QWidget, public picture::CollageView {
    Q_OBJECT
  public:
    // Creates the window at its form's place and size; its created handler docks it.
    PreviewWindow(WindowPair& pair, QWidget* owner);

    PreviewCanvas& Canvas() const { return *canvas_; }
    // The right-click menu of the picture (see FillPreviewMenu).
    QMenu& Menu() const { return *menu_; }

    // A new picture begins: the canvas is cleared and the cells of the last one are forgotten.
    void ClearCanvas();
    // The layout has drawn the picture; `members` are the members of the avatar list it drew,
    // in the same order (empty when not known).
    void PictureDrawn(std::vector<harvest::MemberRecord> members);
    // The members of the picture drawn, in order (empty when not known), and where the layout
    // put each one's cell.
    const std::vector<harvest::MemberRecord>& Members() const { return members_; }
    const CollageCells& Cells() const { return cells_; }
    // At least one member's cell was drawn: there is a picture to save.
    bool HasPicture() const { return hasPicture_; }
    // Who sits at a place of the canvas, and why the cell is white when it is; empty for a
    // place that holds no member.
    QString ToolTipAt(QPoint canvasPoint) const;

    // The layout's view of the window and its canvas. The window's extents read back as the
    // layout wrote them, though the window itself may be smaller (see TakeLaidOutSize).
    void WriteWindowWidth(int width) override;
    int ReadWindowWidth() override;
    void WriteWindowHeight(int height) override;
    void WriteCanvasWidth(int width) override;
    int ReadCanvasWidth() override;
    void WriteCanvasHeight(int height) override;
    bool DrawImage(int id, int x, int y, int width, int height) override;

  signals:
    // A new picture is on the canvas.
    void NewPicture();

  protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnPreviewCreated();
    void OnPreviewMoved();
    void OnCanvasLeftDown();
    bool OnPreviewCloseQuery();
    // Gives the window the layout's size when the available area of the main window's screen
    // holds it; else no more than that area has from the window's place to its far edges.
    void TakeLaidOutSize();

    WindowPair& pair_;
    PreviewCanvas* canvas_;
    QMenu* menu_;
    // A picture of at least one member has been drawn since the canvas was last cleared: the
    // menu's entries act.
    bool hasPicture_ = false;
    // The window's size as the layout gave it, before the screen's limit.
    QSize laidOut_;
    CollageCells cells_;
    std::vector<harvest::MemberRecord> members_;
};

}  // namespace app
