/*
 * Builds the main window's toolkit controls, routes their clicks, and drives the harvest, preview,
 * viewer and saves from them. The constructor makes the feedback label and the HarvestControl,
 * which keeps references to toolkit_ and handles_, and only then does OnMainWindowCreated fill
 * handles_. OnButtonClick tells the three buttons apart by handle: start toggles the harvest by
 * its caption, preview draws into a PreviewWindow made on first use, and save writes its canvas.
 * Poster and mosaic saves first check that the preview still shows the current run's members.
 * Destruction stops the worker before the toolkit shuts down and avatars are released.
 */
#include "app/main_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <chrono>

#include "app/feedback_label.h"
#include "app/gbk_text.h"
#include "app/harvest_control.h"
#include "app/main_window_keys.h"
#include "app/memory_trim.h"
#include "app/mosaic_save.h"
#include "app/picture_viewer.h"
#include "app/poster_save.h"
#include "app/preview_canvas.h"
#include "app/preview_faces.h"
#include "app/preview_fit.h"
#include "app/preview_menu.h"
#include "app/preview_window.h"
#include "app/program_icon.h"
#include "app/runtime_services.h"
#include "app/save_failure_text.h"
#include "app/toolkit/skin_package.h"
#include "picture/grid/collage_layout.h"
#include "picture/image_registry.h"
#include "picture/write/save_picture.h"

