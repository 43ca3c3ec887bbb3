#include "picture/decode/area_reducer.h"

#include <algorithm>

namespace picture::decode {
namespace {

// The reduced side for a source side and a wanted one (0: the source's own).
int Reduced(int source, int wanted) {
    if (wanted <= 0 || std::int64_t(wanted) * 2 >= source) {
        return source;
    }
    return wanted * 2;
}

}  // namespace

FaceSize ReductionSize(int sourceWidth, int sourceHeight, FaceSize face) {
    const FaceSize kept = KeptSize(sourceWidth, sourceHeight, face);
    return {Reduced(sourceWidth, kept.width), Reduced(sourceHeight, kept.height)};
}

bool WorthReducing(int sourceWidth, int sourceHeight, FaceSize face) {
    const FaceSize reduced = ReductionSize(sourceWidth, sourceHeight, face);
    const std::uint64_t whole = std::uint64_t(sourceWidth) * std::uint64_t(sourceHeight) * 3;
    return AreaReducer::WorkBytes(sourceWidth, reduced.width, reduced.height) * 4 <= whole;
}

std::uint64_t AreaReducer::WorkBytes(int sourceWidth, int width, int height) {
    const std::uint64_t sums = (std::uint64_t(width) * std::uint64_t(height) + width) * 3 * 8;
    return sums + std::uint64_t(sourceWidth) * sizeof(Share) * 2;
}

void AreaReducer::Shares(int source, int reduced, std::vector<Share>& shares) {
    shares.assign(std::size_t(source), Share{});
    // Source pixel i spans [i * reduced, (i + 1) * reduced), reduced pixel j spans
    // [j * source, (j + 1) * source): the reduced one is never the shorter, so a source pixel
    // falls into one reduced pixel or across the border of two.
    for (int i = 0; i < source; ++i) {
        const std::uint64_t begin = std::uint64_t(i) * std::uint64_t(reduced);
        const std::uint64_t end = begin + std::uint64_t(reduced);
        const std::uint64_t index = begin / std::uint64_t(source);
        const std::uint64_t border = (index + 1) * std::uint64_t(source);
        Share& share = shares[std::size_t(i)];
        share.index = std::uint32_t(index);
        if (end <= border) {
            share.first = std::uint32_t(reduced);
        } else {
            share.first = std::uint32_t(border - begin);
            share.second = std::uint32_t(end - border);
        }
    }
}

void AreaReducer::Start(int sourceWidth, int sourceHeight, int width, int height) {
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    width_ = width;
    height_ = height;
    Shares(sourceWidth, width, columns_);
    Shares(sourceHeight, height, rows_);
    row_.assign(std::size_t(width) * 3, 0);
    sums_.assign(std::size_t(width) * std::size_t(height) * 3, 0);
}

void AreaReducer::AddRow(int y, const std::uint8_t* rgb, int first, int step) {
    if (y < 0 || y >= sourceHeight_ || step < 1) {
        return;
    }
    // Across first: the row's pixels into the reduced columns, weighted by their shares...
    std::fill(row_.begin(), row_.end(), 0);
    for (int x = first; x < sourceWidth_; x += step) {
        const Share& column = columns_[std::size_t(x)];
        const std::uint8_t* pixel = rgb + std::size_t(x) * 3;
        std::uint64_t* into = row_.data() + std::size_t(column.index) * 3;
        into[0] += std::uint64_t(pixel[0]) * column.first;
        into[1] += std::uint64_t(pixel[1]) * column.first;
        into[2] += std::uint64_t(pixel[2]) * column.first;
        if (column.second != 0) {
            into[3] += std::uint64_t(pixel[0]) * column.second;
            into[4] += std::uint64_t(pixel[1]) * column.second;
            into[5] += std::uint64_t(pixel[2]) * column.second;
        }
    }
    // ...then down: the reduced row into the one or two reduced rows it falls in.
    const Share& share = rows_[std::size_t(y)];
    const std::size_t rowSums = std::size_t(width_) * 3;
    std::uint64_t* into = sums_.data() + std::size_t(share.index) * rowSums;
    for (std::size_t i = 0; i < rowSums; ++i) {
        into[i] += row_[i] * share.first;
    }
    if (share.second != 0) {
        into += rowSums;
        for (std::size_t i = 0; i < rowSums; ++i) {
            into[i] += row_[i] * share.second;
        }
    }
}

void AreaReducer::Finish(Image& image) const {
    // Every reduced pixel gathers source x source units of weight.
    const std::uint64_t whole = std::uint64_t(sourceWidth_) * std::uint64_t(sourceHeight_);
    const std::size_t count = std::min(sums_.size(), image.rgb.size());
    for (std::size_t i = 0; i < count; ++i) {
        image.rgb[i] = std::uint8_t(std::min<std::uint64_t>((sums_[i] + whole / 2) / whole, 255));
    }
}

}  // namespace picture::decode
