/*
 * Brings a freshly drawn mosaic cell's colours toward the target picture, or fills a cell with the
 * target itself. RegionSampler precomputes, once per axis, which two target pixels and what weight
 * each cell pixel reads. Row then interpolates them into RGB. The canvas is BGR, so every read or
 * write across the two swaps channels 0 and 2. HelpCellColours applies its shift before its blend,
 * so the blend lays the target over the already shifted face.
 */
#include "picture/mosaic/cell_colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "picture/mosaic/lab_colour.h"

namespace picture::mosaic {
namespace {

// Samples the target region bilinearly at the centres of a size x size cell's pixels.
class RegionSampler {
  public:
    RegionSampler(const Image& target, const Region& region, int size) : target_(target) {
        Axis(region.x0, region.x1, size, target.width, xs_);
        Axis(region.y0, region.y1, size, target.height, ys_);
    }

    // Row y of the cell as RGB, 3 x size bytes.
    void Row(int y, std::uint8_t* rgb) const {
        const Tap& ty = ys_[std::size_t(y)];
        const std::uint8_t* top = target_.rgb.data() + std::size_t(ty.first) * target_.width * 3;
        const std::uint8_t* bottom =
            target_.rgb.data() + std::size_t(ty.second) * target_.width * 3;
        for (std::size_t x = 0; x < xs_.size(); ++x) {
            const Tap& tx = xs_[x];
            for (int c = 0; c < 3; ++c) {
                // Interpolates across x on the top and bottom rows, then between them by the y
                // weight; adding 0.5 rounds to nearest.
                const float upper = top[tx.first * 3 + c] +
                                    tx.weight * (top[tx.second * 3 + c] - top[tx.first * 3 + c]);
                const float lower =
                    bottom[tx.first * 3 + c] +
                    tx.weight * (bottom[tx.second * 3 + c] - bottom[tx.first * 3 + c]);
                rgb[x * 3 + std::size_t(c)] =
                    std::uint8_t(upper + ty.weight * (lower - upper) + 0.5f);
            }
        }
    }

  private:
    struct Tap {
        int first = 0, second = 0;
        float weight = 0;  // of the second
    };

    // Cell pixel i's centre maps into from..to, shifted by half a pixel to target pixel centres
    // and clamped. For example, from 0, to 4, size 2 gives 0.5 and 2.5: taps (0, 1) and (2, 3),
    // each with weight 0.5.
    static void Axis(double from, double to, int size, int limit, std::vector<Tap>& taps) {
        taps.resize(std::size_t(size));
        for (int i = 0; i < size; ++i) {
            const double at =
                std::clamp(from + (i + 0.5) * (to - from) / size - 0.5, 0.0, double(limit - 1));
            const int first = int(at);
            // At the last pixel the second tap repeats the first, so no read passes the row's end.
            taps[std::size_t(i)] = {first, std::min(first + 1, limit - 1), float(at - first)};
        }
    }

    const Image& target_;
    std::vector<Tap> xs_, ys_;
};

// The cell's mean colour in linear light.
LinearRgb CellMean(const Canvas& canvas, int x, int y, int size) {
    // Sums in linear light rather than on the sRGB bytes, so the mean matches the light the pixels
    // give.
    double sums[3] = {};
    for (int row = y; row < y + size; ++row) {
        const std::uint8_t* p = canvas.Row(row) + std::size_t(x) * 3;
        for (int i = 0; i < size; ++i, p += 3) {
            for (int c = 0; c < 3; ++c) {
                sums[c] += SrgbToLinear(p[c]);
            }
        }
    }
    const double count = double(size) * size;
    // The canvas is BGR.
    return {float(sums[2] / count), float(sums[1] / count), float(sums[0] / count)};
}

// A channel's table taking its mean from `from` to `to` in linear light: scaled toward black
// when darkening, toward white when lightening.
std::array<std::uint8_t, 256> ChannelTable(float from, float to) {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const float linear = SrgbToLinear(std::uint8_t(v));
        float moved = linear;
        // The from > 0 and from < 1 guards avoid dividing by zero; otherwise the channel is left
        // as it is. For example, from 0.5 to 0.25 halves every linear value, and from 0.5 to 0.75
        // halves each value's distance to white.
        if (to < from && from > 0) {
            moved = linear * (to / from);
        } else if (to > from && from < 1) {
            moved = 1 - (1 - linear) * ((1 - to) / (1 - from));
        }
        table[std::size_t(v)] = LinearToSrgb(moved);
    }
    return table;
}

}  // namespace

