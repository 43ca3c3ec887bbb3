#include "picture/style/placeholder_face.h"

#include <algorithm>
#include <cmath>

namespace picture {
namespace {

constexpr int kGround = 0xE1;  // light grey
constexpr int kFigure = 0xA4;  // mid grey: reads as a person, not as a picture
// Faces up to this many pixels are drawn once (at most 4 MB of grey).
constexpr long long kMaxDrawnPixels = 4LL << 20;

// The figure in shares of the face: a head over the top of an ellipse cut by the bottom edge.
constexpr double kHeadX = 0.5, kHeadY = 0.40, kHeadRadius = 0.185;
constexpr double kBodyX = 0.5, kBodyY = 1.0, kBodyRadiusX = 0.37, kBodyRadiusY = 0.36;

// Coverage from a signed distance in pixels (negative inside).
double CoverageOf(double distance) {
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// The distance of (x, y) from the ellipse's edge, to first order, in the same units.
double EllipseDistance(double x, double y, double radiusX, double radiusY) {
    const double u = x / radiusX;
    const double v = y / radiusY;
    const double k = std::sqrt(u * u + v * v);
    const double slope = std::hypot(u / radiusX, v / radiusY);
    if (k == 0 || slope == 0) {
        return -std::min(radiusX, radiusY);
    }
    return (k - 1) * k / slope;
}

}  // namespace

PlaceholderFace::PlaceholderFace(int size) : size_(std::max(size, 0)) {
    if ((long long)size_ * size_ > kMaxDrawnPixels) {
        return;
    }
    grey_.resize(std::size_t(size_) * std::size_t(size_));
    for (int y = 0; y < size_; ++y) {
        for (int x = 0; x < size_; ++x) {
            grey_[std::size_t(y) * std::size_t(size_) + std::size_t(x)] = GreyAt(x, y);
        }
    }
}

std::uint8_t PlaceholderFace::GreyAt(int x, int y) const {
    const double s = size_;
    const double px = x + 0.5;
    const double py = y + 0.5;
    const double head = CoverageOf(std::hypot(px - kHeadX * s, py - kHeadY * s) - kHeadRadius * s);
    const double body = CoverageOf(
        EllipseDistance(px - kBodyX * s, py - kBodyY * s, kBodyRadiusX * s, kBodyRadiusY * s));
    const double figure = std::max(head, body);
    return std::uint8_t(std::lround(kGround + (kFigure - kGround) * figure));
}

void PlaceholderFace::CopyRow(int y, int left, int right, std::uint8_t* target) const {
    left = std::max(left, 0);
    right = std::min(right, size_);
    if (y < 0 || y >= size_ || left >= right) {
        return;
    }
    for (int x = left; x < right; ++x, target += 3) {
        const std::uint8_t grey = grey_.empty()
                                      ? GreyAt(x, y)
                                      : grey_[std::size_t(y) * std::size_t(size_) + std::size_t(x)];
        target[0] = grey;
        target[1] = grey;
        target[2] = grey;
    }
}

}  // namespace picture
