// One harvest previewed at two avatar sizes: each preview draws every avatar decoded anew at its
// own size from what the harvest kept, and the registry then holds that size.

#include <QTest>
#include <string>

#include "app/harvest_control.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "picture/image_registry.h"
#include "tests/app/app_fixture.h"
#include "tools/sample-forum/avatar_jpeg.h"
#include "tools/sample-forum/sample_forum.h"
#include "web/text.h"

namespace app_test {
namespace {

// Adds nothing to AppTest; the test drives the full window through its fixture helpers.
class PreviewFacesTest : public AppTest {};

TEST_F(PreviewFacesTest, EachPreviewDrawsTheAvatarsDecodedAtItsSize) {
    HarvestToCompletion();
    const auto members = sample_forum::Members("IE", 20);
    // One registry id per member, in member order, so ids[i] pairs with members[i].
    const web::TextList ids = Window().Harvest().Run().AvatarIdList();
    ASSERT_EQ(ids.size(), members.size());
    // Two sizes from a single harvest: at 90 the kept images must be decoded again, not reused
    // from the 40-pixel preview.
    for (const int size : {40, 90}) {
        SCOPED_TRACE("size " + std::to_string(size));
        SetEditText(Handles().PerRowEdit(), QStringLiteral("5"));
        SetEditText(Handles().AvatarSizeEdit(), QString::number(size));
        Click(Handles().PreviewButton());
        app::PreviewWindow* preview = Window().Preview();
        ASSERT_NE(preview, nullptr);
        const picture::Canvas& canvas = preview->Canvas().Picture();
        ASSERT_EQ(canvas.Width(), 5 * size);
        for (std::size_t i = 0; i < members.size(); ++i) {
            SCOPED_TRACE("cell " + std::to_string(i + 1));
            const auto& m = members[i];
            // Rebuilds the bytes the sample forum serves for this member, packing the colour as
            // 0xRRGGBB before encoding.
            const std::string avatar = sample_forum::EncodeAvatar(
                std::uint32_t(m.red) << 16 | std::uint32_t(m.green) << 8 | m.blue,
                sample_forum::kAvatarSize);
            // Decodes those same bytes at size × size to get a reference image whose pixels the
            // preview should match exactly.
            const int expectedId = picture::LoadImageBytes(
                std::span(reinterpret_cast<const std::uint8_t*>(avatar.data()), avatar.size()),
                nullptr, picture::ImageHold::Kept, {size, size});
            const std::shared_ptr<const picture::Image> expected = picture::FindImage(expectedId);
            ASSERT_NE(expected, nullptr);
            const std::shared_ptr<const picture::Image> kept =
                picture::FindImage(web::TextToInt(ids[i]));
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->width, size);
            EXPECT_EQ(kept->rgb, expected->rgb);
            // The cell, pixel for pixel (the canvas is BGR).
            const int left = int(i % 5) * size, top = int(i / 5) * size;
            // Mismatched pixels are counted rather than asserted one by one, so a bad cell fails
            // once.
            int wrong = 0;
            for (int y = 0; y < size; ++y) {
                // Cells are size pixels square, five to a row: for i = 7 at size 40 that is column
                // 2, row 1, so left 80 and top 40.
                const std::uint8_t* bgr = canvas.Row(top + y) + left * 3;
                const std::uint8_t* rgb = expected->rgb.data() + std::size_t(y) * size * 3;
                for (int x = 0; x < size * 3; x += 3) {
                    // The channel order is reversed: canvas B, G, R against expected R, G, B.
                    wrong +=
                        bgr[x] != rgb[x + 2] || bgr[x + 1] != rgb[x + 1] || bgr[x + 2] != rgb[x];
                }
            }
            EXPECT_EQ(wrong, 0);
            // Drops the reference decode after comparing, so each size does not leave 20 extra
            // images in the registry.
            picture::UnloadImage(expectedId);
        }
    }
}

}  // namespace
}  // namespace app_test
