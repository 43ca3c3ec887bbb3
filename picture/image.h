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

// The size a sourceWidth x sourceHeight picture is kept at for `face`: the smallest size of the
// picture's own proportions that still covers the face on both sides, so that a styled face can
// be cut from its middle or fitted whole, and never larger than the picture itself (a face larger
// than its picture is enlarged when drawn). A square picture is kept at the face's own size.
inline FaceSize KeptSize(int sourceWidth, int sourceHeight, FaceSize face) {
    const std::int64_t w = sourceWidth, h = sourceHeight;
    // The side whose ratio face / picture is the larger one sets the scale.
    const bool byWidth = face.width > 0 && (face.height <= 0 || face.width * h >= face.height * w);
    if (byWidth && face.width < sourceWidth) {
        return {face.width, int(std::max<std::int64_t>(1, (h * face.width + w - 1) / w))};
    }
    if (!byWidth && face.height > 0 && face.height < sourceHeight) {
        return {int(std::max<std::int64_t>(1, (w * face.height + h - 1) / h)), face.height};
    }
    return {sourceWidth, sourceHeight};
}

}  // namespace picture
