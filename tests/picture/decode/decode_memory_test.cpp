// Decodings at once against the image memory budget, the memory they take measured by the
// allocations themselves: this program replaces operator new and delete and follows every
// block large enough to be a picture or a decoder's buffer of one.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "picture/image_registry.h"
#include "tests/picture/test_pictures.h"

namespace {

constexpr std::size_t kLargeBlock = 256 * 1024;
std::atomic<std::int64_t> liveLarge{0};
std::atomic<std::int64_t> peakLarge{0};

void Count(void* block) {
    const std::size_t size = malloc_usable_size(block);
    if (size >= kLargeBlock) {
        const std::int64_t now = liveLarge += std::int64_t(size);
        std::int64_t seen = peakLarge;
        while (now > seen && !peakLarge.compare_exchange_weak(seen, now)) {
        }
    }
}

void Uncount(void* block) {
    const std::size_t size = malloc_usable_size(block);
    if (size >= kLargeBlock) {
        liveLarge -= std::int64_t(size);
    }
}

}  // namespace

void* operator new(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    Count(block);
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        Uncount(block);
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace picture {
namespace {

// The most the large blocks took together since the last call.
std::int64_t TakePeak() {
    const std::int64_t peak = peakLarge.exchange(liveLarge);
    return peak;
}

class BudgetFixture : public ::testing::Test {
  protected:
    void TearDown() override { SetImageMemoryBudget(saved_); }
    const std::uint64_t saved_ = ImageMemoryBudget();
};

struct Format {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// 600 x 600 with alpha: 1,080,000 bytes of picture and, while decoding, an RGBA copy of
// 1,440,000 (every row of an interlaced PNG; the lossless WebP's output, beside libwebp's own).
std::vector<Format> Formats() {
    return {{"interlaced RGBA PNG", testing::SolidPng(600, 600, {20, 120, 220}, 128, true)},
            {"lossless WebP with alpha", testing::SolidWebp(600, 600, {20, 120, 220}, 128)}};
}

constexpr int kThreads = 8;

// Runs `load` on kThreads threads at once, `rounds` times each.
template <typename Load>
void AtOnce(int rounds, Load load) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ++ready;
            while (ready < kThreads) {
                std::this_thread::yield();
            }
            for (int i = 0; i < rounds; ++i) {
                load();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Pictures drawn and released at once: a decoding that finds the budget taken by the others
// waits for them rather than being refused, and together they never pass the budget.
TEST_F(BudgetFixture, DecodingsAtOnceWaitForEachOtherWithinTheBudget) {
    for (const Format& format : Formats()) {
        SetImageMemoryBudget(6'000'000);  // room for two decodings, not eight
        TakePeak();
        std::atomic<int> drawn{0}, refused{0};
        AtOnce(3, [&] {
            ImageRefusal refusal = ImageRefusal::None;
            const int id = LoadImageBytes(format.bytes, &refusal, ImageHold::Briefly);
            (id != 0 ? drawn : refused)++;
            UnloadImage(id);
        });
        EXPECT_EQ(refused, 0) << format.what;
        EXPECT_EQ(drawn, kThreads * 3) << format.what;
        EXPECT_LE(TakePeak(), 6'000'000) << format.what;
    }
}

// Pictures kept for later: as many come in as the budget holds beside one decoding's working
// memory, the rest are refused as too large, and the decodings never pass the budget.
TEST_F(BudgetFixture, KeptPicturesAndDecodingsAtOnceNeverPassTheBudget) {
    for (const Format& format : Formats()) {
        SetImageMemoryBudget(8'000'000);
        TakePeak();
        std::atomic<int> refused{0};
        std::mutex mutex;
        std::vector<int> kept;
        AtOnce(1, [&] {
            ImageRefusal refusal = ImageRefusal::None;
            if (const int id = LoadImageBytes(format.bytes, &refusal); id != 0) {
                std::lock_guard lock(mutex);
                kept.push_back(id);
            } else {
                // Each fits the budget alone: the kept ones stand in its way.
                EXPECT_EQ(refusal, ImageRefusal::BudgetHeld) << format.what;
                ++refused;
            }
        });
        EXPECT_LE(TakePeak(), 8'000'000) << format.what;
        // Each keeps 1,080,000 bytes and needs 2.5 to 4 MB while decoding.
        EXPECT_GE(kept.size(), 3u) << format.what;
        EXPECT_LE(kept.size() * 1'080'000, 8'000'000u) << format.what;
        EXPECT_EQ(refused + int(kept.size()), kThreads) << format.what;
        for (int id : kept) {
            UnloadImage(id);
        }
        // Released, their memory serves again.
        const int again = LoadImageBytes(format.bytes);
        EXPECT_NE(again, 0) << format.what;
        UnloadImage(again);
    }
}

// The bytes malloc has handed out and not had back, every block of every size.
std::int64_t InUse() {
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks + info.hblkhd);
}

// Avatars far larger than their face, as a terminal run registers them: each is kept at the
// face's size, and none is held whole while it is decoded.
TEST_F(BudgetFixture, BigAvatarsAreKeptAtTheirFaceAndNeverHeldWhole) {
    constexpr int kSide = 2400;
    constexpr std::int64_t kWhole = std::int64_t(kSide) * kSide * 3;
    const auto gradient = [](int x, int y) {
        return testing::Rgb{std::uint8_t(x / 10), std::uint8_t(y / 10), std::uint8_t((x + y) / 20)};
    };
    const Format formats[] = {
        {"interlaced RGBA PNG", testing::SolidPng(kSide, kSide, {20, 120, 220}, 128, true)},
        {"RGB PNG", testing::EncodePng(kSide, kSide, gradient)},
        {"JPEG", testing::EncodeJpeg(kSide, kSide, gradient)},
        {"lossy WebP", testing::EncodeWebp(kSide, kSide, gradient, false)},
    };
    constexpr int kEach = 4;
    const FaceSize face{100, 100};
    std::vector<int> ids;
    const std::int64_t before = InUse();
    for (const Format& format : formats) {
        for (int i = 0; i < kEach; ++i) {
            TakePeak();
            const int id = LoadImageBytes(format.bytes, nullptr, ImageHold::Kept, face);
            ASSERT_NE(id, 0) << format.what;
            EXPECT_LE(TakePeak(), kWhole / 8) << format.what;
            const std::shared_ptr<const Image> kept = FindImage(id);
            EXPECT_EQ(kept->width, face.width) << format.what;
            EXPECT_EQ(kept->height, face.height) << format.what;
            ids.push_back(id);
        }
    }
    // Sixteen faces of 30,000 bytes, and the scalers' buffers kept for the next face: far less
    // than one whole picture.
    EXPECT_LE(InUse() - before, kWhole / 4);
    for (int id : ids) {
        UnloadImage(id);
    }
}

}  // namespace
}  // namespace picture
