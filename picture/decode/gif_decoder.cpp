#include "picture/decode/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "picture/decode/area_reducer.h"
#include "picture/decode/decode_limits.h"

namespace picture::decode {
namespace {

struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

// giflib's input callback: copies what remains, a short count tells giflib the file ended.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* source = static_cast<MemorySource*>(gif->UserData);
    if (wanted <= 0) {
        return 0;
    }
    const std::size_t left = source->bytes.size() - source->pos;
    const std::size_t count = std::min(left, static_cast<std::size_t>(wanted));
    std::memcpy(out, source->bytes.data() + source->pos, count);
    source->pos += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Skips the rest of an extension; keeps the graphics control block's transparent colour.
bool ReadExtension(GifFileType* gif, int& transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control{};
        if (block[0] >= 4 && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            transparent = control.TransparentColor;
        }
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
            return false;
        }
    }
    return true;
}

// giflib's decoding state: prefix, suffix and stack tables of 4096 entries, and a buffer.
constexpr std::uint64_t kLzwBytes = 32 * 1024;

bool ReadFrame(GifFileType* gif, int transparent, FaceSize face, Image& image) {
    if (DGifGetImageDesc(gif) != GIF_OK) {
        return false;
    }
    const GifImageDesc& frame = gif->Image;
    const std::int64_t left = frame.Left, top = frame.Top;
    const std::int64_t width = frame.Width, height = frame.Height;
    if (width <= 0 || height <= 0 || left + width > gif->SWidth || top + height > gif->SHeight) {
        return false;
    }
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
        return false;
    }
    // Besides the picture: one row of indices here and giflib's own, and its LZW tables; a
    // screen far larger than its face is reduced as its rows come, through a row of the screen.
    const bool reducing = WorthReducing(gif->SWidth, gif->SHeight, face);
    const FaceSize size = reducing ? ReductionSize(gif->SWidth, gif->SHeight, face)
                                   : FaceSize{gif->SWidth, gif->SHeight};
    const std::uint64_t reducerBytes =
        reducing ? AreaReducer::WorkBytes(gif->SWidth, size.width, size.height) +
                       std::uint64_t(gif->SWidth) * 3
                 : 0;
    if (!AllocateImage(image, size.width, size.height,
                       2 * std::uint64_t(width) + kLzwBytes + reducerBytes)) {
        return false;
    }
    AreaReducer reducer;
    std::vector<std::uint8_t> screenRow;
    if (reducing) {
        reducer.Start(gif->SWidth, gif->SHeight, size.width, size.height);
        screenRow.assign(std::size_t(gif->SWidth) * 3, 0xFF);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    // Interlaced frames store rows 0, 8, 16...; then 4, 12...; then 2, 6...; then 1, 3...
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    for (int pass = 0; pass < passes; ++pass) {
        const std::int64_t start = frame.Interlace ? kStart[pass] : 0;
        const std::int64_t step = frame.Interlace ? kStep[pass] : 1;
        for (std::int64_t y = start; y < height; y += step) {
            if (DGifGetLine(gif, line.data(), static_cast<int>(width)) != GIF_OK) {
                return false;
            }
            std::uint8_t* out =
                (reducing ? screenRow.data()
                          : image.rgb.data() + static_cast<std::size_t>(top + y) * stride) +
                static_cast<std::size_t>(left) * 3;
            for (GifPixelType index : line) {
                if (index >= map->ColorCount) {
                    return false;
                }
                if (index != transparent) {
                    const GifColorType& c = map->Colors[index];
                    out[0] = c.Red;
                    out[1] = c.Green;
                    out[2] = c.Blue;
                } else if (reducing) {
                    out[0] = out[1] = out[2] = 0xFF;
                }
                out += 3;
            }
            if (reducing) {
                reducer.AddRow(int(top + y), screenRow.data());
            }
        }
    }
    if (reducing) {
        // The screen's rows outside the frame are white.
        std::fill(screenRow.begin(), screenRow.end(), 0xFF);
        for (std::int64_t y = 0; y < gif->SHeight; ++y) {
            if (y < top || y >= top + height) {
                reducer.AddRow(int(y), screenRow.data());
            }
        }
        reducer.Finish(image);
    }
    return true;
}

bool Decode(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    MemorySource source{bytes};
    int error = 0;
    GifHandle gif(DGifOpen(&source, ReadFromMemory, &error));
    if (!gif) {
        return false;
    }
    // A lying screen size is refused before the frame is read.
    if (!SizeAllowed(gif->SWidth, gif->SHeight)) {
        return false;
    }
    int transparent = NO_TRANSPARENT_COLOR;
    // Record by record up to the first frame; DGifSlurp would trust the whole file.
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) {
            return false;
        }
        switch (record) {
            case IMAGE_DESC_RECORD_TYPE:
                return ReadFrame(gif.get(), transparent, face, image);
            case EXTENSION_RECORD_TYPE:
                if (!ReadExtension(gif.get(), transparent)) {
                    return false;
                }
                break;
            default:
                return false;  // the trailer before any frame, or garbage
        }
    }
}

}  // namespace

bool DecodeGif(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    return DecodeOrEmpty(image, [&] { return Decode(bytes, image, face); });
}

}  // namespace picture::decode
