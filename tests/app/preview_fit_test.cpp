// The refusal of a preview and its advice, for member counts no sample forum serves: the advice
// fits every limit at once, and following it lays out every member inside the picture.

#include "app/preview_fit.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <string>

#include "picture/grid/bmp_picture.h"
#include "picture/grid/collage_layout.h"

namespace app_test {
namespace {

constexpr int kMaxSide = picture::kMaxExtent;

// The preview's window and canvas as the layout sees them, clamped as they clamp, counting the
// cells that land wholly on the canvas.
class CellCount : public picture::CollageView {
  public:
    void WriteWindowWidth(int width) override { width_ = std::clamp(width, 0, kMaxSide); }
    int ReadWindowWidth() override { return width_; }
    void WriteWindowHeight(int) override {}
    void WriteCanvasWidth(int width) override { width_ = std::clamp(width, 0, kMaxSide); }
    int ReadCanvasWidth() override { return width_; }
    void WriteCanvasHeight(int height) override { height_ = std::clamp(height, 0, kMaxSide); }
    bool DrawImage(int, int x, int y, int width, int height) override {
        inside_ += x >= 0 && y >= 0 && x + width <= width_ && y + height <= height_;
        return true;
    }

    int inside_ = 0;
    int width_ = 0;
    int height_ = 0;
};

struct Advice {
    int perRow = 0;
    int size = 0;
};

// The last "每行 K 个头像时，头像尺寸最大 S" of a refusal: what it advises.
std::optional<Advice> Advised(const QString& refusal) {
    static const QRegularExpression named(
        QStringLiteral("每行 (\\d+) 个头像时，头像尺寸最大 (\\d+)"));
    std::optional<Advice> last;
    for (const auto& match : named.globalMatch(refusal)) {
        last = Advice{match.captured(1).toInt(), match.captured(2).toInt()};
    }
    return last;
}

TEST(PreviewFitTest, TheAdviceFitsEveryLimitAndDrawsEveryMember) {
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    struct Case {
        const char* binds;
        int members;
        const char* perRow;
        const char* size;
        std::uint64_t budget;
        int advisedPerRow;  // the user's own count where some size fits it
    };
    const Case cases[] = {
        {"the widest picture", 40, "10", "99999", 4 * kGiB, 10},
        {"memory, though past the widest too", 40, "10", "99999", kGiB / 4, 10},
        {"the tallest picture", 20, "1", "5000", 4 * kGiB, 1},
        {"memory only", 40, "10", "2000", 64 << 20, 10},
        {"more a row than a picture is wide", 40, "40000", "100", kGiB, 40},
        {"more rows than a picture is tall", 100000, "1", "10", kGiB, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binds);
        const web::TextList ids(std::size_t(c.members), "0");
        const QString refusal = app::PreviewRefusal(c.perRow, c.size, ids, c.budget);
        ASSERT_FALSE(refusal.isEmpty());
        const std::optional<Advice> advice = Advised(refusal);
        ASSERT_TRUE(advice.has_value()) << refusal.toStdString();
        EXPECT_EQ(advice->perRow, c.advisedPerRow) << refusal.toStdString();

        const std::string perRow = std::to_string(advice->perRow);
        const std::string size = std::to_string(advice->size);
        EXPECT_TRUE(app::PreviewRefusal(perRow, size, ids, c.budget).isEmpty())
            << refusal.toStdString();
        EXPECT_LE(app::PreviewCanvasBytes(perRow, size, ids), c.budget);
        CellCount laidOut;
        picture::LayoutCollage(perRow, size, ids, laidOut);
        EXPECT_EQ(laidOut.inside_, c.members) << advice->perRow << " a row, size " << size;
        // The largest: one more is refused.
        EXPECT_FALSE(
            app::PreviewRefusal(perRow, std::to_string(advice->size + 1), ids, c.budget).isEmpty());
    }
}

TEST(PreviewFitTest, WhatFitsIsNotRefusedAndWhatCannotFitSaysSo) {
    const web::TextList twenty(20, "0");
    // At the limits exactly, and layouts that show no grid at all, as the layout keeps them.
    EXPECT_TRUE(app::PreviewRefusal("20", "1631", twenty, std::uint64_t(1) << 30).isEmpty());
    EXPECT_TRUE(app::PreviewRefusal("1", "1631", twenty, std::uint64_t(1) << 30).isEmpty());
    EXPECT_TRUE(app::PreviewRefusal("0", "100", twenty, 1 << 20).isEmpty());
    EXPECT_TRUE(app::PreviewRefusal("10", "0", twenty, 1 << 20).isEmpty());
    EXPECT_TRUE(app::PreviewRefusal("10", "100", {}, 1 << 20).isEmpty());
    // One pixel past the tallest picture.
    EXPECT_FALSE(app::PreviewRefusal("1", "1632", twenty, std::uint64_t(1) << 30).isEmpty());
    // No layout of 20 members fits in 16 bytes.
    const QString none = app::PreviewRefusal("10", "100", twenty, 16);
    EXPECT_TRUE(none.contains(QStringLiteral("头像尺寸为 1 也放不下"))) << none.toStdString();
    EXPECT_FALSE(Advised(none).has_value()) << none.toStdString();
}

}  // namespace
}  // namespace app_test
