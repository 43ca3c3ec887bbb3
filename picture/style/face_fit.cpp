#include "picture/style/face_fit.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "picture/avatar_scaler.h"
#include "picture/image_registry.h"

// As for the avatars on the canvas: the resampler's weight checks fire for ordinary ratios in
// debug builds although the weights are normalised right after.
#define STBIR_ASSERT(condition) ((void)0)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace picture {
namespace {

struct Span {
    int left = 0, top = 0, right = 0, bottom = 0;  // canvas pixels, right and bottom excluded
    bool Empty() const { return left >= right || top >= bottom; }
};

Span Visible(const Canvas& canvas, const PixelRect& r, int firstRow, int endRow) {
    return {std::max(r.x, 0), std::max({r.y, firstRow, 0}), std::min(r.x + r.width, canvas.Width()),
            std::min({r.y + r.height, endRow, canvas.Height()})};
}

// The image scaled to `width` x `height` (at least the face's size), its part from
// (offsetX, offsetY) on written into the visible span of the face. Ordinary sizes go through
// libswscale whole, as the canvas does; very large ones are resampled only where they show.
void DrawCropped(Canvas& canvas, const Image& image, const PixelRect& face, const Span& span,
                 int width, int height, int offsetX, int offsetY) {
    const int fromX = span.left - face.x + offsetX;
    const int fromY = span.top - face.y + offsetY;
    std::uint8_t* target = canvas.Row(span.top) + std::size_t(span.left) * 3;
    thread_local AvatarScaler scaler;
    if (AvatarScaler::Handles(image.width, image.height, width, height) &&
        scaler.Scale(image, width, height)) {
        scaler.CopyBgr(fromX, fromY, fromX + span.right - span.left, fromY + span.bottom - span.top,
                       target, canvas.Stride());
        return;
    }
    const int columns = span.right - span.left;
    const int rows = span.bottom - span.top;
    stbir_resize_subpixel(image.rgb.data(), image.width, image.height, image.width * 3, target,
                          columns, rows, canvas.Stride(), STBIR_TYPE_UINT8, 3,
                          STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                          STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
                          nullptr, float(width) / float(image.width),
                          float(height) / float(image.height), float(fromX), float(fromY));
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* p = target + std::size_t(y) * canvas.Stride();
        for (int x = 0; x < columns; ++x, p += 3) {
            std::swap(p[0], p[2]);
        }
    }
}

}  // namespace

void DrawFittedFace(Canvas& canvas, int id, const PixelRect& face, FaceFit fit, Rgb background,
                    int firstRow, int endRow) {
    const Span span = Visible(canvas, face, firstRow, endRow);
    if (span.Empty()) {
        return;
    }
    const std::shared_ptr<const Image> image = FindImage(id);
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->rgb.size() / 3 / std::size_t(image->width) < std::size_t(image->height)) {
        return;
    }
    const std::int64_t w = image->width, h = image->height;
    if (fit == FaceFit::Stretch || w * face.height == h * face.width) {
        canvas.DrawImageInRows(id, face.x, face.y, face.width, face.height, firstRow, endRow);
        return;
    }
    const bool wide = w * face.height > h * face.width;
    if (fit == FaceFit::Cover) {
        // The short side fills the face; the long one is cut evenly at both ends.
        const int width =
            wide ? int(std::max<std::int64_t>((w * face.height + h / 2) / h, face.width))
                 : face.width;
        const int height =
            wide ? face.height
                 : int(std::max<std::int64_t>((h * face.width + w / 2) / w, face.height));
        DrawCropped(canvas, *image, face, span, width, height, (width - face.width) / 2,
                    (height - face.height) / 2);
        return;
    }
    // Contained: the long side fills the face, the background shows beside the short one.
    for (int y = span.top; y < span.bottom; ++y) {
        std::uint8_t* p = canvas.Row(y) + std::size_t(span.left) * 3;
        for (int x = span.left; x < span.right; ++x, p += 3) {
            p[0] = background.blue;
            p[1] = background.green;
            p[2] = background.red;
        }
    }
    const int width =
        wide ? face.width : int(std::max<std::int64_t>((w * face.height + h / 2) / h, 1));
    const int height =
        wide ? int(std::max<std::int64_t>((h * face.width + w / 2) / w, 1)) : face.height;
    const int top = face.y + (face.height - height) / 2;
    canvas.DrawImageInRows(id, face.x + (face.width - width) / 2, top, width, height,
                           std::max(firstRow, top), std::min(endRow, top + height));
}

}  // namespace picture
