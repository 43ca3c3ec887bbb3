#include "picture/mosaic/fill_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "picture/canvas.h"
#include "picture/text/text_renderer.h"

namespace picture::mosaic {
namespace {

// A pixel whose every channel is at least this light counts as the white ground, JPEG's
// ripples around white included.
constexpr std::uint8_t kNearWhite = 232;

bool InHeart(double u, double v) {
    // (x² + y² - 1)³ - x² y³ <= 0, which spans about x in ±1.14 and y from -1 to 1.24.
    const double x = (u - 0.5) * 2.36, y = (0.5 - v) * 2.36 + 0.12;
    const double r = x * x + y * y - 1;
    return r * r * r - x * x * y * y * y <= 0;
}

bool InStar(double u, double v) {
    // Five points, the first up, inner radius 0.382 of the outer: a regular pentagram.
    constexpr int kCorners = 10;
    constexpr double kOuter = 0.5, kInner = 0.5 * 0.381966;
    const double cx = 0.5, cy = 0.54;
    double xs[kCorners], ys[kCorners];
    for (int i = 0; i < kCorners; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double radius = i % 2 == 0 ? kOuter : kInner;
        xs[i] = cx + radius * std::cos(angle);
        ys[i] = cy + radius * std::sin(angle);
    }
    bool inside = false;
    for (int i = 0, j = kCorners - 1; i < kCorners; j = i++) {
        if ((ys[i] > v) != (ys[j] > v) &&
            u < (xs[j] - xs[i]) * (v - ys[i]) / (ys[j] - ys[i]) + xs[i]) {
            inside = !inside;
        }
    }
    return inside;
}

}  // namespace

FillShape FillShape::Heart() {
    FillShape shape;
    shape.kind_ = Kind::Heart;
    return shape;
}

FillShape FillShape::Circle() {
    return FillShape();
}

FillShape FillShape::Star() {
    FillShape shape;
    shape.kind_ = Kind::Star;
    return shape;
}

FillShape FillShape::FromPicture(const Image& picture) {
    FillShape shape;
    shape.kind_ = Kind::Mask;
    const auto pixel = [&picture](int x, int y) {
        return picture.rgb.data() + (std::size_t(y) * picture.width + x) * 3;
    };
    const auto white = [&pixel](int x, int y) {
        const std::uint8_t* p = pixel(x, y);
        return std::min({p[0], p[1], p[2]}) >= kNearWhite;
    };
    // A transparent ground is decoded white: where most of the border is white, whatever
    // stands out from it is the shape, so that a light logo on a transparent ground is read by
    // its opaque pixels as a dark one is by its dark ones.
    std::size_t border = 0, whiteBorder = 0;
    for (int x = 0; x < picture.width; ++x) {
        for (const int y : {0, picture.height - 1}) {
            ++border;
            whiteBorder += white(x, y) ? 1 : 0;
        }
    }
    for (int y = 1; y + 1 < picture.height; ++y) {
        for (const int x : {0, picture.width - 1}) {
            ++border;
            whiteBorder += white(x, y) ? 1 : 0;
        }
    }
    const bool whiteGround = whiteBorder * 2 > border;
    const auto dark = [&pixel, &white, whiteGround](int x, int y) {
        const std::uint8_t* p = pixel(x, y);
        return int(p[0]) + p[1] + p[2] < 3 * 128 || (whiteGround && !white(x, y));
    };
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (dark(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        shape.mask_ = std::make_shared<std::vector<bool>>();
        return shape;
    }
    shape.maskWidth_ = right - left + 1;
    shape.maskHeight_ = bottom - top + 1;
    auto mask = std::make_shared<std::vector<bool>>(std::size_t(shape.maskWidth_) *
                                                    std::size_t(shape.maskHeight_));
    for (int y = 0; y < shape.maskHeight_; ++y) {
        for (int x = 0; x < shape.maskWidth_; ++x) {
            (*mask)[std::size_t(y) * std::size_t(shape.maskWidth_) + std::size_t(x)] =
                dark(left + x, top + y);
        }
    }
    shape.mask_ = std::move(mask);
    shape.aspect_ = double(shape.maskWidth_) / shape.maskHeight_;
    return shape;
}

FillShape FillShape::FromText(std::string_view utf8) {
    // Large enough that a stroke spans many pixels, whatever the grid made of it.
    constexpr int kPixelSize = 200;
    TextRenderer& renderer = TextRenderer::Shared();
    const int width = std::clamp(renderer.Measure(utf8, kPixelSize) + 8, 1, 16000);
    const int height = renderer.LineHeight(kPixelSize);
    Canvas canvas(width, height);
    renderer.Draw(canvas, utf8, kPixelSize, 4, 0, {0, 0, 0}, 0, height);
    Image picture{canvas.Width(), canvas.Height(), {}};
    picture.rgb.reserve(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = canvas.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            picture.rgb.insert(picture.rgb.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
        }
    }
    return FromPicture(picture);
}

bool FillShape::Empty() const {
    return kind_ == Kind::Mask && maskWidth_ == 0;
}

bool FillShape::Inside(double u, double v) const {
    switch (kind_) {
        case Kind::Heart:
            return InHeart(u, v);
        case Kind::Circle:
            return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) <= 0.25;
        case Kind::Star:
            return InStar(u, v);
        case Kind::Mask: {
            if (maskWidth_ == 0) {
                return false;
            }
            const int x = std::clamp(int(u * maskWidth_), 0, maskWidth_ - 1);
            const int y = std::clamp(int(v * maskHeight_), 0, maskHeight_ - 1);
            return (*mask_)[std::size_t(y) * std::size_t(maskWidth_) + std::size_t(x)];
        }
    }
    return false;
}

ShapeGrid FitShape(const FillShape& shape, std::size_t count) {
    count = std::max<std::size_t>(count, 1);
    const double aspect = shape.Aspect();
    // A shape covering less than a sixteenth of its box is not worth a grid that large.
    const std::size_t mostCells = 16 * count + 64;
    // Start a little below the grid the shape's share of its box asks for, measured on a
    // fine grid, so that only a few grids are tried even for many faces.
    constexpr int kProbe = 256;
    const int probeRows = std::max(1, int(std::lround(kProbe / aspect)));
    std::size_t probeInside = 0;
    for (int row = 0; row < probeRows; ++row) {
        for (int column = 0; column < kProbe; ++column) {
            probeInside += shape.Inside((column + 0.5) / kProbe, (row + 0.5) / probeRows) ? 1 : 0;
        }
    }
    const double share = std::max(double(probeInside) / (double(kProbe) * probeRows), 1.0 / 16);
    int columns = std::max(1, int(std::floor(0.75 * std::sqrt(double(count) * aspect / share))));
    for (;; ++columns) {
        const int rows = std::max(1, int(std::lround(columns / aspect)));
        const std::size_t cells = std::size_t(columns) * std::size_t(rows);
        if (cells > mostCells && cells > count) {
            return {};
        }
        if (cells < count) {
            continue;
        }
        ShapeGrid fitted{{columns, rows}, std::vector<bool>(cells), 0};
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const bool inside = shape.Inside((column + 0.5) / columns, (row + 0.5) / rows);
                fitted.inside[std::size_t(row) * std::size_t(columns) + std::size_t(column)] =
                    inside;
                fitted.insideCells += inside ? 1 : 0;
            }
        }
        if (fitted.insideCells >= count) {
            return fitted;
        }
    }
}

