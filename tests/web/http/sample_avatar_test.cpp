// The demo forum's avatars: portraits in the formats a real forum serves, each decoded by an
// independent decoder to the member's colour over the chest, and the same for the same member.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <map>
#include <string>

#include "tools/sample-forum/avatar_jpeg.h"
#include "tools/sample-forum/sample_forum.h"

namespace {

struct Decoded {
    int width = 0;
    int height = 0;
    std::string rgb;
};

Decoded Decode(const std::string& bytes) {
    Decoded d;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &d.width, &d.height, &channels, 3);
    if (pixels != nullptr) {
        d.rgb.assign(reinterpret_cast<const char*>(pixels), std::size_t(d.width) * d.height * 3);
        stbi_image_free(pixels);
    }
    return d;
}

TEST(SampleAvatarTest, EveryFormatDecodesToAPortraitOfTheMembersColour) {
    std::map<sample_forum::AvatarFormat, int> formats;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t rgb = (i * 0x9E3779B1u) & 0xFFFFFF;
        SCOPED_TRACE("colour " + std::to_string(rgb));
        const std::string bytes = sample_forum::EncodeAvatar(rgb, sample_forum::kAvatarSize);
        ++formats[sample_forum::AvatarFormatFor(rgb)];
        const Decoded d = Decode(bytes);
        ASSERT_EQ(d.width, sample_forum::kAvatarSize);
        ASSERT_EQ(d.height, sample_forum::kAvatarSize);
        const std::size_t middle = (55u * 110u + 55u) * 3u;
        EXPECT_NEAR(std::uint8_t(d.rgb[middle]), (rgb >> 16) & 0xFF, 3);
        EXPECT_NEAR(std::uint8_t(d.rgb[middle + 1]), (rgb >> 8) & 0xFF, 3);
        EXPECT_NEAR(std::uint8_t(d.rgb[middle + 2]), rgb & 0xFF, 3);
        // A face, not a flat square: the picture holds many colours.
        std::map<std::string, int> colours;
        for (std::size_t at = 0; at < d.rgb.size(); at += 3) {
            ++colours[d.rgb.substr(at, 3)];
        }
        EXPECT_GT(colours.size(), 64u);
        EXPECT_EQ(sample_forum::EncodeAvatar(rgb, sample_forum::kAvatarSize), bytes);
    }
    // JPEG far the most, and each of the others too.
    EXPECT_GT(formats[sample_forum::AvatarFormat::Jpeg], 160);
    for (const auto format : {sample_forum::AvatarFormat::Png, sample_forum::AvatarFormat::Gif,
                              sample_forum::AvatarFormat::Bmp}) {
        EXPECT_GT(formats[format], 0);
    }
}

}  // namespace
