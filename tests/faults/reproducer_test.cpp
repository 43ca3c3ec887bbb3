// Every input a fuzzer has found troublesome, through the whole loader: each gives 0 or a whole
// picture, and in the checked builds no sanitizer report. NAME.bad.EXT must give 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/image_registry.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

const fs::path kFolder = MOSARO_HOSTILE_DATA;

std::vector<std::string> Reproducers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReproducerTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReproducerTest, GivesZeroOrAWholePicture) {
    std::ifstream in(kFolder / GetParam(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const int id = picture::LoadImageBytes(bytes);
    if (GetParam().find(".bad.") != std::string::npos) {
        EXPECT_EQ(id, 0);
    }
    if (id != 0) {
        const auto image = picture::FindImage(id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->rgb.size(), std::size_t(image->width) * image->height * 3);
        picture::UnloadImage(id);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ReproducerTest, ::testing::ValuesIn(Reproducers()), [](const auto& info) {
        std::string name = info.param;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

}  // namespace
}  // namespace faults
