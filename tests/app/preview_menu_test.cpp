// The preview picture's right-click menu: copying the picture, saving it as PNG or JPEG, and
// saving the styled group photo of its members or their mosaic of a chosen picture.

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <set>

#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/mosaic_save.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "app/window_pair.h"
#include "picture/image_registry.h"
#include "picture/style/styled_layout.h"
#include "tests/app/app_fixture.h"
#include "tools/sample-forum/sample_forum.h"
#include "web/url_coding.h"

namespace app_test {
namespace {

// The canvas's memory picture as a QImage of its own.
QImage CanvasImage(const app::PreviewCanvas& canvas) {
    const picture::Canvas& p = canvas.Picture();
    return QImage(p.Row(0), p.Width(), p.Height(), p.Stride(), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

// The poster the preview's 20 members of "IE" get at 10 a row of 100 pixels, laid out by the
// styled layout itself: names, the default title, 10 pixels of gap and margin, rounded faces,
// placeholders.
picture::StyledLayout ExpectedPoster() {
    const auto members = sample_forum::Members("IE", 20);
    std::vector<picture::StyledMember> styled;
    for (const auto& member : members) {
        styled.push_back({.name = app::FromGbk(web::UrlDecode(member.name)).toStdString()});
    }
    const QDate today = QDate::currentDate();
    const picture::CollageStyle style{
        .faceSize = 100,
        .perRow = 10,
        .names = true,
        .title = picture::DefaultTitle("IE", 20,
                                       std::chrono::year{today.year()} /
                                           std::chrono::month(unsigned(today.month())) /
                                           std::chrono::day(unsigned(today.day()))),
        .gap = 10,
        .margin = 10,
        .shape = picture::FaceShape::Rounded,
        .missing = picture::MissingFace::Placeholder};
    std::string refusal;
    return picture::LayOutStyled(style, styled, refusal);
}

// Pixels of `rect` in `image` darker than light grey: the ink of drawn text.
int InkIn(const QImage& image, const picture::PixelRect& rect) {
    int ink = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            ink += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    return ink;
}

// How alike two equally large parts of pictures are, whatever colour shift or overlay one
// has had: the Pearson correlation of their pixels, the mean over the three channels.
double Likeness(const QImage& a, const QRect& inA, const QImage& b, const QRect& inB) {
    double total = 0;
    for (int channel = 0; channel < 3; ++channel) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        const double n = double(inA.width()) * inA.height();
        for (int y = 0; y < inA.height(); ++y) {
            for (int x = 0; x < inA.width(); ++x) {
                const QRgb p = a.pixel(inA.x() + x, inA.y() + y);
                const QRgb q = b.pixel(inB.x() + x, inB.y() + y);
                const double u = channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
                const double v = channel == 0 ? qRed(q) : channel == 1 ? qGreen(q) : qBlue(q);
                sa += u, sb += v, saa += u * u, sbb += v * v, sab += u * v;
            }
        }
        const double cov = sab - sa * sb / n;
        const double var = (saa - sa * sa / n) * (sbb - sb * sb / n);
        total += var > 0 ? cov / std::sqrt(var) : 0;
    }
    return total / 3;
}

// A small target with something to match: red across, blue down.
QString WriteTarget(const QTemporaryDir& folder) {
    QImage target(60, 30, QImage::Format_RGB32);
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            target.setPixel(x, y, qRgb(x * 4, 120, y * 8));
        }
    }
    const QString path = folder.filePath(QStringLiteral("目标.png"));
    target.save(path, "PNG");
    return path;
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

