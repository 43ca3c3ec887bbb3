#include "picture/avatar_scaler.h"

#include <algorithm>
#include <climits>
#include <new>

#include "picture/decode/area_reducer.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace picture {
namespace {

// The bilinear filter of a reduction by r has about 2r taps; libswscale cuts filters at 256
// taps, and past a reduction of about 84 a solid colour no longer comes back exactly.
constexpr std::int64_t kMaxReduction = 64;
// The whole cell sits in three planes; beyond this many pixels (12 MB of planes) a cell is
// likely shown in part only, and the other resampler computes just that part.
constexpr std::int64_t kMaxCellPixels = std::int64_t(1) << 22;
constexpr std::int64_t kMaxCellSide = 8192;
// libswscale's own size check (av_image_check_size) for the source.
constexpr std::int64_t kMaxSourceArea = INT_MAX / 8;
// Plane rows start on 64-byte boundaries and the planes end with this much room, since the
// vector code reads and writes whole blocks past the last pixel of a row.
constexpr int kAlign = 64;
constexpr std::size_t kSlack = 64;
// Source rows turned into a plane at a time.
constexpr int kSliceRows = 64;
// Accurate rounding makes the vertical pass round to nearest, which keeps a solid colour.
constexpr int kFlags = SWS_BILINEAR | SWS_ACCURATE_RND;

int Aligned(int width) {
    return (width + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

void AvatarScaler::FreeContext::operator()(SwsContext* context) const {
    sws_freeContext(context);
}

AvatarScaler::AvatarScaler() = default;
AvatarScaler::AvatarScaler(AvatarScaler&&) noexcept = default;
AvatarScaler& AvatarScaler::operator=(AvatarScaler&&) noexcept = default;
AvatarScaler::~AvatarScaler() = default;

bool AvatarScaler::Handles(int sourceWidth, int sourceHeight, int width, int height) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) {
        return false;
    }
    return width <= kMaxCellSide && height <= kMaxCellSide &&
           std::int64_t(width) * height <= kMaxCellPixels && sourceWidth <= kMaxReduction * width &&
           sourceHeight <= kMaxReduction * height &&
           (std::int64_t(sourceWidth) + 128) * (std::int64_t(sourceHeight) + 128) < kMaxSourceArea;
}

bool AvatarScaler::Scale(const Image& image, int width, int height) {
    width_ = 0;
    height_ = 0;
    if (!Handles(image.width, image.height, width, height)) {
        return false;
    }
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    if (image.rgb.size() / 3 < pixels) {
        return false;
    }
    sourceStride_ = Aligned(image.width);
    scaledStride_ = Aligned(width);
    const int sliceRows = std::min(kSliceRows, image.height);
    const std::size_t scaledPlane = std::size_t(scaledStride_) * std::size_t(height);
    try {
        source_.resize(std::size_t(sourceStride_) * std::size_t(sliceRows) + kSlack);
        scaled_.resize(scaledPlane * 3 + kSlack);
    } catch (const std::bad_alloc&) {
        return false;
    }

    // Every avatar of a collage has the same sizes, so the context is made once per thread.
    context_.reset(sws_getCachedContext(context_.release(), image.width, image.height,
                                        AV_PIX_FMT_GRAY8, width, height, AV_PIX_FMT_GRAY8, kFlags,
                                        nullptr, nullptr, nullptr));
    if (!context_) {
        return false;
    }
    // Each plane is scaled as a picture of its own, its rows handed over a slice at a time,
    // top to bottom: the scaler keeps what it needs of the rows already seen, so the source
    // costs a slice of one plane, not a copy of the whole picture.
    const std::size_t sourceRow = std::size_t(image.width) * 3;
    const int sourceStrides[4] = {sourceStride_, 0, 0, 0};
    const int scaledStrides[4] = {scaledStride_, 0, 0, 0};
    const std::uint8_t* const slice[4] = {source_.data(), nullptr, nullptr, nullptr};
    for (std::size_t plane = 0; plane < 3; ++plane) {
        std::uint8_t* const scaled[4] = {scaled_.data() + plane * scaledPlane, nullptr, nullptr,
                                         nullptr};
        int rowsOut = 0;
        for (int top = 0; top < image.height; top += sliceRows) {
            const int rows = std::min(sliceRows, image.height - top);
            for (int y = 0; y < rows; ++y) {
                const std::uint8_t* in =
                    image.rgb.data() + std::size_t(top + y) * sourceRow + plane;
                std::uint8_t* out = source_.data() + std::size_t(y) * std::size_t(sourceStride_);
                for (int x = 0; x < image.width; ++x, in += 3) {
                    out[x] = *in;
                }
            }
            const int written =
                sws_scale(context_.get(), slice, sourceStrides, top, rows, scaled, scaledStrides);
            if (written < 0) {
                return false;
            }
            rowsOut += written;
        }
        if (rowsOut != height) {
            return false;
        }
    }
    width_ = width;
    height_ = height;
    return true;
}

bool AvatarScaler::ScalePlane(const std::uint8_t* plane, int sourceWidth, int sourceHeight,
                              int stride, int width, int height) {
    width_ = 0;
    height_ = 0;
    if (!Handles(sourceWidth, sourceHeight, width, height) || stride % kAlign != 0 ||
        stride < sourceWidth) {
        return false;
    }
    scaledStride_ = Aligned(width);
    try {
        scaled_.resize(std::size_t(scaledStride_) * std::size_t(height) + kSlack);
    } catch (const std::bad_alloc&) {
        return false;
    }
    context_.reset(sws_getCachedContext(context_.release(), sourceWidth, sourceHeight,
                                        AV_PIX_FMT_GRAY8, width, height, AV_PIX_FMT_GRAY8, kFlags,
                                        nullptr, nullptr, nullptr));
    if (!context_) {
        return false;
    }
    const std::uint8_t* const source[4] = {plane, nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {stride, 0, 0, 0};
    std::uint8_t* const scaled[4] = {scaled_.data(), nullptr, nullptr, nullptr};
    const int scaledStrides[4] = {scaledStride_, 0, 0, 0};
    // One plane only: CopyBgr and CopyRgb, which want three, stay refused (width_ is 0).
    return sws_scale(context_.get(), source, sourceStrides, 0, sourceHeight, scaled,
                     scaledStrides) == height;
}

void AvatarScaler::CopyBgr(int left, int top, int right, int bottom, std::uint8_t* target,
                           std::ptrdiff_t stride) const {
    Copy(left, top, right, bottom, target, stride, true);
}

void AvatarScaler::CopyRgb(int left, int top, int right, int bottom, std::uint8_t* target,
                           std::ptrdiff_t stride) const {
    Copy(left, top, right, bottom, target, stride, false);
}

void AvatarScaler::Copy(int left, int top, int right, int bottom, std::uint8_t* target,
                        std::ptrdiff_t stride, bool bgr) const {
    if (left < 0 || top < 0 || right > width_ || bottom > height_ || left >= right) {
        return;
    }
    const std::size_t plane = std::size_t(scaledStride_) * std::size_t(height_);
    for (int y = top; y < bottom; ++y, target += stride) {
        const std::uint8_t* r = scaled_.data() + std::size_t(y) * std::size_t(scaledStride_);
        const std::uint8_t* g = r + plane;
        const std::uint8_t* b = g + plane;
        const std::uint8_t* first = bgr ? b : r;
        const std::uint8_t* third = bgr ? r : b;
        std::uint8_t* out = target;
        for (int x = left; x < right; ++x, out += 3) {
            out[0] = first[x];
            out[1] = g[x];
            out[2] = third[x];
        }
    }
}

void AvatarScaler::TrimBuffers(std::size_t bytes) {
    if (source_.capacity() > bytes) {
        std::vector<std::uint8_t>().swap(source_);
    }
    if (scaled_.capacity() > bytes) {
        std::vector<std::uint8_t>().swap(scaled_);
        width_ = 0;
        height_ = 0;
    }
}

bool ScaleToFace(const Image& image, FaceSize face, Image& scaled) {
    scaled = Image{};
    const FaceSize kept = KeptSize(image.width, image.height, face);
    if (kept.width <= 0 || kept.height <= 0 ||
        image.rgb.size() / 3 / std::size_t(image.width) < std::size_t(image.height)) {
        return false;
    }
    try {
        if (kept.width == image.width && kept.height == image.height) {
            scaled = image;
            return true;
        }
        scaled.width = kept.width;
        scaled.height = kept.height;
        scaled.rgb.resize(std::size_t(kept.width) * std::size_t(kept.height) * 3);
        thread_local AvatarScaler scaler;
        if (AvatarScaler::Handles(image.width, image.height, kept.width, kept.height)) {
            if (!scaler.Scale(image, kept.width, kept.height)) {
                scaled = Image{};
                return false;
            }
            scaler.CopyRgb(0, 0, kept.width, kept.height, scaled.rgb.data(),
                           std::ptrdiff_t(kept.width) * 3);
            // A face is small: what a large one grew is given back.
            scaler.TrimBuffers(std::size_t(4) << 20);
        } else {
            decode::AreaReducer reducer;
            reducer.Start(image.width, image.height, kept.width, kept.height);
            const std::size_t row = std::size_t(image.width) * 3;
            for (int y = 0; y < image.height; ++y) {
                reducer.AddRow(y, image.rgb.data() + std::size_t(y) * row);
            }
            reducer.Finish(scaled);
        }
    } catch (const std::bad_alloc&) {
        scaled = Image{};
        return false;
    }
    return true;
}

}  // namespace picture
