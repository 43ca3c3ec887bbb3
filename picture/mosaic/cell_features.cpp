/*
 * Gives each picture or region a fixed-length colour description and a distance between two such
 * descriptions. A region is cut into a kFeatureGrid by kFeatureGrid grid of fractional parts. Each
 * part's pixels are averaged in linear light, converted to CIELAB and written into three planes:
 * L*, then a*, then b*. FeatureCost compares two such arrays part by part, and WhiteFeatures fills
 * the same layout for a picture that is absent.
 */
#include "picture/mosaic/cell_features.h"

#include <algorithm>
#include <cmath>

namespace picture::mosaic {
namespace {

// The whole pixels a fractional span touches, at least one, within 0..limit.
void PixelSpan(double from, double to, int limit, int& first, int& end) {
    // Edges round outward, and end is kept at least first + 1, so each span holds at least one
    // pixel. For example, 0.5..1.0 with limit 2 gives pixel 0 alone.
    first = std::clamp(int(std::floor(from)), 0, limit - 1);
    end = std::clamp(int(std::ceil(to)), first + 1, limit);
}

constexpr int kParts = kFeatureGrid * kFeatureGrid;

void SetPart(float* features, int part, const Lab& lab) {
    features[part] = lab.l;
    // The planes are kParts apart, which is the layout FeatureCost and FeatureTable read.
    features[kParts + part] = lab.a;
    features[2 * kParts + part] = lab.b;
}

LinearRgb MeanOfPixels(const Image& image, int x0, int y0, int x1, int y1) {
    double r = 0, g = 0, b = 0;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = image.rgb.data() + (std::size_t(y) * image.width + x0) * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
            r += SrgbToLinear(p[0]);
            g += SrgbToLinear(p[1]);
            b += SrgbToLinear(p[2]);
        }
    }
    // PixelSpan keeps both spans at least one pixel wide, so count is never zero here.
    const double count = double(x1 - x0) * (y1 - y0);
    return {float(r / count), float(g / count), float(b / count)};
}

}  // namespace

LinearRgb RegionMean(const Image& image, const Region& region) {
    if (image.width <= 0 || image.height <= 0) {
        // An empty image averages as white, the colour WhiteFeatures also uses.
        return {1, 1, 1};
    }
    int x0, x1, y0, y1;
    PixelSpan(region.x0, region.x1, image.width, x0, x1);
    PixelSpan(region.y0, region.y1, image.height, y0, y1);
    return MeanOfPixels(image, x0, y0, x1, y1);
}

void RegionFeatures(const Image& image, const Region& region, float* features) {
    // Parts may split pixels. For a 10-pixel width, parts are 2.5 wide, and pixel 2 counts in both
    // part 0 (pixels 0..3) and part 1 (pixels 2..5).
    const double partWidth = (region.x1 - region.x0) / kFeatureGrid;
    const double partHeight = (region.y1 - region.y0) / kFeatureGrid;
    for (int py = 0; py < kFeatureGrid; ++py) {
        for (int px = 0; px < kFeatureGrid; ++px) {
            const Region part{region.x0 + px * partWidth, region.y0 + py * partHeight,
                              region.x0 + (px + 1) * partWidth, region.y0 + (py + 1) * partHeight};
            const Lab lab = LinearToLab(RegionMean(image, part));
            SetPart(features, py * kFeatureGrid + px, lab);
        }
    }
}

void ImageFeatures(const Image& image, float* features) {
    RegionFeatures(image, {0, 0, double(image.width), double(image.height)}, features);
}

float FeatureCost(const float* x, const float* y) {
    // Planes of L*, a* and b*: the squares of every part at once, then the roots.
    float squares[kParts];
    for (int p = 0; p < kParts; ++p) {
        const float dl = x[p] - y[p];
        const float da = x[kParts + p] - y[kParts + p];
        const float db = x[2 * kParts + p] - y[2 * kParts + p];
        squares[p] = dl * dl + da * da + db * db;
    }
    float sum = 0;
    for (float square : squares) {
        sum += std::sqrt(square);
    }
    return sum;
}

void WhiteFeatures(float* features) {
    const Lab white = LinearToLab({1, 1, 1});
    for (int part = 0; part < kParts; ++part) {
        SetPart(features, part, white);
    }
}

}  // namespace picture::mosaic
