/*
 * Hosts PreviewCanvas and serves as the collage layout's view. It takes window sizes, canvas sizes
 * and draw requests, clamped to kMaxExtent, and records each drawn cell so a tooltip can name the
 * member under the pointer. The asked window size is kept in laidOut_ and shown only as far as the
 * screen's available area allows. One picture is made by ClearCanvas, then the drawing calls, then
 * PictureDrawn with the members indexed as the cells. Creation and moves are passed to the
 * WindowPair.
 */
#include "app/preview_window.h"

#include <QCloseEvent>
#include <QMenu>
#include <QScreen>
#include <algorithm>

#include "app/member_texts.h"
#include "app/preview_canvas.h"
#include "app/program_icon.h"
#include "app/runtime_services.h"
#include "app/taskbar_hint.h"
#include "app/window_pair.h"

namespace app {

PreviewWindow::PreviewWindow(WindowPair& pair, QWidget* owner)
    // A tool window: the window manager keeps it above its owner and minimises it with it.
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      pair_(pair),
      canvas_(new PreviewCanvas(this, 216, 200)),
      menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(owner != nullptr ? owner->windowTitle() : QString());
    setWindowIcon(ProgramIcon());
    setGeometry(50, 50, 213, 198);
    // Until the layout writes a size, the window's own size is what ReadWindowWidth returns.
    laidOut_ = size();
    canvas_->move(0, 0);
    connect(canvas_, &PreviewCanvas::LeftDown, this, &PreviewWindow::OnCanvasLeftDown);
    menu_->setObjectName(QStringLiteral("previewMenu"));
    // Entries are added from outside at any time, so their state is set as the menu opens.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        for (QAction* entry : menu_->actions()) {
            entry->setEnabled(hasPicture_);
        }
    });
    connect(canvas_, &PreviewCanvas::MenuRequested, menu_, [this](QPoint at) {
        // A menu with no entries does not open.
        if (!menu_->isEmpty()) {
            menu_->popup(at);
        }
    });
    canvas_->SetToolTipSource([this](QPoint at) { return ToolTipAt(at); });
    KeepOffTaskBar(*this);
    OnPreviewCreated();
}

void PreviewWindow::ClearCanvas() {
    hasPicture_ = false;
    cells_.Clear();
    members_.clear();
    canvas_->ClearCanvas();
}

void PreviewWindow::PictureDrawn(std::vector<harvest::MemberRecord> members) {
    members_ = std::move(members);
    // A picture counts only if the memory picture held and at least one cell was drawn; otherwise
    // the menu entries open disabled.
    hasPicture_ = canvas_->HasPictureMemory() && cells_.Count() > 0;
    emit NewPicture();
}

QString PreviewWindow::ToolTipAt(QPoint canvasPoint) const {
    const auto member = cells_.MemberAt(canvasPoint);
    // A cell index beyond the member list gives no tooltip rather than reading past it.
    if (!member || *member >= members_.size()) {
        return {};
    }
    return CellToolTip(members_[*member]);
}

void PreviewWindow::TakeLaidOutSize() {
    // The available area is taken from the screen the owner is on, or this window's when it has
    // none.
    const QWidget* main = parentWidget() != nullptr ? parentWidget() : this;
    const QRect area = main->screen()->availableGeometry();
    QSize shown = laidOut_;
    if (shown.width() > area.width() || shown.height() > area.height()) {
        // From where it stands to the area's far edges; a window outside the area may take the
        // whole area's size.
        const QPoint at = frameGeometry().topLeft();
        // Traced: on an area 1920 wide starting at 0, a window at x 1500 has 420 of room. At x
        // 2000 the room works out to -80, so the whole 1920 may be used.
        const auto room = [](int fromHere, int whole) { return fromHere >= 1 ? fromHere : whole; };
        shown = shown.boundedTo(
            QSize(room(std::min(area.width(), area.right() + 1 - at.x()), area.width()),
                  room(std::min(area.height(), area.bottom() + 1 - at.y()), area.height())));
    }
    WriteProperty(*this, Property::Width, shown.width());
    WriteProperty(*this, Property::Height, shown.height());
}

void PreviewWindow::WriteWindowWidth(int width) {
    // laidOut_ keeps the asked size even when a smaller one is shown, so reads return what the
    // layout wrote.
    laidOut_.setWidth(std::clamp(width, 0, kMaxExtent));
    TakeLaidOutSize();
}

int PreviewWindow::ReadWindowWidth() {
    return laidOut_.width();
}

void PreviewWindow::WriteWindowHeight(int height) {
    laidOut_.setHeight(std::clamp(height, 0, kMaxExtent));
    TakeLaidOutSize();
}

void PreviewWindow::WriteCanvasWidth(int width) {
    // The canvas keeps its current height while its width changes.
    canvas_->SetCanvasSize(std::clamp(width, 0, kMaxExtent), canvas_->height());
}

int PreviewWindow::ReadCanvasWidth() {
    return ReadProperty(*canvas_, Property::Width);
}

void PreviewWindow::WriteCanvasHeight(int height) {
    canvas_->SetCanvasSize(canvas_->width(), std::clamp(height, 0, kMaxExtent));
}

bool PreviewWindow::DrawImage(int id, int x, int y, int width, int height) {
    // Without a memory picture, the draw is refused and no cell is recorded, so nothing claims a
    // face there.
    if (!canvas_->HasPictureMemory()) {
        return false;
    }
    canvas_->DrawImage(id, x, y, width, height);
    cells_.Add(x, y, width, height);
    return true;
}

void PreviewWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    OnPreviewMoved();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the close event keeps the window open.
    if (!OnPreviewCloseQuery()) {
        event->ignore();
    }
}

void PreviewWindow::OnPreviewCreated() {
    pair_.SetPreview(this);
    pair_.OnPreviewCreated();
}

void PreviewWindow::OnPreviewMoved() {
    pair_.OnPreviewMoved();
}

void PreviewWindow::OnCanvasLeftDown() {
    // Sends a non-client left press on the caption, so a press on the canvas drags the frameless
    // window as a title bar would.
    SendWindowMessage(*this, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

// It stays until the program ends, whoever asks (Alt+F4 included).
bool PreviewWindow::OnPreviewCloseQuery() {
    return false;
}

}  // namespace app
