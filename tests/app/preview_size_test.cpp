// A preview whose picture this machine cannot hold, or that would be wider or taller than a
// picture can be, is refused when 预览 is clicked, before anything is made for it, naming the
// largest avatar size at which every member is drawn.

#include <sys/resource.h>

#include <QRegularExpression>
#include <QTest>

#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "picture/image_registry.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

const QString kTooLarge = QStringLiteral("预览图片太大");

// The image memory budget for one test, given back after it.
class BudgetFor {
  public:
    explicit BudgetFor(std::uint64_t bytes) : before_(picture::ImageMemoryBudget()) {
        picture::SetImageMemoryBudget(bytes);
    }
    ~BudgetFor() { picture::SetImageMemoryBudget(before_); }
    BudgetFor(const BudgetFor&) = delete;
    BudgetFor& operator=(const BudgetFor&) = delete;

  private:
    std::uint64_t before_;
};

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class PreviewSizeTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        HarvestToCompletion();
    }

    // Clicks 预览 with these inputs; gives the box it showed (empty title: none).
    Shown Preview(const QString& perRow, const QString& size) {
        SetEditText(Handles().PerRowEdit(), perRow);
        SetEditText(Handles().AvatarSizeEdit(), size);
        Shown shown;
        AnswerMessageBox(QStringLiteral("确定"), &shown);
        Click(Handles().PreviewButton());
        WithdrawAnswers();
        return shown;
    }

    // Every control's text and state, to see that none changed.
    QStringList Controls() {
        const auto& h = Handles();
        QStringList seen;
        for (const auto handle :
             {h.StartButton(), h.ForumEdit(), h.PagesEdit(), h.StatusLabel(), h.PerRowEdit(),
              h.AvatarSizeEdit(), h.PreviewButton(), h.SaveButton()}) {
            seen << TextOf(handle) + (Enabled(handle) ? "+" : "-");
        }
        return seen;
    }
};

TEST_F(PreviewSizeTest, APictureTooLargeForTheMachineIsRefusedBeforeAnythingIsMade) {
    // The first preview asked too large: no window is made, nothing else moves.
    const long peakBefore = PeakKilobytes();
    SetEditText(Handles().PerRowEdit(), QStringLiteral("10"));
    SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("99999"));
    const QStringList controls = Controls();
    Shown refused = Preview(QStringLiteral("10"), QStringLiteral("99999"));
    EXPECT_EQ(refused.title, kTooLarge);
    // 20 members, 10 a row of 99999 pixels: the whole picture is named, not one cut to the
    // largest a picture can be.
    EXPECT_TRUE(refused.text.contains(QStringLiteral("999990 x 199998")))
        << refused.text.toStdString();
    EXPECT_TRUE(refused.text.contains(QStringLiteral("最多 32627 像素")))
        << refused.text.toStdString();
    EXPECT_TRUE(refused.text.contains(QStringLiteral("头像尺寸最大")))
        << refused.text.toStdString();
    EXPECT_EQ(Window().Preview(), nullptr);
    EXPECT_EQ(Controls(), controls);

    // After a preview that fits, a refused one leaves the window, its canvas and picture alone.
    ASSERT_TRUE(Preview(QStringLiteral("5"), QStringLiteral("40")).title.isEmpty());
    app::PreviewWindow* preview = Window().Preview();
    ASSERT_NE(preview, nullptr);
    const QRect place = preview->frameGeometry();
    const QImage picture = preview->Canvas().grab().toImage();
    refused = Preview(QStringLiteral("5"), QStringLiteral("99999"));
    EXPECT_EQ(refused.title, kTooLarge);
    EXPECT_EQ(preview->frameGeometry(), place);
    EXPECT_EQ(preview->Canvas().Picture().Width(), 200);
    EXPECT_EQ(preview->Canvas().grab().toImage(), picture);
    EXPECT_EQ(Window().Viewer(), nullptr);
    // The 3 GB canvas and the window as large were never allocated.
    EXPECT_LT(PeakKilobytes() - peakBefore, 200 * 1024);
}

// The size the warning names fits, draws every member, and one more does not, whatever the
// budget and the number a row, and whichever limit binds; where not even 1 fits it says so.
TEST_F(PreviewSizeTest, TheLargestSizeNamedFitsAndOneMoreDoesNot) {
    struct Case {
        std::uint64_t budget;
        const char* perRow;
        const char* size;
        bool someSizeFits;
    };
    const Case cases[] = {
        {1 << 20, "10", "200", true},   {1 << 20, "1", "2000", true}, {3 << 20, "3", "900", true},
        {1 << 20, "10", "99999", true},  // past the widest picture, and past the memory
        {64 << 20, "3000", "20", true},  // past the widest picture only
        {16, "10", "100", false},
    };
    const QRegularExpression largest(QStringLiteral("头像尺寸最大 (\\d+)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perRow) + " a row, size " + c.size);
        const BudgetFor budget(c.budget);
        const QString perRow = QString::fromUtf8(c.perRow);
        const Shown refused = Preview(perRow, QString::fromUtf8(c.size));
        ASSERT_EQ(refused.title, kTooLarge);
        const QRegularExpressionMatch named = largest.match(refused.text);
        if (!c.someSizeFits) {
            EXPECT_FALSE(named.hasMatch());
            EXPECT_TRUE(refused.text.contains(QStringLiteral("头像尺寸为 1 也放不下")))
                << refused.text.toStdString();
            continue;
        }
        ASSERT_TRUE(named.hasMatch()) << refused.text.toStdString();
        const int most = named.captured(1).toInt();
        EXPECT_TRUE(Preview(perRow, QString::number(most)).title.isEmpty());
        ASSERT_NE(Window().Preview(), nullptr);
        const app::PreviewWindow& preview = *Window().Preview();
        EXPECT_EQ(preview.Canvas().Picture().Width(), perRow.toInt() * most);
        ASSERT_EQ(preview.Cells().Count(), 20U);
        const QRect canvas(QPoint(0, 0), preview.Canvas().size());
        for (std::size_t member = 0; member < 20; ++member) {
            EXPECT_TRUE(canvas.contains(preview.Cells().Cell(member))) << "member " << member;
        }
        EXPECT_EQ(Preview(perRow, QString::number(most + 1)).title, kTooLarge);
    }
}

}  // namespace
}  // namespace app_test
