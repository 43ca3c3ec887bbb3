#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "picture/canvas.h"
#include "picture/write/row_follower.h"
#include "picture/write/save_file.h"

namespace picture {

enum class PictureFormat { Bmp, Png, Jpeg, Webp };

// The level PNG pictures get unless told otherwise: ISA-L's fastest, which on the collage
// benchmark's avatars makes the whole run about three times as fast as zlib's level 4 (the next
// level) for a file a tenth larger.
inline constexpr int kDefaultPngLevel = 1;
inline constexpr int kDefaultPictureQuality = 90;
// WebP holds at most this many pixels a side.
inline constexpr int kWebpMaxSide = 16383;

struct PictureSettings {
    PictureFormat format = PictureFormat::Bmp;
    int pngLevel = kDefaultPngLevel;       // 0-9
    int quality = kDefaultPictureQuality;  // 1-100, JPEG and WebP; WebP is lossless at 100
    // Threads PNG and WebP encode on; 0: one per core. PNG's bytes are the same whatever it is.
    int threads = 0;
    // When the canvas is saved once drawn, what else reads its rows after the writer; none: the
    // writer gives each band back itself.
    RowFollower* follower = nullptr;
};

// How a writer's reading of the canvas meets its caller's use of it, band by band; either may be
// left unset.
struct RowHooks {
    // Called before rows [0, endRow) are read, so a canvas still being drawn top down can hold
    // the writer until they are. PNG, JPEG and WebP read top down; BMP asks for all at once.
    std::function<void(int endRow)> needed;
    // Told, top to bottom or bottom to top, which rows (first, end) the writer will read no
    // more, so a caller done with the canvas can give its memory back while JPEG's and WebP's
    // whole-picture buffers fill.
    std::function<void(int firstRow, int endRow)> done;

    void Need(int endRow) const {
        if (needed) {
            needed(endRow);
        }
    }
    void Done(int firstRow, int endRow) const {
        if (done) {
            done(firstRow, endRow);
        }
    }
};

// Encodes the canvas in the settings' format into `sink`, a band of rows at a time, without a
// second copy of the canvas in the canvas's own format.
WriteResult WritePicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                         const RowHooks& rows = {});

// Why the format cannot hold a width x height picture (WebP's side limit); empty when it can.
std::string PictureSizeRefusal(PictureFormat format, int width, int height);

// The format a file name's extension names: .bmp, .png, .jpg or .jpeg, .webp, in any case.
std::optional<PictureFormat> FormatFromFileName(std::string_view path);
// The format named bmp, png, jpeg (or jpg) or webp, in any case.
std::optional<PictureFormat> FormatFromName(std::string_view name);

}  // namespace picture
