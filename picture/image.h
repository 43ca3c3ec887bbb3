#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace picture {

// A decoded picture: 8-bit RGB, rows top to bottom, no padding. Transparent pixels are
// composed over white when decoded.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

// The size a picture is wanted at: the cell its face fills. A side of 0 wants the picture's own.
struct FaceSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FaceSize&, const FaceSize&) = default;
};

// The size a sourceWidth x sourceHeight picture is kept at for `face`: each side the face's, but
// never larger than the picture's own (a face larger than its picture is enlarged when drawn).
inline FaceSize KeptSize(int sourceWidth, int sourceHeight, FaceSize face) {
    return {face.width > 0 ? std::min(face.width, sourceWidth) : sourceWidth,
            face.height > 0 ? std::min(face.height, sourceHeight) : sourceHeight};
}

}  // namespace picture
