#include <spng.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "picture/format_writers.h"

namespace picture {
namespace {

constexpr int kBandRows = 64;

struct PngStream {
    ByteSink* sink;
    int error = 0;
};

int PutPngBytes(spng_ctx*, void* user, void* bytes, std::size_t length) {
    auto* stream = static_cast<PngStream*>(user);
    stream->error = stream->sink->Write({static_cast<const std::uint8_t*>(bytes), length});
    return stream->error == 0 ? 0 : SPNG_IO_ERROR;
}

struct FreeContext {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

WriteResult WritePngPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                            const RowHooks& rows) {
    const std::unique_ptr<spng_ctx, FreeContext> context(spng_ctx_new(SPNG_CTX_ENCODER));
    std::vector<std::uint8_t> row;
    try {
        row.resize(std::size_t(canvas.Width()) * 3);
    } catch (const std::bad_alloc&) {
        return SinkFailure(ENOMEM);
    }
    if (!context) {
        return SinkFailure(ENOMEM);
    }
    PngStream stream{&sink};
    spng_ihdr header{};
    header.width = std::uint32_t(canvas.Width());
    header.height = std::uint32_t(canvas.Height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int status = spng_set_png_stream(context.get(), PutPngBytes, &stream);
    if (status == 0) {
        status = spng_set_ihdr(context.get(), &header);
    }
    if (status == 0) {
        status = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, settings.pngLevel);
    }
    // Paeth alone, not the best of five filters per row: on a group of photographs it makes files
    // within 0.1% of the same size, and trying every filter costs a quarter of the whole write.
    if (status == 0 && settings.pngLevel > 0) {
        status = spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_PAETH);
    }
    if (status == 0) {
        status = spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    }
    // The canvas is BGR: each row is turned into PNG's RGB order on its way to the encoder.
    for (int y = 0; status == 0 && y < canvas.Height(); ++y) {
        if (y % kBandRows == 0) {
            rows.Need(std::min(y + kBandRows, canvas.Height()));
        }
        const std::uint8_t* in = canvas.Row(y);
        for (std::size_t i = 0; i < row.size(); i += 3) {
            row[i] = in[i + 2];
            row[i + 1] = in[i + 1];
            row[i + 2] = in[i];
        }
        status = spng_encode_row(context.get(), row.data(), row.size());
        if ((y + 1) % kBandRows == 0 || y + 1 == canvas.Height()) {
            rows.Done(y / kBandRows * kBandRows, y + 1);
        }
    }
    if (stream.error != 0) {
        return SinkFailure(stream.error);
    }
    if (status != SPNG_EOI) {
        return {false, std::string("PNG encoder: ") + spng_strerror(status)};
    }
    return {true, {}};
}

}  // namespace picture
