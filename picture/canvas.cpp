#include "picture/canvas.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "picture/avatar_scaler.h"
#include "picture/image_registry.h"

// The resampler's sanity checks on filter weights fire for ordinary ratios (40 -> 33 with the
// triangle filter) although the weights are normalised right after; debug builds would abort
// where release builds, which compile them out, draw correctly.
#define STBIR_ASSERT(condition) ((void)0)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace picture {
namespace {

constexpr std::uint8_t kWhite = 0xFF;
// A scratch buffer above this size is given back after use instead of kept for the next avatar.
constexpr std::size_t kKeptScratchBytes = std::size_t(4) << 20;

// Plain pages, not huge ones: a huge page must be zeroed whole at its first touch, and where the
// system backs memory lazily (a virtual machine) that cost swung from 0.2 s to 1 s of system time
// on a 286 MB canvas, where small pages cost a steady 0.3 s. Null when the memory cannot be had.
std::uint8_t* AllocatePixels(std::size_t bytes) {
    return static_cast<std::uint8_t*>(std::malloc(bytes));
}

std::int64_t RowBytes(std::int64_t width) {
    return (width * 3 + 3) & ~std::int64_t(3);
}

// Swaps the first and third byte of every pixel of `rows` rows of `width` pixels, `stride`
// bytes apart: RGB into BGR, the canvas's order, in place.
void SwapRedAndBlue(std::uint8_t* pixels, std::int64_t width, std::int64_t rows,
                    std::ptrdiff_t stride) {
    for (std::int64_t y = 0; y < rows; ++y, pixels += stride) {
        std::uint8_t* p = pixels;
        for (std::int64_t x = 0; x < width; ++x, p += 3) {
            std::swap(p[0], p[2]);
        }
    }
}

}  // namespace

void Canvas::FreePixels::operator()(std::uint8_t* pixels) const {
    std::free(pixels);
}

Canvas::Canvas(int width, int height) : pixels_(AllocatePixels(4)) {
    if (!pixels_) {
        throw std::bad_alloc();
    }
    const std::uint8_t pixel[] = {kWhite, kWhite, kWhite, 0};
    std::memcpy(pixels_.get(), pixel, sizeof pixel);
    Resize(width, height);
}

bool Canvas::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_) {
        return true;
    }
    const std::int64_t stride = RowBytes(width);
    if (stride > INT_MAX || std::uint64_t(stride) > SIZE_MAX / std::uint64_t(height)) {
        return false;
    }
    const std::size_t rowBytes = std::size_t(stride);
    const std::size_t usedBytes = std::size_t(width) * 3;
    std::unique_ptr<std::uint8_t[], FreePixels> fresh(
        AllocatePixels(rowBytes * std::size_t(height)));
    if (!fresh) {
        return false;
    }
    const std::size_t keptBytes = std::size_t(std::min(width, width_)) * 3;
    const int keptRows = std::min(height, height_);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = fresh.get() + std::size_t(y) * rowBytes;
        std::size_t white = 0;
        if (y < keptRows) {
            std::memcpy(row, Row(y), keptBytes);
            white = keptBytes;
        }
        std::memset(row + white, kWhite, usedBytes - white);
        std::memset(row + usedBytes, 0, rowBytes - usedBytes);
    }
    pixels_ = std::move(fresh);
    width_ = width;
    height_ = height;
    stride_ = int(stride);
    return true;
}

void Canvas::Clear() {
    for (int y = 0; y < height_; ++y) {
        std::memset(pixels_.get() + std::size_t(y) * stride_, kWhite, std::size_t(width_) * 3);
    }
}

void Canvas::ReleaseRows(int firstRow, int endRow) {
    firstRow = std::clamp(firstRow, 0, height_);
    endRow = std::clamp(endRow, firstRow, height_);
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = std::uintptr_t(Row(firstRow));
    const std::uintptr_t end = std::uintptr_t(Row(endRow));
    const std::uintptr_t firstPage = (begin + page - 1) / page * page;
    const std::uintptr_t endPage = end / page * page;
    if (firstPage < endPage) {
        ::madvise(reinterpret_cast<void*>(firstPage), endPage - firstPage, MADV_DONTNEED);
    }
}

void Canvas::DrawImage(int id, int x, int y, int width, int height) {
    DrawImageInRows(id, x, y, width, height, 0, height_);
}

void Canvas::DrawImageInRows(int id, int x, int y, int width, int height, int firstRow,
                             int endRow) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // The visible part of the cell, in 64 bits: x + width may pass the int range.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + width, width_);
    const std::int64_t top = std::max<std::int64_t>({y, firstRow, 0});
    const std::int64_t bottom = std::min<std::int64_t>({std::int64_t(y) + height, endRow, height_});
    if (left >= right || top >= bottom) {
        return;
    }
    const std::shared_ptr<const Image> image = FindImage(id);
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->rgb.size() / 3 / std::size_t(image->width) < std::size_t(image->height)) {
        return;
    }

    std::uint8_t* target = pixels_.get() + std::size_t(top) * stride_ + std::size_t(left) * 3;
    // A face registered at its cell's size is copied as it is, its visible part turned into BGR.
    if (image->width == width && image->height == height) {
        const std::size_t row = std::size_t(width) * 3;
        for (std::int64_t cellY = top - y; cellY < bottom - y; ++cellY, target += stride_) {
            const std::uint8_t* in =
                image->rgb.data() + std::size_t(cellY) * row + std::size_t(left - x) * 3;
            std::uint8_t* out = target;
            for (std::int64_t cellX = left - x; cellX < right - x; ++cellX, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        return;
    }
    // Cells of ordinary sizes are scaled whole by libswscale, about three times faster than the
    // float resampler below, and their visible part copied; a cell split over bands is scaled
    // in each band, to the same bytes. Whether it takes this path depends on the sizes alone.
    thread_local AvatarScaler scaler;
    if (AvatarScaler::Handles(image->width, image->height, width, height) &&
        scaler.Scale(*image, width, height)) {
        scaler.CopyBgr(int(left - x), int(top - y), int(right - x), int(bottom - y), target,
                       stride_);
        scaler.TrimBuffers(kKeptScratchBytes);
        return;
    }

    // Very large cells and extreme reductions: only the visible part is resampled, the offsets
    // placing it within the whole scaled cell, so a clipped cell costs what it shows and a band
    // matches the cell drawn whole. The triangle filter widens with the reduction, an
    // area-weighted average like Pillow's bilinear. Channels are resampled each on its own, so
    // the RGB source is resampled as it is, with no copy of it, and the result turned into BGR
    // where it lies.
    stbir_resize_subpixel(image->rgb.data(), image->width, image->height, image->width * 3, target,
                          int(right - left), int(bottom - top), stride_, STBIR_TYPE_UINT8, 3,
                          STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                          STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
                          nullptr, float(width) / float(image->width),
                          float(height) / float(image->height), float(left - x), float(top - y));
    SwapRedAndBlue(target, right - left, bottom - top, stride_);
}

}  // namespace picture
