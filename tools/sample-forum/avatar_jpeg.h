#pragma once

#include <cstdint>
#include <string>

#include "tools/sample-forum/avatar_face.h"

namespace sample_forum {

// A baseline JPEG of the picture at `quality` (1-100); empty when libjpeg fails.
std::string EncodeJpeg(const AvatarPixels& picture, int quality);

// The avatar served for the member colour `rgb`: the member's `size` x `size` portrait
// (avatar_face.h) in the format AvatarFormatFor picks; empty when the encoder fails.
std::string EncodeAvatar(std::uint32_t rgb, int size);

}  // namespace sample_forum
