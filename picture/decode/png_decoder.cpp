#include "picture/decode/png_decoder.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <vector>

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

// Palette pictures are decoded to their indices and looked up here: libspng shows an index
// past the end of the palette as black, where such a file is simply damaged.
bool DecodePalette(spng_ctx* ctx, const spng_ihdr& header, Image& image) {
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
    const std::size_t width = image.width;
    const std::size_t row_bytes = bytes / image.height;
    std::uint8_t* out = image.rgb.data();
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        const std::uint8_t* row = indices.data() + y * row_bytes;
        for (std::size_t x = 0; x < width; ++x, out += 3) {
            const std::size_t bit = x * depth;
            const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
            if (index >= plte.n_entries) {
                return false;
            }
            std::memcpy(out, colours[index], 3);
        }
    }
    return true;
}

// Decodes RGBA rows and composes them over white. Interlaced pictures fill each row over
// several passes, so they need every row at once; others one row at a time.
bool DecodeOverWhite(spng_ctx* ctx, const spng_ihdr& header, Image& image) {
    std::size_t bytes = 0;
    if (spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0 ||
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes) != 0) {
        return false;
    }
    const std::size_t width = image.width;
    const std::size_t row_bytes = width * 4;
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    std::vector<std::uint8_t> rgba(interlaced ? bytes : row_bytes);
    const auto compose = [&](std::size_t y, const std::uint8_t* src) {
        std::uint8_t* out = image.rgb.data() + y * width * 3;
        for (std::size_t x = 0; x < width; ++x, src += 4, out += 3) {
            out[0] = OverWhite(src[0], src[3]);
            out[1] = OverWhite(src[1], src[3]);
            out[2] = OverWhite(src[2], src[3]);
        }
    };
    for (;;) {
        spng_row_info row{};
        if (spng_get_row_info(ctx, &row) != 0) {
            return false;
        }
        std::uint8_t* into = rgba.data() + (interlaced ? row.row_num * row_bytes : 0);
        const int status = spng_decode_row(ctx, into, row_bytes);
        if (status != 0 && status != SPNG_EOI) {
            return false;
        }
        if (!interlaced) {
            compose(row.row_num, into);
        }
        if (status == SPNG_EOI) {
            break;
        }
    }
    if (interlaced) {
        for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
            compose(y, rgba.data() + y * row_bytes);
        }
    }
    return true;
}

// What decoding takes besides the picture: libspng's rows (the current and the previous
// scanline and a row of output, 8 bytes a pixel at most each), and what this decoder keeps: a
// palette picture's indices, or RGBA rows to compose over white, every row of them when
// interlaced. The side chunks' memory is capped apart (kMaxChunkCache).
std::uint64_t WorkBytes(spng_ctx* ctx, const spng_ihdr& header) {
    const std::uint64_t width = header.width, height = header.height;
    std::uint64_t work = 4 * (width * 8 + 1);
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        work += (width * header.bit_depth + 7) / 8 * height;
    } else if (HasTransparency(ctx, header)) {
        work += width * 4 * (header.interlace_method != SPNG_INTERLACE_NONE ? height : 1);
    }
    return work;
}

bool DecodePixels(spng_ctx* ctx, const spng_ihdr& header, Image& image) {
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        return DecodePalette(ctx, header, image);
    }
    if (HasTransparency(ctx, header)) {
        return DecodeOverWhite(ctx, header, image);
    }
    // Opaque grey or RGB: straight into the picture, 16-bit samples reduced to 8.
    return spng_decode_image(ctx, image.rgb.data(), image.rgb.size(), SPNG_FMT_RGB8, 0) == 0;
}

bool Decode(std::span<const std::uint8_t> bytes, Image& image) {
    PngContext ctx(spng_ctx_new(0));
    if (!ctx || spng_set_image_limits(ctx.get(), kMaxSide, kMaxSide) != 0 ||
        spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCache) != 0 ||
        spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) {
        return false;
    }
    // The header alone first: a lying size is refused before anything is allocated.
    spng_ihdr header{};
    if (spng_get_ihdr(ctx.get(), &header) != 0 || !SizeAllowed(header.width, header.height) ||
        !AllocateImage(image, header.width, header.height, WorkBytes(ctx.get(), header))) {
        return false;
    }
    // The chunks after the pixels, up to IEND, are read as well: the last data chunk's CRC is
    // only checked there, and a file without its end has been cut short.
    return DecodePixels(ctx.get(), header, image) && spng_decode_chunks(ctx.get()) == 0;
}

}  // namespace

bool IsPng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

bool DecodePng(std::span<const std::uint8_t> bytes, Image& image) {
    return DecodeOrEmpty(image, [&] { return IsPng(bytes) && Decode(bytes, image); });
}

}  // namespace picture::decode
