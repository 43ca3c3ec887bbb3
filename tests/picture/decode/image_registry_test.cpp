#include "picture/image_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "tests/picture/decode/fixture_files.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

TEST(ImageRegistryTest, IdsAreNonzeroUniqueAndNotConsecutive) {
    const auto bytes = testing::ReadImageFixture("jpeg_baseline.jpg");
    std::vector<int> ids;
    for (int i = 0; i < 64; ++i) {
        ids.push_back(LoadImageBytes(bytes));
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    int consecutive = 0;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        consecutive += ids[i] == ids[i - 1] + 1;
    }
    EXPECT_LT(consecutive, 2);
    for (int id : ids) {
        UnloadImage(id);
    }
}

TEST(ImageRegistryTest, UnloadedImagesAreGoneButHeldPixelsStay) {
    const int id = LoadImageBytes(testing::ReadImageFixture("bmp24_pil.bmp"));
    ASSERT_NE(id, 0);
    const auto held = FindImage(id);
    ASSERT_NE(held, nullptr);
    UnloadImage(id);
    EXPECT_EQ(FindImage(id), nullptr);
    // A drawer that still holds the picture keeps it whole.
    EXPECT_EQ(held->width, 5);
    EXPECT_EQ(held->rgb.size(), 5u * 3 * 3);
    // Twice, 0 and ids never issued are ignored.
    UnloadImage(id);
    UnloadImage(0);
    UnloadImage(-7);
    EXPECT_EQ(FindImage(0), nullptr);
}

TEST(ImageRegistryTest, RefusedBytesRegisterNothing) {
    const std::vector<std::uint8_t> text = {'<', 'h', 't', 'm', 'l', '>', '<', '/'};
    EXPECT_EQ(LoadImageBytes(text), 0);
    EXPECT_EQ(LoadImageBytes({}), 0);
    EXPECT_EQ(FindImage(0), nullptr);
}

TEST(ImageRegistryTest, PicturesPastTheMemoryBudgetAreRefusedUntilSomeAreReleased) {
    EXPECT_GT(ImageMemoryBudget(), std::uint64_t(1) << 26);  // half the memory of any machine
    const std::uint64_t saved = ImageMemoryBudget();
    const auto bytes = testing::ReadImageFixture("bmp24_pil.bmp");  // 5 x 3: 45 bytes decoded
    SetImageMemoryBudget(100);
    const int first = LoadImageBytes(bytes);
    const int second = LoadImageBytes(bytes);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_EQ(LoadImageBytes(bytes), 0);
    UnloadImage(first);
    const int third = LoadImageBytes(bytes);
    EXPECT_NE(third, 0);
    SetImageMemoryBudget(0);
    EXPECT_EQ(LoadImageBytes(bytes), 0);
    SetImageMemoryBudget(saved);
    UnloadImage(second);
    UnloadImage(third);
    const int again = LoadImageBytes(bytes);
    EXPECT_NE(again, 0);
    UnloadImage(again);
}

// The budget is checked against the size in the header, before the pixels are decoded: a
// JPEG whose frame header claims 4000 x 4000 is too large under a small budget, and merely
// damaged (its scan is far too short) under the default one.
TEST(ImageRegistryTest, APicturePastTheBudgetIsRefusedByItsHeader) {
    auto bytes = testing::ReadImageFixture("jpeg_baseline.jpg");
    const std::uint8_t sof0[] = {0xFF, 0xC0};
    const auto frame = std::search(bytes.begin(), bytes.end(), sof0, sof0 + 2) - bytes.begin();
    ASSERT_LT(frame + 9, static_cast<std::ptrdiff_t>(bytes.size()));
    for (int field : {5, 7}) {  // height and width, big-endian
        bytes[frame + field] = 4000 >> 8;
        bytes[frame + field + 1] = 4000 & 0xFF;
    }
    ImageRefusal refusal = ImageRefusal::None;
    EXPECT_EQ(LoadImageBytes(bytes, &refusal), 0);
    EXPECT_EQ(refusal, ImageRefusal::NotAPicture);

    const std::uint64_t saved = ImageMemoryBudget();
    SetImageMemoryBudget(1 << 20);
    EXPECT_EQ(LoadImageBytes(bytes, &refusal), 0);
    EXPECT_EQ(refusal, ImageRefusal::TooLarge);
    // A picture within what is left still comes in, and the allowance ends with the decoding.
    const int small = LoadImageBytes(testing::ReadImageFixture("png_rgb8_pil.png"), &refusal);
    EXPECT_NE(small, 0);
    EXPECT_EQ(refusal, ImageRefusal::None);
    SetImageMemoryBudget(saved);
    UnloadImage(small);
}

