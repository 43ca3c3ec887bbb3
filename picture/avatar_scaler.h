#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/image.h"

struct SwsContext;

namespace picture {

// Scales a picture with libswscale's bilinear filter, which widens with the reduction (an area
// average, like Pillow's bilinear). Each channel is scaled as a grey plane on its own: the RGB
// formats would pass through YUV and shift colours, a grey plane keeps a solid colour exactly.
// Keeps its scaling context and buffers between pictures of the same sizes; one per thread.
class AvatarScaler {
  public:
    AvatarScaler();
    AvatarScaler(AvatarScaler&&) noexcept;
    AvatarScaler& operator=(AvatarScaler&&) noexcept;
    ~AvatarScaler();

    // Whether a source x sourceHeight picture scaled to width x height is a job for this
    // scaler: the whole cell is scaled, so very large cells are left to a resampler that
    // computes only the visible part, and so are reductions past the filter's exact range.
    // Depends on the sizes only, so a cell drawn in bands takes the same path in every band.
    static bool Handles(int sourceWidth, int sourceHeight, int width, int height);

    // Scales the whole picture to width x height; false when the library or the memory
    // refuses, leaving nothing to copy.
    bool Scale(const Image& image, int width, int height);
    // Scales one 8-bit plane of sourceWidth x sourceHeight, its rows `stride` bytes apart (a
    // multiple of 64, with 64 more bytes readable past the last row), to width x height; false
    // when the sizes are not for this scaler or the library or the memory refuses. ScaledRow
    // then gives its rows.
    bool ScalePlane(const std::uint8_t* plane, int sourceWidth, int sourceHeight, int stride,
                    int width, int height);
    const std::uint8_t* ScaledRow(int y) const {
        return scaled_.data() + std::size_t(y) * std::size_t(scaledStride_);
    }
    // Writes columns left..right-1 of rows top..bottom-1 of the scaled cell as BGR pixels,
    // row by row `stride` bytes apart.
    void CopyBgr(int left, int top, int right, int bottom, std::uint8_t* target,
                 std::ptrdiff_t stride) const;
    // The same as RGB pixels.
    void CopyRgb(int left, int top, int right, int bottom, std::uint8_t* target,
                 std::ptrdiff_t stride) const;
    // Gives back buffers grown past `bytes` by an unusually large picture.
    void TrimBuffers(std::size_t bytes);

  private:
    void Copy(int left, int top, int right, int bottom, std::uint8_t* target, std::ptrdiff_t stride,
              bool bgr) const;

    struct FreeContext {
        void operator()(SwsContext* context) const;
    };

    std::unique_ptr<SwsContext, FreeContext> context_;
    std::vector<std::uint8_t> source_;  // a slice of one plane, rows of sourceStride_ bytes
    std::vector<std::uint8_t> scaled_;  // three planes R, G, B of scaledStride_ bytes a row
    int sourceStride_ = 0;
    int scaledStride_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// `image` at KeptSize(its sides, face) into `scaled`: scaled by an AvatarScaler when that
// handles the sizes, else reduced by averaging areas; never enlarged. False, with `scaled`
// empty, when the memory or the library refuses.
bool ScaleToFace(const Image& image, FaceSize face, Image& scaled);

}  // namespace picture
