/*
 * Decodes a target picture's bytes through the image registry and shrinks it to a bounded size.
 * LoadTarget registers the bytes briefly, takes a shared reference, unloads the id at once and
 * passes the picture to Reduced. Reduced averages source pixels into output pixels in linear
 * light, in one pass over the source rows.
 */
#include "picture/mosaic/mosaic_target.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "picture/image_registry.h"
#include "picture/mosaic/lab_colour.h"

namespace picture::mosaic {

bool LoadTarget(std::span<const std::uint8_t> bytes, Image& target, std::string& reason) {
    ImageRefusal refusal = ImageRefusal::None;
    const int id = LoadImageBytes(bytes, &refusal, ImageHold::Briefly);
    const std::shared_ptr<const Image> image = FindImage(id);
    // The shared pointer taken just before keeps the picture alive, so the id is dropped on both
    // the success and the failure path.
    UnloadImage(id);
    if (!image) {
        reason = refusal == ImageRefusal::TooLarge
                     ? "too large to decode (past the size limits or the image budget)"
                     : "not a picture, or a damaged one";
        return false;
    }
    target = Reduced(*image, kTargetSide);
    return true;
}

Image Reduced(const Image& image, int maxSide) {
    if (image.width <= maxSide && image.height <= maxSide) {
        return image;
    }
    // Example: 4000 x 3000 with maxSide 2048 gives scale 0.512 and an output of 2048 x 1536.
    const double scale = double(maxSide) / std::max(image.width, image.height);
    Image out;
    out.width = std::clamp(int(std::lround(image.width * scale)), 1, maxSide);
    out.height = std::clamp(int(std::lround(image.height * scale)), 1, maxSide);
    out.rgb.resize(std::size_t(out.width) * out.height * 3);
    // Each output pixel is the mean, in linear light, of the source pixels whose centres fall
    // in it: an exact area mean for any factor, which one pass over the source gives.
    std::vector<double> sums(std::size_t(out.width) * 3);
    std::vector<int> counts(std::size_t(out.width));
    std::vector<int> columnOf(std::size_t(image.width));
    for (int x = 0; x < image.width; ++x) {
        // Source column x lands in output column floor(x * out.width / image.width), so each
        // output column takes a contiguous run; the 64-bit product cannot overflow.
        columnOf[std::size_t(x)] = int(std::int64_t(x) * out.width / image.width);
    }
    int sourceY = 0;
    for (int y = 0; y < out.height; ++y) {
        // sourceY carries over between output rows, so each source row is read once; for the last
        // output row endY is image.height.
        const int endY = int(std::int64_t(y + 1) * image.height / out.height);
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(counts.begin(), counts.end(), 0);
        for (; sourceY < endY; ++sourceY) {
            const std::uint8_t* p = image.rgb.data() + std::size_t(sourceY) * image.width * 3;
            for (int x = 0; x < image.width; ++x, p += 3) {
                const std::size_t column = std::size_t(columnOf[std::size_t(x)]);
                sums[column * 3] += SrgbToLinear(p[0]);
                sums[column * 3 + 1] += SrgbToLinear(p[1]);
                sums[column * 3 + 2] += SrgbToLinear(p[2]);
                ++counts[column];
            }
        }
        std::uint8_t* row = out.rgb.data() + std::size_t(y) * out.width * 3;
        for (int x = 0; x < out.width; ++x) {
            const double count = std::max(1, counts[std::size_t(x)]);
            for (int c = 0; c < 3; ++c) {
                row[x * 3 + c] = LinearToSrgb(float(sums[std::size_t(x) * 3 + c] / count));
            }
        }
    }
    return out;
}

}  // namespace picture::mosaic
