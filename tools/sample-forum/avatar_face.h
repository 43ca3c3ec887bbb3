#pragma once

// The demo forum's avatars: a head-and-shoulders portrait drawn from the member's colour alone,
// so the same member always looks the same. The shirt is the member's colour and fills the
// middle of the picture evenly, so the middle pixel tells the member's colour to any decoder;
// the background, skin, hair and the rest vary with the colour, with a little photo grain.

#include <cstdint>
#include <vector>

namespace sample_forum {

// `size` x `size` pixels, RGB, rows top to bottom.
struct AvatarPixels {
    int size = 0;
    std::vector<std::uint8_t> rgb;
};

AvatarPixels DrawAvatarFace(std::uint32_t rgb, int size);

// The formats the real service serves, JPEG far the most, chosen by the colour.
enum class AvatarFormat { Jpeg, Png, Gif, Bmp };
AvatarFormat AvatarFormatFor(std::uint32_t rgb);

}  // namespace sample_forum
