// The 保存 dialog: Qt's own texts in Chinese once Qt's translation is installed, a proposed
// name that stays one file's name, and a file in the format its name says.

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "app/qt_translation.h"
#include "picture/decode/image_format.h"
#include "picture/grid/bmp_picture.h"
#include "picture/write/save_picture.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

class SaveDialogTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        HarvestToCompletion();
        Click(Handles().PreviewButton());
    }

    // Opens the dialog with 保存, notes what it shows, and cancels it.
    void LookAtTheDialog(QString* proposed, QString* title, QStringList* buttons) {
        WhenModal("QFileDialog", [=](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            *proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            *title = dialog->windowTitle();
            for (QPushButton* b :
                 dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
                buttons->append(b->text());
            }
            dialog->reject();
        });
        Click(Handles().SaveButton());
    }
};

TEST_F(SaveDialogTest, ProposesASlashFreeName) {
    SetEditText(Handles().ForumEdit(), QStringLiteral("ab/cd/"));
    QString proposed, title;
    QStringList buttons;
    LookAtTheDialog(&proposed, &title, &buttons);
    EXPECT_EQ(proposed, QStringLiteral("ab_cd_贴吧合影"));
}

TEST_F(SaveDialogTest, SpeaksChineseOnceQtsTranslationIsInstalled) {
    ASSERT_TRUE(app::InstallQtTranslation(*qApp)) << "qt6-translations-l10n is not installed";
    QString proposed, title;
    QStringList buttons;
    LookAtTheDialog(&proposed, &title, &buttons);
    // The translator leaves with the test, for the tests after it.
    delete qApp->findChild<QTranslator*>();
    EXPECT_EQ(proposed, QStringLiteral("IE贴吧合影"));
    EXPECT_EQ(title, QStringLiteral("另存为"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(u'|').toStdString();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The .jpg proposed by the dialog is a JPEG, as the preview menu's JPEG is; .png, .webp and .bmp
// hold what they say, and a name whose extension names no format the canvas picture's own BMP
// bytes.
TEST_F(SaveDialogTest, WritesTheFormatTheChosenNameSays) {
    using picture::PictureFormat;
    using picture::decode::ImageFormat;
    struct Case {
        const char* typed;   // into the dialog's name box
        const char* stored;  // the file that comes of it
        PictureFormat format;
        ImageFormat holds;
    };
    const Case cases[] = {
        {"合影.jpg", "合影.jpg", PictureFormat::Jpeg, ImageFormat::kJpeg},
        {"默认", "默认.jpg", PictureFormat::Jpeg, ImageFormat::kJpeg},  // the default extension
        {"合影.JPEG", "合影.JPEG", PictureFormat::Jpeg, ImageFormat::kJpeg},
        {"合影.png", "合影.png", PictureFormat::Png, ImageFormat::kPng},
        {"合影.webp", "合影.webp", PictureFormat::Webp, ImageFormat::kWebp},
        {"合影.bmp", "合影.bmp", PictureFormat::Bmp, ImageFormat::kBmp},
        {"合影.gif", "合影.gif", PictureFormat::Bmp, ImageFormat::kBmp},
        {"合影.jpg.txt", "合影.jpg.txt", PictureFormat::Bmp, ImageFormat::kBmp},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const picture::Canvas& canvas = Window().Preview()->Canvas().Picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        WhenModal("QFileDialog", [&](QWidget* modal) {
            modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(folder.filePath(QString::fromUtf8(c.typed)));
            static_cast<QDialog*>(modal)->accept();
        });
        Click(Handles().SaveButton());
        const QByteArray bytes = ReadAll(folder.filePath(QString::fromUtf8(c.stored)));
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(picture::decode::SniffFormat(std::span(
                      reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size())),
                  c.holds);
        // Byte for byte what the format's writer makes with its usual settings (JPEG: quality
        // 90, colour at half resolution, tables made for the picture).
        const QString reference = folder.filePath(QStringLiteral("reference"));
        ASSERT_TRUE(picture::SavePicture(canvas, {.format = c.format},
                                         QFile::encodeName(reference).toStdString())
                        .ok);
        EXPECT_TRUE(bytes == ReadAll(reference));
        if (c.format == PictureFormat::Bmp) {
            const web::Bytes own = picture::GetCanvasPicture(canvas);
            EXPECT_TRUE(bytes == QByteArray(reinterpret_cast<const char*>(own.data()),
                                            qsizetype(own.size())));
        }
        QFile::remove(reference);
    }
    // Nothing beside the files named: no temporary file was left.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 8);
}

// The dialog opens centred over the main window wherever that stands, made smaller near a
// screen edge; where even its smallest size would leave the screen, it keeps to the screen,
// against that edge.
TEST_F(SaveDialogTest, OpensCentredOverTheMainWindow) {
    const QRect screen = Window().screen()->availableGeometry();
    const QSize main = Window().frameGeometry().size();
    const QPoint places[] = {
        screen.center() - QPoint(main.width() / 2, main.height() / 2),
        {50, 50},  // the form's place, near the top-left corner
        screen.bottomRight() - QPoint(main.width(), main.height()),  // in the corner
    };
    for (const QPoint at : places) {
        SCOPED_TRACE("main window at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
        Window().move(at);
        const QRect owner = Window().frameGeometry();
        ASSERT_EQ(owner.topLeft(), at);
        QRect dialog;
        WhenModal("QFileDialog", [&](QWidget* modal) {
            dialog = modal->frameGeometry();
            static_cast<QFileDialog*>(modal)->reject();
        });
        Click(Handles().SaveButton());
        ASSERT_FALSE(dialog.isEmpty());
        EXPECT_TRUE(screen.contains(dialog));
        // On each axis: centred to the pixel, or held at the screen's edge on the side where
        // centring would have left the screen.
        const QPoint off = dialog.center() - owner.center();
        const int roomLeft = owner.center().x() - screen.left();
        const int roomTop = owner.center().y() - screen.top();
        const bool centredAcross = std::abs(off.x()) <= 1;
        const bool centredDown = std::abs(off.y()) <= 1;
        EXPECT_TRUE(centredAcross ||
                    (roomLeft < dialog.width() / 2 ? dialog.left() == screen.left()
                                                   : dialog.right() == screen.right()))
            << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height();
        EXPECT_TRUE(centredDown ||
                    (roomTop < dialog.height() / 2 ? dialog.top() == screen.top()
                                                   : dialog.bottom() == screen.bottom()))
            << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height();
        if (at != places[2]) {
            EXPECT_TRUE(centredAcross && centredDown) << dialog.x() << "," << dialog.y() << " "
                                                      << dialog.width() << "x" << dialog.height();
        }
    }
}

}  // namespace
}  // namespace app_test
