// Corrupt, truncated and lying pictures: each gives 0 or a correct picture, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "picture/image_registry.h"
#include "tests/picture/decode/fixture_files.h"

namespace picture {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".py") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// A decoded picture must be whole: its size within the limits, every byte present.
void ExpectWholePicture(int id) {
    const auto image = FindImage(id);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->width, 0);
    EXPECT_GT(image->height, 0);
    EXPECT_LE(image->width, 32767);
    EXPECT_LE(image->height, 32767);
    EXPECT_EQ(image->rgb.size(), static_cast<std::size_t>(image->width) * image->height * 3);
}

// NAME.bad.EXT must be refused; NAME.ok.EXT decoded.
class HostileFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileFileTest, GivesTheExpectedOutcome) {
    const std::string& name = GetParam();
    const auto bytes = testing::ReadFixture(testing::ImagesFolder() / "hostile" / name);
    const int id = LoadImageBytes(bytes);
    if (name.find(".bad.") != std::string::npos) {
        EXPECT_EQ(id, 0);
        EXPECT_EQ(FindImage(id), nullptr);
    } else {
        ASSERT_NE(name.find(".ok."), std::string::npos) << "name the expected outcome";
        ASSERT_NE(id, 0);
        ExpectWholePicture(id);
    }
    UnloadImage(id);
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileFileTest,
                         ::testing::ValuesIn(FilesIn(testing::ImagesFolder() / "hostile")),
                         TestName);

class DamagedFixtureTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        bytes_ = testing::ReadImageFixture(GetParam());
        whole_id_ = LoadImageBytes(bytes_);
        whole_ = FindImage(whole_id_);
    }
    void TearDown() override { UnloadImage(whole_id_); }

    std::vector<std::uint8_t> bytes_;
    int whole_id_ = 0;
    std::shared_ptr<const Image> whole_;
};

// Every prefix of a good file: refused, or (when only padding or trailers are missing) the
// very same picture. Never a picture with grey or garbage where the bytes ran out. An icon
// cut short may fall back to another entry of the same size that is still whole.
TEST_P(DamagedFixtureTest, EveryTruncationIsRefusedOrWhole) {
    const std::string extension = fs::path(GetParam()).extension().string();
    const bool several_entries = extension == ".ico" || extension == ".cur";
    for (std::size_t length = 0; length < bytes_.size(); ++length) {
        const int id = LoadImageBytes(std::span(bytes_).first(length));
        if (id != 0) {
            const auto image = FindImage(id);
            ASSERT_NE(whole_, nullptr);
            EXPECT_EQ(image->width, whole_->width) << "cut at " << length;
            EXPECT_EQ(image->height, whole_->height) << "cut at " << length;
            if (!several_entries) {
                EXPECT_EQ(image->rgb, whole_->rgb) << "cut at " << length;
            }
            UnloadImage(id);
        }
    }
}

// Random bytes changed: whatever comes out is a whole picture.
TEST_P(DamagedFixtureTest, RandomDamageNeverBreaksTheDecoder) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> damaged = bytes_;
        const int changes = 1 + round % 4;
        for (int i = 0; i < changes && !damaged.empty(); ++i) {
            // Keep the first six bytes now and then, so the format's own decoder is reached.
            const std::size_t from = round % 2 && damaged.size() > 6 ? 6 : 0;
            const std::size_t at = from + random() % (damaged.size() - from);
            damaged[at] = static_cast<std::uint8_t>(random());
        }
        const int id = LoadImageBytes(damaged);
        if (id != 0) {
            ExpectWholePicture(id);
            UnloadImage(id);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFixtureTest,
                         ::testing::ValuesIn(FilesIn(testing::ImagesFolder())), TestName);

}  // namespace
}  // namespace picture