    // Chooses 另存为头像拼图…, answers the target's dialog with `target` (empty: cancels it) and
    // then the name's with `output`; gives the target dialog's title and filters.
    QStringList SaveMosaicThroughMenu(app::PreviewWindow& preview, const QString& target,
                                      const QString& output) {
        QStringList seen;
        WhenModal("QFileDialog", [&, target, output](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            seen << dialog->windowTitle() << dialog->nameFilters();
            if (target.isEmpty()) {
                dialog->reject();
                return;
            }
            if (!output.isEmpty()) {
                WhenModal("QFileDialog", [output](QWidget* next) {
                    static_cast<QFileDialog*>(next)->selectFile(output);
                    static_cast<QDialog*>(next)->accept();
                });
            }
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept();
        });
        QMenu* menu = RightClick(preview);
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) {
            Choose(menu, QStringLiteral("另存为头像拼图…"));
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
    // The poster comes right after the plain picture's save entries.
    EXPECT_EQ(entries.indexOf(QStringLiteral("另存为合影海报…")),
              entries.indexOf(QStringLiteral("另存为 JPEG…")) + 1);
    EXPECT_EQ(entries.indexOf(QStringLiteral("另存为头像拼图…")),
              entries.indexOf(QStringLiteral("另存为合影海报…")) + 1);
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

TEST_F(PreviewMenuTest, APosterIsSavedInTheFormatItsNameSays) {
    app::PreviewWindow& preview = Previewed();
    const picture::StyledLayout expected = ExpectedPoster();
    ASSERT_GT(expected.width, 0);
    ASSERT_FALSE(expected.titleBand.width == 0 || expected.titleBand.height == 0);
    const auto members = sample_forum::Members("IE", 20);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    struct Case {
        const char* name;
        const char* format;  // what the file holds
        int tolerance;       // per channel, at a face's centre
    };
    const Case cases[] = {
        {"海报.png", "PNG", 6},
        {"海报.jpg", "JPEG", 16},
        {"海报.JPEG", "JPEG", 16},
        {"海报.bmp", "PNG", 6},  // a name no poster format has: PNG, as 另存为 PNG… writes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder.filePath(QString::fromUtf8(c.name));
        QString proposed;
        EXPECT_EQ(SaveThroughMenu(preview, QStringLiteral("另存为合影海报…"), target, &proposed),
                  (QStringList{QStringLiteral("PNG 图片 (*.png)"),
                               QStringLiteral("JPEG 图片 (*.jpg *.jpeg)"), QStringLiteral("png")}));
        EXPECT_EQ(proposed, QStringLiteral("IE贴吧合影"));
        const QImage written = QImage(target, c.format).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(written.isNull());
        ASSERT_EQ(written.size(), QSize(expected.width, expected.height));

        EXPECT_GT(InkIn(written, expected.titleBand), 0);
        for (const std::size_t member : {0, 1, 19}) {  // 1: a name in percent-coded GBK
            SCOPED_TRACE("member " + std::to_string(member));
            const picture::StyledFace& face = expected.faces[member];
            const QColor centre = written.pixelColor(face.face.x + face.face.width / 2,
                                                     face.face.y + face.face.height / 2);
            EXPECT_NEAR(centre.red(), members[member].red, c.tolerance);
            EXPECT_NEAR(centre.green(), members[member].green, c.tolerance);
            EXPECT_NEAR(centre.blue(), members[member].blue, c.tolerance);
            // Rounded: the face's corner is the white background.
            EXPECT_GT(qGray(written.pixel(face.face.x, face.face.y)), 235);
            EXPECT_GT(InkIn(written, face.caption), 0);
        }
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    // The preview is as it was.
    EXPECT_EQ(preview.Canvas().Picture().Width(), 1000);
    EXPECT_EQ(preview.Canvas().Picture().Height(), 200);
}

// Run by ctest with a fontconfig setup that lists no font (MOSARO_NO_FONTS set): the poster
// says its names will be boxes, then is saved all the same.
TEST_F(PreviewMenuTest, APosterWithoutFontsSaysItsNamesAreBoxes) {
    if (!std::getenv("MOSARO_NO_FONTS")) {
        GTEST_SKIP() << "needs a fontconfig setup without fonts";
    }
    app::PreviewWindow& preview = Previewed();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("海报.png"));
    Shown warning;
    AnswerMessageBox(QStringLiteral("确定"), &warning);
    SaveThroughMenu(preview, QStringLiteral("另存为合影海报…"), target);
    EXPECT_EQ(warning.title, QStringLiteral("合影海报的字体"));
    EXPECT_TRUE(warning.text.contains(QStringLiteral("方框"))) << warning.text.toStdString();
    EXPECT_FALSE(QImage(target).isNull());
}

TEST_F(PreviewMenuTest, APosterTooLargeIsRefusedBeforeAnyNameIsAsked) {
    HarvestToCompletion();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::uint64_t budget = picture::ImageMemoryBudget();
    struct Case {
        const char* perRow;
        const char* size;
        std::uint64_t budget;
        QString why;  // what the reason says
    };
    const Case cases[] = {
        // 300 to a row of 100: the preview's 30,000 pixels fit, the poster's gaps do not.
        {"300", "100", budget, {}},
        // A poster larger than the memory pictures may take here.
        {"10", "100", 400 * 1024, QStringLiteral("超过了本机能给图片的")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perRow);
        SetEditText(Handles().PerRowEdit(), QString::fromUtf8(c.perRow));
        SetEditText(Handles().AvatarSizeEdit(), QString::fromUtf8(c.size));
        Click(Handles().PreviewButton());
        app::PreviewWindow& preview = *Window().Preview();
        ASSERT_EQ(preview.Canvas().Picture().Width(), 100 * std::atoi(c.perRow));
        picture::SetImageMemoryBudget(c.budget);
        const QString target = folder.filePath(QStringLiteral("海报.png"));
        Shown refusal;
        AnswerMessageBox(QStringLiteral("确定"), &refusal);
        SaveThroughMenu(preview, QStringLiteral("另存为合影海报…"), target);
        picture::SetImageMemoryBudget(budget);
        EXPECT_EQ(WithdrawAnswers(), 1);  // the name was never asked for
        EXPECT_EQ(refusal.title, QStringLiteral("合影海报太大"));
        EXPECT_EQ(refusal.icon, QStringLiteral("警告"));
        EXPECT_TRUE(refusal.text.startsWith(QStringLiteral("合影海报太大，无法保存：")))
            << refusal.text.toStdString();
        EXPECT_GT(refusal.text.size(), QStringLiteral("合影海报太大，无法保存：").size());
        EXPECT_TRUE(refusal.text.contains(c.why)) << refusal.text.toStdString();
        EXPECT_TRUE(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST_F(PreviewMenuTest, APosterThatCannotBeWrittenSaysSoAndLeavesNothingBehind) {
    app::PreviewWindow& preview = Previewed();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString readOnly = folder.filePath(QStringLiteral("只读.png"));
    {
        QFile old(readOnly);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadUser));
    struct Case {
        QString target;
        bool fileSizeLimit;  // the system refuses a file past 100 bytes
        QString why;
    };
    const Case cases[] = {
        {folder.filePath(QStringLiteral("new.png")), true,
         QStringLiteral("文件超出了系统允许的大小。")},
        {readOnly, false, QStringLiteral("文件是只读的，不能替换。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const bool exists = QFile::exists(c.target);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit savedLimit = limit;
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fileSizeLimit) {
            limit.rlim_cur = 100;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        Shown failure;
        WhenModal("QFileDialog", [&](QWidget* modal) {
            if (exists) {
                WhenModal("QMessageBox", [](QWidget* question) {
                    static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
                });
            }
            AnswerMessageBox(QStringLiteral("确定"), &failure);
            static_cast<QFileDialog*>(modal)->selectFile(c.target);
            static_cast<QDialog*>(modal)->accept();
        });
        QMenu* menu = RightClick(preview);
        ASSERT_NE(menu, nullptr);
        Choose(menu, QStringLiteral("另存为合影海报…"));
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(failure.title, QStringLiteral("保存失败"));
        EXPECT_EQ(failure.icon, QStringLiteral("警告"));
        EXPECT_TRUE(failure.text.contains(QDir::toNativeSeparators(c.target)))
            << failure.text.toStdString();
        EXPECT_TRUE(failure.text.endsWith(c.why)) << failure.text.toStdString();
    }
    // The read-only file is as it was, and nothing else is there: no poster, no temporary.
    QFile old(readOnly);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("只读.png")});
}

TEST_F(PreviewMenuTest, AMosaicShowsEveryPreviewedFaceOnceInTheFormatItsNameSays) {
    app::PreviewWindow& preview = Previewed();
    const QImage shown = CanvasImage(preview.Canvas());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = WriteTarget(folder);

    struct Case {
        const char* name;
        const char* format;  // what the file holds
    };
    for (const Case& c : {Case{"拼图.png", "PNG"}, Case{"拼图.jpg", "JPEG"}}) {
        SCOPED_TRACE(c.name);
        const QString output = folder.filePath(QString::fromUtf8(c.name));
        EXPECT_EQ(
            SaveMosaicThroughMenu(preview, target, output),
            (QStringList{
                QStringLiteral("选择拼图的目标图片"),
                QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.ico *.cur *.pcx)"),
                QStringLiteral("所有文件 (*)")}));
        const QImage written = QImage(output, c.format).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(written.isNull());
        // 20 faces of 100 pixels on a target twice as wide as high: 6 x 4 cells, 4 of them the
        // target itself.
        ASSERT_EQ(written.size(), QSize(600, 400));

        // Each member's face, from the preview, is in exactly one cell, and nothing else is
        // like a face.
        std::set<int> facesFound;
        int cellsWithAFace = 0;
        for (int cell = 0; cell < 24; ++cell) {
            const QRect place((cell % 6) * 100, (cell / 6) * 100, 100, 100);
            int best = -1;
            double bestLikeness = 0;
            for (int member = 0; member < 20; ++member) {
                const QRect face = preview.Cells().Cell(std::size_t(member));
                ASSERT_EQ(face.size(), QSize(100, 100));
                const double likeness = Likeness(written, place, shown, face);
                if (likeness > bestLikeness) {
                    best = member;
                    bestLikeness = likeness;
                }
            }
            if (bestLikeness > 0.9) {
                ++cellsWithAFace;
                facesFound.insert(best);
            }
        }
        EXPECT_EQ(cellsWithAFace, 20);
        EXPECT_EQ(facesFound.size(), 20u);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(PreviewMenuTest, AMosaicWithoutAUsableTargetWritesNothing) {
    app::PreviewWindow& preview = Previewed();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notAPicture = folder.filePath(QStringLiteral("不是图片.png"));
    {
        QFile file(notAPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK\3\4");
    }
    struct Case {
        const char* what;
        QString target;  // empty: the dialog is cancelled
        QString title;   // of the box shown; empty: none
        QString why;
    };
    const Case cases[] = {
        {"cancelled", {}, {}, {}},
        {"not a picture", notAPicture, QStringLiteral("目标图片无法使用"),
         QStringLiteral("不是能读取的图片")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown box;
        AnswerMessageBox(QStringLiteral("确定"), &box);
        SaveMosaicThroughMenu(preview, c.target, folder.filePath(QStringLiteral("拼图.png")));
        // Cancelled: no box came. Otherwise the box came and no name was asked for.
        EXPECT_EQ(WithdrawAnswers(), 1);
        EXPECT_EQ(box.title, c.title);
        EXPECT_TRUE(box.text.contains(c.why)) << box.text.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("不是图片.png")});
    }
}

TEST(MosaicLayoutTest, AMosaicTooLargeIsRefusedWithItsReason) {
    auto wide = std::make_shared<picture::Image>(
        picture::Image{60, 30, std::vector<std::uint8_t>(60 * 30 * 3, 128)});
    const std::vector<harvest::MemberRecord> members(20);
    struct Case {
        int faceSize;
        std::uint64_t budget;
        QString why;  // empty: laid out
    };
    const Case cases[] = {
        // 6 x 4 cells of 100 pixels: 1,800 bytes a row, 720,000 in all.
        {100, 720000, {}},
        {100, 719999, QStringLiteral("超过了本机能给图片的")},
        // 6 cells across of 5,500 pixels pass the widest picture there is.
        {5500, std::uint64_t(1) << 62, QStringLiteral("32627 像素")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        QString refusal;
        const std::optional<app::MosaicPicture> laidOut =
            app::LayOutMosaicPicture(wide, members, c.faceSize, c.budget, refusal);
        EXPECT_EQ(laidOut.has_value(), c.why.isEmpty());
        if (laidOut) {
            EXPECT_EQ(laidOut->layout.grid.columns, 6);
            EXPECT_EQ(laidOut->layout.grid.rows, 4);
        } else {
            EXPECT_TRUE(refusal.startsWith(QStringLiteral("头像拼图太大，无法保存：")))
                << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(c.why)) << refusal.toStdString();
        }
    }
}
}  // namespace
}  // namespace app_test
