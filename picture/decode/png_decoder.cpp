#include "picture/decode/png_decoder.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <vector>

#include "picture/decode/area_reducer.h"
#include "picture/decode/decode_limits.h"

namespace picture::decode {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Text, ICC profiles and other side chunks are never shown; their total is capped so that a
// file cannot make libspng keep or inflate megabytes of them.
constexpr std::size_t kMaxChunkBytes = 1 << 20;
constexpr std::size_t kMaxChunkCache = 4 << 20;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using PngContext = std::unique_ptr<spng_ctx, ContextFree>;

// Colour types 4 and 6 carry alpha; grey and RGB pictures may have a tRNS colour key.
bool HasTransparency(spng_ctx* ctx, const spng_ihdr& header) {
    if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
        header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) {
        return true;
    }
    spng_trns trns{};
    return spng_get_trns(ctx, &trns) == 0;
}

// Adam7: where each pass's pixels start in a row, and how far apart they are.
constexpr int kPassFirst[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassStep[7] = {8, 8, 4, 4, 2, 2, 1};

// Where decoded rows go: straight into the picture, or through a reducer that keeps only sums
// of the reduced picture, one row of the whole width at a time.
class RowSink {
  public:
    RowSink(Image& image, AreaReducer* reducer, std::size_t width)
        : image_(image), reducer_(reducer), width_(width) {
        if (reducer_ != nullptr) {
            row_.assign(width * 3, 0xFF);
        }
    }

    bool Reducing() const { return reducer_ != nullptr; }
    // Where row y's RGB pixels are written.
    std::uint8_t* Row(std::size_t y) {
        return reducer_ != nullptr ? row_.data() : image_.rgb.data() + y * width_ * 3;
    }
    // Row y's pixels of an interlacing pass (-1: every pixel) are written.
    void Done(std::size_t y, int pass = -1) {
        if (reducer_ != nullptr) {
            const bool all = pass < 0 || pass > 6;
            reducer_->AddRow(int(y), row_.data(), all ? 0 : kPassFirst[pass],
                             all ? 1 : kPassStep[pass]);
        }
    }

  private:
    Image& image_;
    AreaReducer* reducer_;
    std::size_t width_;
    std::vector<std::uint8_t> row_;
};

// Palette pictures are decoded to their indices and looked up here: libspng shows an index
// past the end of the palette as black, where such a file is simply damaged.
bool DecodePalette(spng_ctx* ctx, const spng_ihdr& header, RowSink& sink) {
    spng_plte plte{};
    std::size_t bytes = 0;
    if (spng_get_plte(ctx, &plte) != 0 || spng_decoded_image_size(ctx, SPNG_FMT_PNG, &bytes) != 0) {
        return false;
    }
    spng_trns trns{};
    const bool has_trns = spng_get_trns(ctx, &trns) == 0;
    std::uint8_t colours[256][3];
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        const spng_plte_entry& e = plte.entries[i];
        const std::uint8_t alpha = has_trns && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        colours[i][0] = OverWhite(e.red, alpha);
        colours[i][1] = OverWhite(e.green, alpha);
        colours[i][2] = OverWhite(e.blue, alpha);
    }
    std::vector<std::uint8_t> indices(bytes);
    if (spng_decode_image(ctx, indices.data(), indices.size(), SPNG_FMT_PNG, 0) != 0) {
        return false;
    }
    // Rows of 1, 2, 4 or 8-bit indices, the leftmost pixel in the high bits, each row starting
    // on a byte.
    const unsigned depth = header.bit_depth;
    const unsigned mask = (1u << depth) - 1;
    const std::size_t width = header.width;
    const std::size_t row_bytes = bytes / header.height;
    for (std::size_t y = 0; y < header.height; ++y) {
        const std::uint8_t* row = indices.data() + y * row_bytes;
        std::uint8_t* out = sink.Row(y);
        for (std::size_t x = 0; x < width; ++x, out += 3) {
            const std::size_t bit = x * depth;
            const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
            if (index >= plte.n_entries) {
                return false;
            }
            std::memcpy(out, colours[index], 3);
        }
        sink.Done(y);
    }
    return true;
}

// Pixels first, first + step, ... of a row of RGBA composed over white into RGB.
void ComposeRow(const std::uint8_t* rgba, std::size_t width, int first, int step,
                std::uint8_t* rgb) {
    for (std::size_t x = std::size_t(first); x < width; x += std::size_t(step)) {
        const std::uint8_t* src = rgba + x * 4;
        std::uint8_t* out = rgb + x * 3;
        out[0] = OverWhite(src[0], src[3]);
        out[1] = OverWhite(src[1], src[3]);
        out[2] = OverWhite(src[2], src[3]);
    }
}