bool HasNarrowStrokes(const ShapeGrid& shape) {
    const int columns = shape.grid.columns, rows = shape.grid.rows;
    const auto inside = [&](int column, int row) {
        return column >= 0 && row >= 0 && column < columns && row < rows &&
               shape.inside[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
    };
    // Every cell of each whole 3 x 3 block of inside cells is covered.
    std::vector<bool> covered(shape.inside.size(), false);
    for (int row = 0; row + 2 < rows; ++row) {
        for (int column = 0; column + 2 < columns; ++column) {
            bool whole = true;
            for (int dy = 0; dy < 3 && whole; ++dy) {
                for (int dx = 0; dx < 3 && whole; ++dx) {
                    whole = inside(column + dx, row + dy);
                }
            }
            for (int dy = 0; dy < 3 && whole; ++dy) {
                for (int dx = 0; dx < 3; ++dx) {
                    covered[std::size_t(row + dy) * std::size_t(columns) +
                            std::size_t(column + dx)] = true;
                }
            }
        }
    }
    std::size_t uncovered = 0;
    for (std::size_t cell = 0; cell < covered.size(); ++cell) {
        uncovered += shape.inside[cell] && !covered[cell] ? 1 : 0;
    }
    return uncovered * 10 > shape.insideCells;
}

}  // namespace picture::mosaic