// A decoding's working memory counts as well as the picture it makes: an interlaced picture
// with alpha keeps every RGBA row until its last pass, 4 bytes a pixel beside the 3 kept, and
// a lossless WebP is decoded whole by libwebp before it is composed over white.
TEST(ImageRegistryTest, TheWorkingMemoryOfADecodingCountsAgainstTheBudget) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint64_t budget;  // room for the first while decoding
        bool secondFits;       // beside the first, kept
    };
    // 600 x 600: 1,080,000 bytes a picture, kept.
    const testing::Rgb colour{200, 30, 60};
    const Case cases[] = {
        {"interlaced RGBA PNG", testing::SolidPng(600, 600, colour, 128, true), 3'000'000, false},
        {"lossless WebP with alpha", testing::SolidWebp(600, 600, colour, 128), 4'500'000, false},
        {"RGBA PNG, one row at a time", testing::SolidPng(600, 600, colour, 128), 3'000'000, true},
        {"opaque lossy", testing::SolidJpeg(600, 600, colour), 3'000'000, true},
    };
    const std::uint64_t saved = ImageMemoryBudget();
    for (const Case& c : cases) {
        SetImageMemoryBudget(c.budget);
        const int first = LoadImageBytes(c.bytes);
        EXPECT_NE(first, 0) << c.what;
        ImageRefusal refusal = ImageRefusal::None;
        const int second = LoadImageBytes(c.bytes, &refusal);
        EXPECT_EQ(second != 0, c.secondFits) << c.what;
        // Refused for the first one's memory, not for its own size.
        EXPECT_EQ(refusal, c.secondFits ? ImageRefusal::None : ImageRefusal::BudgetHeld) << c.what;
        UnloadImage(first);
        UnloadImage(second);
    }
    SetImageMemoryBudget(saved);
}

TEST(ImageRegistryTest, ThreadsRegisterFindAndReleaseAtOnce) {
    const std::vector<std::vector<std::uint8_t>> files = {
        testing::ReadImageFixture("jpeg_baseline.jpg"), testing::ReadImageFixture("gif_pil.gif"),
        testing::ReadImageFixture("bmp8_rle.bmp"), testing::ReadImageFixture("icon_png.ico")};
    constexpr int kThreads = 4;
    constexpr int kPerThread = 60;
    std::vector<std::vector<int>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const int id = LoadImageBytes(files[(t + i) % files.size()]);
                const auto image = FindImage(id);
                if (id == 0 || image == nullptr || image->width == 0) {
                    kept[t].push_back(0);
                } else if (i % 3 == 0) {
                    UnloadImage(id);  // releases race the other threads' registrations
                } else {
                    kept[t].push_back(id);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<int> all;
    for (const auto& ids : kept) {
        for (int id : ids) {
            EXPECT_NE(id, 0);
            EXPECT_TRUE(all.insert(id).second) << "id " << id << " issued twice";
            EXPECT_NE(FindImage(id), nullptr);
        }
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * (kPerThread - kPerThread / 3)));
    for (int id : all) {
        UnloadImage(id);
    }
}

// A GIF of `width` x `height` whose only frame is 1 x 1: 35 bytes however large the screen.
std::vector<std::uint8_t> TinyGif(int width, int height) {
    return {'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            std::uint8_t(width),
            std::uint8_t(width >> 8),
            std::uint8_t(height),
            std::uint8_t(height >> 8),
            0x80,
            0,
            0,  // two global colours
            0,
            0,
            0,
            255,
            255,
            255,
            ',',
            0,
            0,
            0,
            0,
            1,
            0,
            1,
            0,
            0,  // a 1 x 1 frame
            2,
            2,
            0x44,
            0x01,
            0,
            ';'};
}

TEST(ImageRegistryTest, BombsAndPicturesPastTheLimitsAreRefusedAsTooLarge) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ImageRefusal refusal;
    };
    const Case cases[] = {
        {"8000 x 8000 from 35 bytes", TinyGif(8000, 8000), ImageRefusal::TooLarge},
        {"16,000,001 pixels from 35 bytes", TinyGif(16001, 1000), ImageRefusal::TooLarge},
        {"16,000,000 pixels is no bomb yet", TinyGif(4000, 4000), ImageRefusal::None},
        {"wider than 32767", TinyGif(32768, 1), ImageRefusal::TooLarge},
        {"no picture", {'<', 'h', 't', 'm', 'l', '>'}, ImageRefusal::NotAPicture},
    };
    for (const Case& c : cases) {
        ImageRefusal refusal = ImageRefusal::None;
        const int id = LoadImageBytes(c.bytes, &refusal);
        EXPECT_EQ(refusal, c.refusal) << c.what;
        EXPECT_EQ(id != 0, c.refusal == ImageRefusal::None) << c.what;
        UnloadImage(id);
    }
    EXPECT_EQ(TinyGif(1, 1).size(), 35u);
}

TEST(ImageRegistryTest, TheDefaultBudgetIsAQuarterOfTheMemoryAtMostTwoGiB) {
    if (std::getenv("MOSARO_IMAGE_BUDGET_MB") != nullptr) {
        GTEST_SKIP() << "MOSARO_IMAGE_BUDGET_MB sets the budget here";
    }
    const std::uint64_t quarter =
        std::uint64_t(::sysconf(_SC_PHYS_PAGES)) / 4 * std::uint64_t(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(ImageMemoryBudget(), std::min(quarter, std::uint64_t(2) << 30));

    // A picture past the budget is refused as too large, before its pixels are allocated.
    const std::uint64_t saved = ImageMemoryBudget();
    SetImageMemoryBudget(1000);
    ImageRefusal refusal = ImageRefusal::None;
    EXPECT_EQ(LoadImageBytes(TinyGif(20, 20), &refusal), 0);  // 1200 bytes decoded
    EXPECT_EQ(refusal, ImageRefusal::TooLarge);
    SetImageMemoryBudget(saved);
}

}  // namespace
}  // namespace picture
