// The preview picture's right-click menu: copying the picture and saving it as PNG or JPEG.

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "app/main_window.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "app/window_pair.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

// The canvas's memory picture as a QImage of its own.
QImage CanvasImage(const app::PreviewCanvas& canvas) {
    const picture::Canvas& p = canvas.Picture();
    return QImage(p.Row(0), p.Width(), p.Height(), p.Stride(), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

// Mean squared difference per channel of two pictures of the same size.
double MeanSquaredError(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += double(d) * d;
            }
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

class PreviewMenuTest : public AppTest {
  protected:
    // Harvests and previews: the menu then has a picture to act on.
    app::PreviewWindow& Previewed() {
        HarvestToCompletion();
        Click(Handles().PreviewButton());
        return *Window().Preview();
    }

    // Right-clicks the canvas through its window, as the system delivers the click, and gives
    // the menu that opened (null if none did).
    static QMenu* RightClick(app::PreviewWindow& preview) {
        const QPoint at = preview.Canvas().mapTo(&preview, QPoint(30, 30));
        QTest::mouseClick(preview.windowHandle(), Qt::RightButton, {}, at);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Clicks the entry captioned `text` of the open menu.
    static void Choose(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    // Chooses `entry` and answers its dialog with `target`; gives the dialog's filters, default
    // extension and proposed name.
    QStringList SaveThroughMenu(app::PreviewWindow& preview, const QString& entry,
                                const QString& target, QString* proposed = nullptr) {
        QStringList seen;
        WhenModal("QFileDialog", [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            seen = dialog->nameFilters();
            seen << dialog->defaultSuffix();
            if (proposed != nullptr) {
                *proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            }
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept();
        });
        QMenu* menu = RightClick(preview);
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) {
            Choose(menu, entry);
        }
        return seen;
    }
};

TEST_F(PreviewMenuTest, ARightClickOpensTheMenuWhoseEntriesAreDisabledWithoutAPreview) {
    // A preview window that has shown nothing yet.
    app::WindowPair pair(Window());
    app::PreviewWindow empty(pair, nullptr);
    empty.show();
    empty.Menu().addAction(QStringLiteral("复制图片"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    QMenu* menu = RightClick(empty);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    menu->close();

    app::PreviewWindow& preview = Previewed();
    menu = RightClick(preview);
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        entries << action->text();
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    EXPECT_TRUE(entries.contains(QStringLiteral("复制图片")));
    EXPECT_TRUE(entries.contains(QStringLiteral("另存为 PNG…")));
    EXPECT_TRUE(entries.contains(QStringLiteral("另存为 JPEG…")));
    menu->close();

    // The left button still drags the window: no menu.
    QTest::mousePress(&preview.Canvas(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::mouseRelease(&preview.Canvas(), Qt::LeftButton, {}, QPoint(30, 30));
}

TEST_F(PreviewMenuTest, CopyPutsThePictureOnTheClipboard) {
    app::PreviewWindow& preview = Previewed();
    QApplication::clipboard()->clear();
    QMenu* menu = RightClick(preview);
    ASSERT_NE(menu, nullptr);
    Choose(menu, QStringLiteral("复制图片"));
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), QSize(1000, 200));
    EXPECT_EQ(copied, CanvasImage(preview.Canvas()));
}

TEST_F(PreviewMenuTest, SaveAsPngAndJpegWriteThoseFormatsThroughTheirOwnDialogs) {
    app::PreviewWindow& preview = Previewed();
    const QImage canvas = CanvasImage(preview.Canvas());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    QString proposed;
    const QString png = folder.filePath(QStringLiteral("合影.png"));
    EXPECT_EQ(SaveThroughMenu(preview, QStringLiteral("另存为 PNG…"), png, &proposed),
              (QStringList{QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("png")}));
    EXPECT_EQ(proposed, QStringLiteral("IE贴吧合影"));
    QImage written(png, "PNG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), canvas);

    const QString jpeg = folder.filePath(QStringLiteral("合影.jpg"));
    EXPECT_EQ(SaveThroughMenu(preview, QStringLiteral("另存为 JPEG…"), jpeg, &proposed),
              (QStringList{QStringLiteral("JPEG 图片 (*.jpg *.jpeg)"), QStringLiteral("jpg")}));
    EXPECT_EQ(proposed, QStringLiteral("IE贴吧合影"));
    written = QImage(jpeg, "JPEG");
    ASSERT_FALSE(written.isNull());
    ASSERT_EQ(written.size(), canvas.size());
    // Quality 90 with colour at half resolution: above 35 dB PSNR on the avatars' edges.
    EXPECT_LT(MeanSquaredError(written.convertToFormat(QImage::Format_RGB32), canvas), 20.0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);  // no leftovers
}

TEST_F(PreviewMenuTest, AFailedSaveSaysSoAndLeavesTheOldFile) {
    app::PreviewWindow& preview = Previewed();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("old.png"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit savedLimit = limit;
    limit.rlim_cur = 100;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Shown failure;
    WhenModal("QFileDialog", [&](QWidget* modal) {
        WhenModal("QMessageBox", [](QWidget* question) {
            static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
        });
        AnswerMessageBox(QStringLiteral("确定"), &failure);
        static_cast<QFileDialog*>(modal)->selectFile(target);
        static_cast<QDialog*>(modal)->accept();
    });
    QMenu* menu = RightClick(preview);
    ASSERT_NE(menu, nullptr);
    Choose(menu, QStringLiteral("另存为 PNG…"));
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(failure.title, QStringLiteral("保存失败"));
    EXPECT_EQ(failure.icon, QStringLiteral("警告"));
    EXPECT_TRUE(failure.text.contains(QDir::toNativeSeparators(target)))
        << failure.text.toStdString();
    EXPECT_TRUE(failure.text.endsWith(QStringLiteral("文件超出了系统允许的大小。")))
        << failure.text.toStdString();
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace app_test
