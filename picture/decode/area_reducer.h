#pragma once

#include <cstdint>
#include <vector>

#include "picture/image.h"

namespace picture::decode {

// The size a picture decoded row by row is reduced to for `face`: twice its kept size a side, so
// that the final scaler still filters a reduction of its own and gives what it would give from
// the whole picture; never larger than the picture.
FaceSize ReductionSize(int sourceWidth, int sourceHeight, FaceSize face);

// Whether a sourceWidth x sourceHeight picture is better reduced while it is decoded than
// decoded whole for `face`: the reducer's sums must take well under the whole picture's bytes.
bool WorthReducing(int sourceWidth, int sourceHeight, FaceSize face);

// Reduces a picture given row by row to a smaller size by averaging areas: each reduced pixel is
// the mean of the source area it covers, source pixels on a border shared in proportion. Rows
// may come in any order and in parts (the passes of an interlaced picture), as long as every
// pixel comes once; no copy of the source is kept, only a sum per reduced pixel.
class AreaReducer {
  public:
    // The memory Start takes for a reduction to width x height, besides the result.
    static std::uint64_t WorkBytes(int sourceWidth, int width, int height);

    // Starts a reduction of sourceWidth x sourceHeight to width x height (each side at most the
    // source's, all above 0). May throw std::bad_alloc.
    void Start(int sourceWidth, int sourceHeight, int width, int height);
    // Adds the pixels x = first, first + step, ... of source row y; pixel x is at rgb + 3 * x.
    void AddRow(int y, const std::uint8_t* rgb, int first = 0, int step = 1);
    // Writes the averages into `image`, already sized width x height.
    void Finish(Image& image) const;

  private:
    // Where a source column or row goes: wholly into reduced `index` when `second` is 0, else
    // `first` of it there and `second` into the next one. Weights are in units where a source
    // pixel is the reduced side long and a reduced pixel the source side long.
    struct Share {
        std::uint32_t index = 0;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
    };
    static void Shares(int source, int reduced, std::vector<Share>& shares);

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<Share> columns_;
    std::vector<Share> rows_;
    std::vector<std::uint64_t> row_;   // one source row reduced across, width * 3 sums
    std::vector<std::uint64_t> sums_;  // width * height * 3
};

}  // namespace picture::decode
