#pragma once

#include <cstddef>
#include <vector>

#include "picture/image.h"
#include "picture/mosaic/lab_colour.h"

namespace picture::mosaic {

// A face or a cell of the target is compared by the CIELAB means of a small grid of parts of
// it, so that a face dark on top and light below goes where the target is too.
inline constexpr int kFeatureGrid = 4;
inline constexpr int kFeatureLength = 3 * kFeatureGrid * kFeatureGrid;

// A part of a picture in pixels, edges between pixels (x0 <= x1, y0 <= y1).
struct Region {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The features of many pictures, kFeatureLength floats each, one after another: the parts' L*
// values row by row, then their a* values, then their b* values.
class FeatureTable {
  public:
    explicit FeatureTable(std::size_t count = 0) : values_(count * kFeatureLength) {}

    std::size_t Count() const { return values_.size() / kFeatureLength; }
    const float* At(std::size_t i) const { return values_.data() + i * kFeatureLength; }
    float* At(std::size_t i) { return values_.data() + i * kFeatureLength; }

  private:
    std::vector<float> values_;
};

// Writes the features of `region` of `image` (each part at least one pixel, so a picture
// smaller than the grid still has them) to `features`. An empty image counts as white.
void RegionFeatures(const Image& image, const Region& region, float* features);
void ImageFeatures(const Image& image, float* features);

// The mean colour of the region in linear light.
LinearRgb RegionMean(const Image& image, const Region& region);

// How unlike two pictures' features are: the sum of the parts' CIELAB differences (CIE76), so
// that a placement of least cost has the least mean difference seen from afar.
float FeatureCost(const float* x, const float* y);

// The features of a white picture, for a member without an avatar.
void WhiteFeatures(float* features);

}  // namespace picture::mosaic
