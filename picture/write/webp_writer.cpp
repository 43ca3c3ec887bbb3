#include <webp/encode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "picture/write/format_writers.h"

namespace picture {
namespace {

// Rows converted at a time; even, so each band's 4:2:0 colour is what the whole picture's is.
constexpr int kBandRows = 16;
constexpr int kLosslessQuality = 100;

struct WebpStream {
    ByteSink* sink;
    int error = 0;
};

int PutWebpBytes(const std::uint8_t* bytes, std::size_t length, const WebPPicture* picture) {
    auto* stream = static_cast<WebpStream*>(picture->custom_ptr);
    stream->error = stream->sink->Write({bytes, length});
    return stream->error == 0 ? 1 : 0;
}

// Owns a WebPPicture's memory.
struct PictureHolder {
    WebPPicture picture;
    PictureHolder() { WebPPictureInit(&picture); }
    PictureHolder(const PictureHolder&) = delete;
    PictureHolder& operator=(const PictureHolder&) = delete;
    ~PictureHolder() { WebPPictureFree(&picture); }
};

void CopyRows(std::uint8_t* to, int toStride, const std::uint8_t* from, int fromStride,
              std::size_t rowBytes, int rows) {
    for (int i = 0; i < rows; ++i) {
        std::memcpy(to + std::size_t(i) * toStride, from + std::size_t(i) * fromStride, rowBytes);
    }
}

// The canvas into the encoder's own layout (ARGB for lossless, YUV 4:2:0 otherwise), a band at
// a time, so the only whole-picture buffer is that one.
bool ImportCanvas(const Canvas& canvas, WebPPicture& picture, const RowHooks& hooks) {
    if (!WebPPictureAlloc(&picture)) {
        return false;
    }
    const std::size_t width = std::size_t(canvas.Width());
    const std::size_t chromaWidth = (width + 1) / 2;
    PictureHolder band;
    band.picture.use_argb = picture.use_argb;
    band.picture.width = canvas.Width();
    for (int first = 0; first < canvas.Height(); first += kBandRows) {
        const int rows = std::min(kBandRows, canvas.Height() - first);
        hooks.Need(first + rows);
        band.picture.height = rows;
        if (!WebPPictureImportBGR(&band.picture, canvas.Row(first), canvas.Stride())) {
            return false;
        }
        const WebPPicture& from = band.picture;
        if (picture.use_argb) {
            CopyRows(reinterpret_cast<std::uint8_t*>(picture.argb +
                                                     std::size_t(first) * picture.argb_stride),
                     picture.argb_stride * 4, reinterpret_cast<const std::uint8_t*>(from.argb),
                     from.argb_stride * 4, width * 4, rows);
        } else {
            const std::size_t chromaFirst = std::size_t(first) / 2;
            const int chromaRows = (rows + 1) / 2;
            CopyRows(picture.y + std::size_t(first) * picture.y_stride, picture.y_stride, from.y,
                     from.y_stride, width, rows);
            CopyRows(picture.u + chromaFirst * picture.uv_stride, picture.uv_stride, from.u,
                     from.uv_stride, chromaWidth, chromaRows);
            CopyRows(picture.v + chromaFirst * picture.uv_stride, picture.uv_stride, from.v,
                     from.uv_stride, chromaWidth, chromaRows);
        }
        hooks.Done(first, first + rows);
    }
    return true;
}

}  // namespace

WriteResult WriteWebpPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                             const RowHooks& rows) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        return {false, "WebP encoder: library version mismatch"};
    }
    const bool lossless = settings.quality >= kLosslessQuality;
    if (lossless) {
        config.lossless = 1;  // quality then stands for effort; the default effort stays
    } else {
        config.quality = float(settings.quality);
        // The picture's coefficients are coded as they are made instead of kept whole for a
        // second pass (about a quarter more CPU), which keeps the encoder within the canvas's
        // memory.
        config.low_memory = 1;
    }
    config.thread_level = settings.threads == 1 ? 0 : 1;
    PictureHolder holder;
    WebPPicture& picture = holder.picture;
    picture.use_argb = lossless ? 1 : 0;
    picture.width = canvas.Width();
    picture.height = canvas.Height();
    if (!ImportCanvas(canvas, picture, rows)) {
        return SinkFailure(ENOMEM);
    }
    WebpStream stream{&sink};
    picture.writer = PutWebpBytes;
    picture.custom_ptr = &stream;
    if (WebPEncode(&config, &picture)) {
        return {true, {}};
    }
    if (stream.error != 0) {
        return SinkFailure(stream.error);
    }
    if (picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
        picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
        return SinkFailure(ENOMEM);
    }
    return {false, "WebP encoder: error " + std::to_string(int(picture.error_code))};
}

}  // namespace picture