void HelpCellColours(Canvas& canvas, int x, int y, int size, const Image& target,
                     const Region& region, const ColourHelp& help) {
    // Nothing to do for an empty cell, an empty target, or help of zero on both counts.
    if (size <= 0 || target.width <= 0 || (help.shift <= 0 && help.blend <= 0)) {
        return;
    }
    if (help.shift > 0) {
        const LinearRgb faceMean = CellMean(canvas, x, y, size);
        const Lab face = LinearToLab(faceMean);
        const Lab wanted = LinearToLab(RegionMean(target, region));
        // Shares above 100 percent are capped, so the Lab mean never overshoots the target's.
        const float share = std::min(help.shift, 100) / 100.0f;
        const LinearRgb moved =
            LabToLinear({face.l + share * (wanted.l - face.l), face.a + share * (wanted.a - face.a),
                         face.b + share * (wanted.b - face.b)});
        // The Lab result can fall outside the linear range, so it is clamped before the tables use
        // it.
        const auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        // BGR order, as the canvas holds them.
        const std::array<std::array<std::uint8_t, 256>, 3> tables = {
            ChannelTable(faceMean.b, clamp(moved.b)), ChannelTable(faceMean.g, clamp(moved.g)),
            ChannelTable(faceMean.r, clamp(moved.r))};
        for (int row = y; row < y + size; ++row) {
            std::uint8_t* p = canvas.Row(row) + std::size_t(x) * 3;
            for (int i = 0; i < size; ++i, p += 3) {
                p[0] = tables[0][p[0]];
                p[1] = tables[1][p[1]];
                p[2] = tables[2][p[2]];
            }
        }
    }
    if (help.blend > 0) {
        // Maps a percentage to 0..256; the default 25 gives 64, a quarter of the weight.
        const int weight = std::min(help.blend, 100) * 256 / 100;
        const RegionSampler sampler(target, region, size);
        std::vector<std::uint8_t> rgb(std::size_t(size) * 3);
        for (int row = 0; row < size; ++row) {
            sampler.Row(row, rgb.data());
            std::uint8_t* p = canvas.Row(y + row) + std::size_t(x) * 3;
            for (int i = 0; i < size; ++i, p += 3) {
                for (int c = 0; c < 3; ++c) {
                    // The sampler gives RGB, so index 2 - c picks the matching BGR channel. Adding
                    // 128 before the shift rounds the 8.8 fixed-point mix.
                    const int over = rgb[std::size_t(i) * 3 + std::size_t(2 - c)];
                    p[c] = std::uint8_t((p[c] * (256 - weight) + over * weight + 128) >> 8);
                }
            }
        }
    }
}

void DrawTargetPart(Canvas& canvas, int x, int y, int size, const Image& target,
                    const Region& region) {
    if (size <= 0 || target.width <= 0) {
        return;
    }
    const RegionSampler sampler(target, region, size);
    std::vector<std::uint8_t> rgb(std::size_t(size) * 3);
    for (int row = 0; row < size; ++row) {
        sampler.Row(row, rgb.data());
        std::uint8_t* p = canvas.Row(y + row) + std::size_t(x) * 3;
        for (int i = 0; i < size; ++i, p += 3) {
            // Replaces the cell outright with the target, reordering the sampler's RGB into the
            // canvas's BGR.
            p[0] = rgb[std::size_t(i) * 3 + 2];
            p[1] = rgb[std::size_t(i) * 3 + 1];
            p[2] = rgb[std::size_t(i) * 3];
        }
    }
}

}  // namespace picture::mosaic