namespace app {

namespace {

// One message for both incomplete-input boxes; only their titles differ.
const QString kIncomplete = QStringLiteral("请输入完整");

}  // namespace

// feedback_ is parented to this window and pair_ takes the window itself; the label exists before
// the HarvestControl that refers to it.
MainWindow::MainWindow() : feedback_(new FeedbackLabel(this)), pair_(*this) {
    setObjectName(QStringLiteral("MainWindow"));
    // An accepted close deletes the window, and its destroyed signal is what ends the application.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Mosaro 1.1"));
    setWindowIcon(ProgramIcon());
    // Tall enough for the second group box, which ends at y 315 (175 + 140).
    setGeometry(50, 50, 301, 329);
    // Made before the controls exist: until OnMainWindowCreated fills them, every handle it could
    // read from handles_ is still 0.
    harvest_ = std::make_unique<HarvestControl>(toolkit_, handles_, *feedback_);
    OnMainWindowCreated();
}

MainWindow::~MainWindow() {
    // Stops the worker and shuts the toolkit down before any control is deleted.
    OnMainWindowDestroy();
    // The controls go while the toolkit that made them is still there.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void MainWindow::OnMainWindowCreated() {
    toolkit_.InitToolkit(BackdropPicture(), true, SkinPackage());
    toolkit_.SetOpenEffect(2);
    toolkit_.SetDefaultFace(QStringLiteral("微软雅黑"));

    // Every control is placed in window coordinates with this window as its parent.
    const auto at = [this](int x, int y, int width, int height) {
        return ControlPlace{this, x, y, width, height};
    };
    // All four edit boxes share colours and length limit and differ only in the characters they
    // accept: any for the forum, digits for the three counts.
    const auto edit = [](int charClasses) {
        return EditBoxLook{.charClasses = charClasses,
                           .textColour = 0x000000,
                           .selectedTextColour = 0x00FFFF,
                           .selectionColour = 0xFF0000,
                           .lengthLimit = 16383};
    };
    using TextStyle::Centred;
    constexpr int kCentredBothWays = 9;   // centred, middle
    constexpr int kCentredWrapped = 257;  // centred, wrap
    constexpr int kGroupLook = 2;
    auto& h = handles_;
    // The first group spans the forum and page inputs, the start button and the status label; the
    // second spans the layout inputs and the preview and save buttons.
    h.GroupBoxHandles[0] = toolkit_.CreateGroupBox(at(15, 25, 270, 150), QStringLiteral("第一步"),
                                                   15, Centred, true, false, kGroupLook);
    h.ButtonHandles[0] = toolkit_.CreatePushButton(
        at(88, 135, 120, 35), QString::fromUtf8(kIdleCaption), 17, kCentredBothWays, true, false);
    h.EditHandles[0] = toolkit_.CreateEditBox(at(160, 47, 100, 24), QStringLiteral("IE"), 12,
                                              edit(CharClasses::All), true, false);
    h.EditHandles[1] = toolkit_.CreateEditBox(at(160, 80, 100, 24), QStringLiteral("1"), 12,
                                              edit(CharClasses::Digits), true, false);
    h.LabelHandles[0] = toolkit_.CreateLabel(at(30, 46, 100, 25), QStringLiteral("目标贴吧："), 15,
                                             kCentredBothWays, true, false);
    h.LabelHandles[1] =
        toolkit_.CreateLabel(at(10, 80, 150, 25), QStringLiteral("取几页ID(每页20人)"), 14,
                             kCentredBothWays, true, false);
    // The status label starts with the same idle text that StopHarvest restores.
    h.LabelHandles[2] = toolkit_.CreateLabel(at(15, 105, 270, 25), QString::fromUtf8(kIdleStatus),
                                             13, kCentredWrapped, true, false);
    h.GroupBoxHandles[1] = toolkit_.CreateGroupBox(at(15, 175, 270, 140), QStringLiteral("第二步"),
                                                   15, Centred, true, false, kGroupLook);
    // Slot 4 is made before slot 3: each index follows the ControlHandles accessors, not creation
    // order.
    h.LabelHandles[4] = toolkit_.CreateLabel(at(20, 200, 120, 25), QStringLiteral("每行头像个数："),
                                             15, kCentredBothWays, true, false);
    h.EditHandles[2] = toolkit_.CreateEditBox(at(160, 199, 100, 24), QStringLiteral("10"), 12,
                                              edit(CharClasses::Digits), true, true);
    h.LabelHandles[3] = toolkit_.CreateLabel(at(30, 235, 100, 25), QStringLiteral("头像尺寸："), 15,
                                             kCentredBothWays, true, false);
    h.EditHandles[3] = toolkit_.CreateEditBox(at(160, 234, 100, 24), QStringLiteral("100"), 12,
                                              edit(CharClasses::Digits), true, true);
    h.ButtonHandles[1] = toolkit_.CreatePushButton(at(35, 270, 100, 35), QStringLiteral("预览"), 16,
                                                   kCentredBothWays, true, true);
    h.ButtonHandles[2] = toolkit_.CreatePushButton(at(155, 270, 100, 35), QStringLiteral("保存"),
                                                   16, kCentredBothWays, true, true);

    // Caption text, minimise and close buttons (128: the toolkit's own extra); bold, top left.
    toolkit_.FrameWindow(this, 165, ReadCaption(*this), 36);

    // Forwards all eight arguments; OnButtonClick uses only the kind and the handle.
    const auto onClick = [this](int kind, int event, ControlHandle handle, int x, int y, int a,
                                int b,
                                int c) { OnButtonClick(kind, event, handle, x, y, a, b, c); };
    // The three buttons share one handler, which tells them apart by handle.
    toolkit_.SetClickHandler(h.StartButton(), onClick);
    toolkit_.SetClickHandler(h.PreviewButton(), onClick);
    toolkit_.SetClickHandler(h.SaveButton(), onClick);

    // Both begin only after every handle in handles_ is filled.
    StartMemoryTrim(*this, MemoryTrimInterval);
    BindMainWindowKeys(*this, toolkit_, handles_);
}

void MainWindow::OnButtonClick(int kind, int /*event*/, ControlHandle handle, int, int, int, int,
                               int) {
    // Anything but a push-button event is ignored.
    if (kind != PushButtonKind) {
        return;
    }
    const auto& h = handles_;
    if (handle == h.StartButton()) {
        // A text of blanks is not empty.
        const bool complete = !toolkit_.GetControlText(h.ForumEdit()).isEmpty() &&
                              !toolkit_.GetControlText(h.PagesEdit()).isEmpty();
        // The check runs before the caption test, so it applies to stopping a run as well as to
        // starting one.
        if (!complete) {
            toolkit_.ShowMessageBox(kIncomplete, MessageBox::Information,
                                    QStringLiteral("请输入贴吧或页数"), 2);
            return;
        }
        // The caption is the state: StartHarvest sets the running caption and StopHarvest the idle
        // one, so any caption but the idle one stops.
        if (toolkit_.GetControlText(h.StartButton()) == QString::fromUtf8(kIdleCaption)) {
            harvest_->StartHarvest();
        } else {
            harvest_->StopHarvest();
        }
    } else if (handle == h.PreviewButton()) {
        const bool complete = !toolkit_.GetControlText(h.PerRowEdit()).isEmpty() &&
                              !toolkit_.GetControlText(h.AvatarSizeEdit()).isEmpty();
        if (!complete) {
            toolkit_.ShowMessageBox(kIncomplete, MessageBox::Information,
                                    QStringLiteral("请输入头像个数或头像尺寸"), 7);
            return;
        }
        // Refused before anything is sized or allocated: the preview stays as it was.
        if (const QString refusal = PreviewSizeRefusal(); !refusal.isEmpty()) {
            toolkit_.ShowMessageBox(refusal, MessageBox::Warning,
                                    QStringLiteral("预览图片太大"), 2);
            return;
        }
        // Save stays disabled while the preview is drawn.
        toolkit_.SetButtonState(
            h.SaveButton(), {.visible = true, .disabled = true, .text = QStringLiteral("保存")});
        ShowPreview();
        // A preview of no member leaves nothing to save.
        toolkit_.SetButtonState(
            h.SaveButton(),
            {.visible = true, .disabled = !preview_->HasPicture(), .text = QStringLiteral("保存")});
    } else if (handle == h.SaveButton()) {
        SavePicture();
    }
}

// An empty result means the sizes are accepted; any other result is the message shown.
QString MainWindow::PreviewSizeRefusal() {
    // The memory the command line lets its pictures take is what the canvas may take here.
    return PreviewRefusal(ToGbk(toolkit_.GetControlText(handles_.PerRowEdit())),
                          ToGbk(toolkit_.GetControlText(handles_.AvatarSizeEdit())),
                          harvest_->Run().AvatarIdList(), picture::ImageMemoryBudget());
}

void MainWindow::ShowPreview() {
    // Remembered because the menu fill and the activation below happen only for the first preview.
    const bool first = preview_ == nullptr;
    if (first) {
        preview_ = new PreviewWindow(pair_, this);  // its created handler docks it
        FillPreviewMenu(preview_->Menu(), *this);
    }
    LoadWindow(*preview_);
    if (first) {
        // Window managers leave a newly shown tool window inactive; the preview opens active.
        preview_->activateWindow();
    }
    preview_->ClearCanvas();
    const web::Text perRow = ToGbk(toolkit_.GetControlText(handles_.PerRowEdit()));
    const web::Text size = ToGbk(toolkit_.GetControlText(handles_.AvatarSizeEdit()));
    // Read once, so the faces, the layout and the record check below all use the same id list.
    const web::TextList avatarIds = harvest_->Run().AvatarIdList();
    // Faces are prepared at the entered size before the layout places them.
    PrepareAvatarFaces(avatarIds, size);
    picture::LayoutCollage(perRow, size, avatarIds, *preview_);
    // The records name the faces only when they belong to the list that was drawn.
    std::vector<harvest::MemberRecord> members = harvest_->Run().Members();
    // For example, 40 ids drawn but 38 records: the records are dropped, the preview gets none,
    // and poster and mosaic saves refuse until the next preview.
    if (members.size() != avatarIds.size()) {
        members.clear();
    }
    preview_->PictureDrawn(std::move(members));

    // What the screen cannot show of the preview, the whole picture shows beside it.
    const QSize available = screen()->availableGeometry().size();
    const picture::Canvas& drawn = preview_->Canvas().Picture();
    // Either side is enough: a canvas 1000 by 1200 on an available area 1920 by 1040 opens the
    // viewer beside the union of both windows' frames.
    if (drawn.Width() > available.width() || drawn.Height() > available.height()) {
        OpenViewer().ShowFittedBeside(frameGeometry().united(preview_->frameGeometry()));
    }
}

// Made once and bound to preview_, so it is reached only where preview_ exists: after ShowPreview
// creates it or behind a null check.
PictureViewer& MainWindow::OpenViewer() {
    if (viewer_ == nullptr) {
        viewer_ = new PictureViewer(*preview_, this);
    }
    return *viewer_;
}

void MainWindow::ShowWholePicture() {
    if (preview_ == nullptr) {
        return;
    }
    OpenViewer().ShowFitted();
}

void MainWindow::CopyPicture() {
    if (preview_ == nullptr) {
        return;
    }
    const picture::Canvas& canvas = preview_->Canvas().Picture();
    // The clipboard keeps an image of its own: the canvas changes with the next preview.
    const QImage view(canvas.Row(0), canvas.Width(), canvas.Height(), canvas.Stride(),
                      QImage::Format_BGR888);
    // view borrows the canvas's rows, read as blue-green-red bytes, without copying them; only the
    // converted image outlives the next preview.
    QGuiApplication::clipboard()->setImage(view.convertToFormat(QImage::Format_RGB32));
}

// The format is PNG whatever extension the chosen name has.
void MainWindow::SavePictureAsPng() {
    SaveDialog dialog(QStringLiteral("PNG 图片|*.png"), QStringLiteral("png"));
    SavePreviewAs(dialog, picture::PictureFormat::Png);
}

void MainWindow::SavePictureAsJpeg() {
    SaveDialog dialog(QStringLiteral("JPEG 图片|*.jpg *.jpeg"), QStringLiteral("jpg"));
    SavePreviewAs(dialog, picture::PictureFormat::Jpeg);
}

bool MainWindow::PreviewHasCurrentMembers(const QString& what) {
    // The avatars are those of the run the preview drew; a later run has released them.
    const std::vector<harvest::MemberRecord>& shown = preview_->Members();
    const web::TextList ids = harvest_->Run().AvatarIdList();
    // Current means the same length and, position by position, each record's id equal to the
    // list's id read as an integer; records 5, 7 against ids "5", "8" fail at the second.
    const bool current =
        ids.size() == shown.size() &&
        std::equal(shown.begin(), shown.end(), ids.begin(), [](const auto& member, const auto& id) {
            return member.id == web::TextToInt(id);
        });
    // An empty preview is refused as well, which covers a preview whose records were dropped.
    if (shown.empty() || !current) {
        toolkit_.ShowMessageBox(what + QStringLiteral("要用预览里的会员，请先点“预览”。"),
                                MessageBox::Information, QStringLiteral("请先预览"), 2);
        return false;
    }
    return true;
}

void MainWindow::SavePictureAsPoster() {
    if (preview_ == nullptr || !PreviewHasCurrentMembers(QStringLiteral("合影海报"))) {
        return;
    }
    const std::vector<harvest::MemberRecord>& shown = preview_->Members();
    // The preview's own grid: its cell size, and as many to a row as its canvas is wide for.
    const CollageCells& cells = preview_->Cells();
    // For example, cells 100 wide on a canvas 1050 wide give 10 to a row; with no cells both
    // values are 0.
    const int faceSize = cells.Count() > 0 ? cells.Cell(0).width() : 0;
    const int perRow = faceSize > 0 ? preview_->Canvas().Picture().Width() / faceSize : 0;
    // Today's date, carried field by field into a chrono year-month-day for the default title.
    const QDate today = QDate::currentDate();
    const std::string title = picture::DefaultTitle(
        toolkit_.GetControlText(handles_.ForumEdit()).toStdString(), shown.size(),
        std::chrono::year{today.year()} / std::chrono::month(unsigned(today.month())) /
            std::chrono::day(unsigned(today.day())));
    // Filled by LayOutPoster with the message to show when it returns no poster.
    QString refusal;
    const std::optional<Poster> poster =
        LayOutPoster(PosterStyle(faceSize, perRow, title), PosterMembers(shown),
                     picture::ImageMemoryBudget(), refusal);
    if (!poster) {
        toolkit_.ShowMessageBox(refusal, MessageBox::Warning, QStringLiteral("合影海报太大"),
                                2);
        return;
    }
    // A font warning is shown but does not stop the save.
    if (!poster->fontWarning.isEmpty()) {
        toolkit_.ShowMessageBox(poster->fontWarning, MessageBox::Warning,
                                QStringLiteral("合影海报的字体"), 2);
    }
    // The lambda holds poster by reference; it runs only inside SaveDrawnPictureAs, while poster
    // is alive.
    SaveDrawnPictureAs([&](const std::string& path) { return SavePoster(*poster, path); });
}

void MainWindow::SavePictureAsMosaic() {
    if (preview_ == nullptr || !PreviewHasCurrentMembers(QStringLiteral("头像拼图"))) {
        return;
    }
    const QString targetPath = ChooseMosaicTarget(this);
    // An empty path means no target was chosen.
    if (targetPath.isEmpty()) {
        return;
    }
    QString refusal;
    std::shared_ptr<const picture::Image> target =
        LoadMosaicTarget(QFile::encodeName(targetPath).toStdString(), targetPath, refusal);
    if (!target) {
        toolkit_.ShowMessageBox(refusal, MessageBox::Warning, QStringLiteral("目标图片无法使用"),
                                2);
        return;
    }
    // The preview's own cell size.
    const CollageCells& cells = preview_->Cells();
    // Same cell-size rule as the poster: the first cell's width, or 0 when there are none.
    const int faceSize = cells.Count() > 0 ? cells.Cell(0).width() : 0;
    const std::optional<MosaicPicture> mosaic = LayOutMosaicPicture(
        std::move(target), preview_->Members(), faceSize, picture::ImageMemoryBudget(), refusal);
    if (!mosaic) {
        toolkit_.ShowMessageBox(refusal, MessageBox::Warning, QStringLiteral("头像拼图太大"), 2);
        return;
    }
    SaveDrawnPictureAs([&](const std::string& path) { return SaveMosaic(*mosaic, path); });
}

// Poster and mosaic share this: a fresh dialog offering PNG and JPEG, a name proposed from the
// forum, and the given writer run on the native path.
void MainWindow::SaveDrawnPictureAs(
    const std::function<picture::WriteResult(const std::string&)>& save) {
    SaveDialog dialog(QStringLiteral("PNG 图片|*.png|JPEG 图片|*.jpg *.jpeg"),
                      QStringLiteral("png"));
    dialog.SetFileName(FromGbk(
        picture::ProposedPictureName(ToGbk(toolkit_.GetControlText(handles_.ForumEdit())))));
    if (!ShowFileDialog(dialog, this)) {
        return;
    }
    const QString path = dialog.FileName();
    // A failed write is reported with the path as the user chose it, not its native bytes.
    const picture::WriteResult saved = save(QFile::encodeName(path).toStdString());
    if (!saved.ok) {
        toolkit_.ShowMessageBox(SaveFailureMessage(path, saved), MessageBox::Warning,
                                SaveFailureTitle(), 2);
    }
}

void MainWindow::SavePicture() {
    // The kept saveDialog_ is reused and no format is forced, so the file name decides.
    SavePreviewAs(saveDialog_, std::nullopt);
}

void MainWindow::SavePreviewAs(SaveDialog& dialog, std::optional<picture::PictureFormat> format) {
    if (preview_ == nullptr || !preview_->HasPicture()) {
        return;  // nothing drawn; the button is disabled then
    }
    dialog.SetFileName(FromGbk(
        picture::ProposedPictureName(ToGbk(toolkit_.GetControlText(handles_.ForumEdit())))));
    if (!ShowFileDialog(dialog, this)) {
        return;
    }
    // Taken after the dialog has closed; written beside the target and renamed over it, so a
    // failure leaves any file already there as it was. A read-only file is refused, and a FIFO
    // that nothing reads fails at once rather than hang the window.
    const QString path = dialog.FileName();
    // The native bytes of the name are both what the extension is read from and where the picture
    // is written.
    const std::string nativePath = QFile::encodeName(path).toStdString();
    // A name whose extension names no format gets the canvas picture's own BMP bytes.
    const picture::PictureSettings settings{
        .format = format.value_or(
            picture::FormatFromFileName(nativePath).value_or(picture::PictureFormat::Bmp))};
    // A format passed in from the PNG or JPEG item wins over the extension.
    const picture::WriteResult saved = picture::SavePicture(preview_->Canvas().Picture(), settings,
                                                            nativePath, {.waitForReader = false});
    if (!saved.ok) {
        toolkit_.ShowMessageBox(SaveFailureMessage(path, saved), MessageBox::Warning,
                                SaveFailureTitle(), 2);
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Docking follows every move of the main window.
    OnMainWindowMoved();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising and restoring arrive as window state changes; pair_ hears the new state.
    if (event->type() == QEvent::WindowStateChange) {
        pair_.OnMainWindowMinimised(isMinimized());
    }
}

void MainWindow::OnMainWindowMoved() {
    pair_.OnMainWindowMoved();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // While the box is open, a second close request is refused outright instead of opening another
    // box.
    if (askingToClose_ || !OnMainWindowCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainWindow::OnMainWindowCloseQuery() {
    // Set around the box so closeEvent can tell that the question is already showing.
    askingToClose_ = true;
    const int answer = toolkit_.ShowMessageBox(QStringLiteral("关闭当前程序？"),
                                               MessageBox::Question | MessageBox::YesNo,
                                               QStringLiteral("确认关闭？"), 10);
    askingToClose_ = false;
    return answer == MessageBox::AnswerYes;
}

void MainWindow::OnMainWindowDestroy() {
    // The worker reads the toolkit's controls and registers images: it goes first.
    harvest_->Run().Stop();
    toolkit_.ShutdownToolkit();
    // Released last, once neither the worker nor the toolkit is left running.
    harvest_->Run().ReleaseAvatars();
}

}  // namespace app
