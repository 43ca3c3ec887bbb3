#include "picture/style/face_shape.h"

#include <algorithm>
#include <cmath>

namespace picture {
namespace {

// The circle that bounds a row of the shape: a row of the rounded square beside its straight
// sides, or any row of a square, has none (radius 0) and is wholly inside.
struct RowArc {
    double centreX = 0;  // the circle's centre, in pixels from the face's left edge
    double radius = 0;
    double rise = 0;  // the row's centre's distance from the circle's centre, vertically
};

RowArc ArcOfRow(FaceShape shape, int size, int y) {
    const double rowCentre = y + 0.5;
    if (shape == FaceShape::Circle) {
        const double radius = size / 2.0;
        return {radius, radius, std::abs(rowCentre - radius)};
    }
    if (shape == FaceShape::Rounded) {
        const double radius = size / 5.0;
        if (rowCentre < radius) {
            return {radius, radius, radius - rowCentre};
        }
    }
    return {};
}

// Coverage by the pixel centre's signed distance from the arc, which passes half a pixel
// either side: exact enough for edges, and cheap. Rises with x up to the middle.
std::uint8_t ArcCoverage(const RowArc& arc, int x) {
    const double across = std::max(arc.centreX - (x + 0.5), 0.0);
    const double inside = arc.radius - std::hypot(across, arc.rise) + 0.5;
    return std::uint8_t(std::lround(std::clamp(inside, 0.0, 1.0) * 255));
}

// The first column of 0..limit-1 (limit when none) whose coverage passes `floor`.
int FirstAbove(const RowArc& arc, int limit, int floor) {
    int low = 0;
    int high = limit;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (ArcCoverage(arc, middle) > floor) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace

FaceMask::FaceMask(FaceShape shape, int size) : size_(std::max(size, 0)) {
    if (shape == FaceShape::Square || size_ == 0) {
        return;
    }
    const int half = (size_ + 1) / 2;
    rows_.resize(std::size_t(half));
    for (int y = 0; y < half; ++y) {
        const RowArc arc = ArcOfRow(shape, size_, y);
        EdgeRow& row = rows_[std::size_t(y)];
        row.first = coverage_.size();
        if (arc.radius <= 0) {
            continue;  // wholly inside
        }
        row.outside = FirstAbove(arc, half, 0);
        row.inside = FirstAbove(arc, half, 254);
        for (int x = row.outside; x < row.inside; ++x) {
            coverage_.push_back(ArcCoverage(arc, x));
        }
    }
}

const FaceMask::EdgeRow& FaceMask::RowAt(int y) const {
    return rows_[std::size_t(std::min(y, size_ - 1 - y))];
}

std::uint8_t FaceMask::Coverage(int x, int y) const {
    if (rows_.empty()) {
        return 255;
    }
    const EdgeRow& row = RowAt(y);
    const int column = std::min(x, size_ - 1 - x);
    if (column < row.outside) {
        return 0;
    }
    if (column >= row.inside) {
        return 255;
    }
    return coverage_[row.first + std::size_t(column - row.outside)];
}

void FaceMask::Apply(int y, int left, int right, std::uint8_t* pixels, Rgb background) const {
    if (rows_.empty() || y < 0 || y >= size_) {
        return;
    }
    const EdgeRow& row = RowAt(y);
    if (row.inside == 0) {
        return;
    }
    const auto blend = [&](int x, int column) {
        std::uint8_t* p = pixels + std::size_t(x) * 3;
        if (column < row.outside) {
            p[0] = background.blue;
            p[1] = background.green;
            p[2] = background.red;
            return;
        }
        const int a = coverage_[row.first + std::size_t(column - row.outside)];
        p[0] = std::uint8_t((p[0] * a + background.blue * (255 - a) + 127) / 255);
        p[1] = std::uint8_t((p[1] * a + background.green * (255 - a) + 127) / 255);
        p[2] = std::uint8_t((p[2] * a + background.red * (255 - a) + 127) / 255);
    };
    left = std::max(left, 0);
    right = std::min(right, size_);
    // The left edge, then the right edge mirrored; a middle column of an odd size only once.
    for (int x = left; x < std::min(right, row.inside); ++x) {
        blend(x, x);
    }
    for (int x = std::max({left, size_ - row.inside, row.inside}); x < right; ++x) {
        blend(x, size_ - 1 - x);
    }
}

}  // namespace picture