// Decodes rows one at a time, in the order of the file: an interlaced picture's come pass by
// pass, each row holding the pass's pixels at their places. RGBA rows are composed over white.
// Interlaced pictures decoded whole keep every RGBA row until the last pass.
bool DecodeProgressively(spng_ctx* ctx, const spng_ihdr& header, bool alpha, RowSink& sink) {
    const spng_format format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    std::size_t bytes = 0;
    if (spng_decode_image(ctx, nullptr, 0, format,
                          (alpha ? SPNG_DECODE_TRNS : 0) | SPNG_DECODE_PROGRESSIVE) != 0 ||
        spng_decoded_image_size(ctx, format, &bytes) != 0) {
        return false;
    }
    const std::size_t width = header.width;
    const std::size_t row_bytes = width * (alpha ? 4 : 3);
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    const bool whole = interlaced && alpha && !sink.Reducing();
    std::vector<std::uint8_t> rows(alpha ? (whole ? bytes : row_bytes) : 0);
    for (;;) {
        spng_row_info row{};
        if (spng_get_row_info(ctx, &row) != 0) {
            return false;
        }
        const int pass = interlaced ? row.pass : -1;
        std::uint8_t* into =
            !alpha ? sink.Row(row.row_num) : rows.data() + (whole ? row.row_num * row_bytes : 0);
        const int status = spng_decode_row(ctx, into, row_bytes);
        if (status != 0 && status != SPNG_EOI) {
            return false;
        }
        if (alpha && !whole) {
            const bool all = pass < 0 || pass > 6;
            ComposeRow(into, width, all ? 0 : kPassFirst[pass], all ? 1 : kPassStep[pass],
                       sink.Row(row.row_num));
        }
        if (!whole) {
            sink.Done(row.row_num, pass);
        }
        if (status == SPNG_EOI) {
            break;
        }
    }
    if (whole) {
        for (std::size_t y = 0; y < header.height; ++y) {
            ComposeRow(rows.data() + y * row_bytes, width, 0, 1, sink.Row(y));
        }
    }
    return true;
}

// What decoding takes besides the picture: libspng's rows (the current and the previous
// scanline and a row of output, 8 bytes a pixel at most each), and what this decoder keeps: a
// palette picture's indices, or RGBA rows to compose over white, every row of them when
// interlaced and decoded whole; a reduction its reducer and a row of the whole width.
std::uint64_t WorkBytes(spng_ctx* ctx, const spng_ihdr& header, const FaceSize* reduced) {
    const std::uint64_t width = header.width, height = header.height;
    std::uint64_t work = 4 * (width * 8 + 1);
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        work += (width * header.bit_depth + 7) / 8 * height;
    } else if (HasTransparency(ctx, header)) {
        work += width * 4 * (interlaced && reduced == nullptr ? height : 1);
    }
    if (reduced != nullptr) {
        work += AreaReducer::WorkBytes(int(width), reduced->width, reduced->height) + width * 3;
    }
    return work;
}

bool DecodePixels(spng_ctx* ctx, const spng_ihdr& header, RowSink& sink) {
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        return DecodePalette(ctx, header, sink);
    }
    return DecodeProgressively(ctx, header, HasTransparency(ctx, header), sink);
}

bool Decode(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    PngContext ctx(spng_ctx_new(0));
    if (!ctx || spng_set_image_limits(ctx.get(), kMaxSide, kMaxSide) != 0 ||
        spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCache) != 0 ||
        spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) {
        return false;
    }
    // The header alone first: a lying size is refused before anything is allocated.
    spng_ihdr header{};
    if (spng_get_ihdr(ctx.get(), &header) != 0 || !SizeAllowed(header.width, header.height)) {
        return false;
    }
    const int width = int(header.width), height = int(header.height);
    // A picture far larger than its face is reduced as its rows come, never held whole.
    if (WorthReducing(width, height, face)) {
        const FaceSize reduced = ReductionSize(width, height, face);
        AreaReducer reducer;
        if (!ReserveDecoding(reduced.width, reduced.height,
                             WorkBytes(ctx.get(), header, &reduced)) ||
            !AllocateImage(image, reduced.width, reduced.height)) {
            return false;
        }
        reducer.Start(width, height, reduced.width, reduced.height);
        RowSink sink(image, &reducer, header.width);
        if (!DecodePixels(ctx.get(), header, sink) || spng_decode_chunks(ctx.get()) != 0) {
            return false;
        }
        reducer.Finish(image);
        return true;
    }
    if (!AllocateImage(image, width, height, WorkBytes(ctx.get(), header, nullptr))) {
        return false;
    }
    RowSink sink(image, nullptr, header.width);
    const bool opaque =
        header.color_type != SPNG_COLOR_TYPE_INDEXED && !HasTransparency(ctx.get(), header);
    // Opaque grey or RGB decoded whole: straight into the picture, 16-bit samples reduced to 8.
    // The chunks after the pixels, up to IEND, are read as well: the last data chunk's CRC is
    // only checked there, and a file without its end has been cut short.
    const bool pixels = opaque ? spng_decode_image(ctx.get(), image.rgb.data(), image.rgb.size(),
                                                   SPNG_FMT_RGB8, 0) == 0
                               : DecodePixels(ctx.get(), header, sink);
    return pixels && spng_decode_chunks(ctx.get()) == 0;
}

}  // namespace

bool IsPng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

bool DecodePng(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    return DecodeOrEmpty(image, [&] { return IsPng(bytes) && Decode(bytes, image, face); });
}

}  // namespace picture::decode
