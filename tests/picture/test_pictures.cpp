/*
 * Builds encoded test pictures in memory and moves files for the tests. The JPEG, PNG and WebP
 * encoders take a size and a per-pixel colour callback (plus an optional alpha), fill an
 * interleaved 8-bit buffer in row order, hand it to libjpeg, libspng or libwebp, and copy the
 * library's output into a vector before freeing it with that library's deallocator. DecodePng
 * reads a PNG back to packed RGB so tests can inspect what was written. WriteBytes, ReadBytes and
 * ReadText move whole files as bytes, and TempFolder owns a fresh temporary directory that it
 * deletes with its contents when destroyed.
 */
#include "tests/picture/test_pictures.h"

#include <spng.h>
#include <stdlib.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace picture::testing {

std::vector<std::uint8_t> EncodeJpeg(int width, int height,
                                     const std::function<Rgb(int x, int y)>& colour,
                                     bool halvedChroma) {
    // Zero-initialised so fields not set below start at zero; the standard error manager is
    // attached before jpeg_create_compress, as libjpeg requires.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest lets libjpeg allocate and grow buffer and report its length in size once
    // compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before it, and
    // everything tuned afterwards (quality, sampling) overrides the defaults.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // The defaults convert RGB to YCbCr, so component 0 is luma: with halvedChroma it samples at
    // 2x2 against 1x1 for the chroma components, halving chroma both ways; otherwise every
    // component is 1x1 and nothing is subsampled.
    for (int i = 0; i < info.num_components; ++i) {
        info.comp_info[i].h_samp_factor = halvedChroma && i == 0 ? 2 : 1;
        info.comp_info[i].v_samp_factor = halvedChroma && i == 0 ? 2 : 1;
    }
    jpeg_start_compress(&info, TRUE);
    // One RGB scanline buffer is reused for every row, each row written as soon as it is filled.
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            row[std::size_t(x) * 3] = c.r;
            row[std::size_t(x) * 3 + 1] = c.g;
            row[std::size_t(x) * 3 + 2] = c.b;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out after finish_compress has settled the final size; the buffer from jpeg_mem_dest
    // is malloc'd, hence free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return bytes;
}

std::vector<std::uint8_t> SolidJpeg(int width, int height, Rgb colour) {
    return EncodeJpeg(width, height, [colour](int, int) { return colour; });
}

namespace {

// Four bytes per pixel in row order with the same alpha everywhere; a zero width or height gives
// an empty vector.
std::vector<std::uint8_t> SolidRgba(int width, int height, Rgb colour, std::uint8_t alpha) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, alpha});
    }
    return rgba;
}

}  // namespace

std::vector<std::uint8_t> SolidPng(int width, int height, Rgb colour, std::uint8_t alpha,
                                   bool interlaced) {
    const std::vector<std::uint8_t> rgba = SolidRgba(width, height, colour, alpha);
    // With SPNG_ENCODE_TO_BUFFER spng keeps the encoded stream internally until
    // spng_get_png_buffer hands it over.
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    // Fields are width, height, bit depth 8, colour type RGBA, then compression, filter and
    // interlace methods, with Adam7 only when interlaced.
    spng_ihdr header{std::uint32_t(width),
                     std::uint32_t(height),
                     8,
                     SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                     0,
                     0,
                     std::uint8_t(interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
    spng_set_ihdr(ctx, &header);
    std::size_t size = 0;
    int error =
        spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    // The buffer passes to the caller, so it outlives spng_ctx_free and is released with std::free
    // after copying; a null buffer is the only failure checked.
    auto* out = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    spng_ctx_free(ctx);
    if (out == nullptr) {
        throw std::runtime_error("cannot encode a PNG");
    }
    std::vector<std::uint8_t> png(out, out + size);
    std::free(out);
    return png;
}

std::vector<std::uint8_t> EncodePng(int width, int height,
                                    const std::function<Rgb(int x, int y)>& colour,
                                    const std::function<std::uint8_t(int x, int y)>& alpha,
                                    bool interlaced) {
    // An empty alpha callback means plain RGB with three channels; otherwise a fourth byte per
    // pixel comes from alpha(x, y).
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * channels);
    std::uint8_t* out = pixels.data();
    for (int y = 0; y < height; ++y) {
        // out advances by one pixel (channels bytes) per column, filling the buffer in row-major
        // order.
        for (int x = 0; x < width; ++x, out += channels) {
            const Rgb c = colour(x, y);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            if (alpha) {
                out[3] = alpha(x, y);
            }
        }
    }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{
        std::uint32_t(width),
        std::uint32_t(height),
        8,
        std::uint8_t(alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR),
        0,
        0,
        std::uint8_t(interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
    spng_set_ihdr(ctx, &header);
    std::size_t size = 0;
    int error =
        spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    auto* png = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    spng_ctx_free(ctx);
    if (png == nullptr) {
        throw std::runtime_error("cannot encode a PNG");
    }
    std::vector<std::uint8_t> bytes(png, png + size);
    std::free(png);
    return bytes;
}

std::vector<std::uint8_t> EncodeWebp(int width, int height,
                                     const std::function<Rgb(int x, int y)>& colour, bool lossless,
                                     const std::function<std::uint8_t(int x, int y)>& alpha) {
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
            if (alpha) {
                pixels.push_back(alpha(x, y));
            }
        }
    }
    // Stride is bytes per row, e.g. 4 pixels wide with alpha gives 16.
    const int stride = width * channels;
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    if (alpha) {
        // Lossy encoding uses quality factor 90; lossless keeps the colours exact.
        size = lossless ? WebPEncodeLosslessRGBA(pixels.data(), width, height, stride, &out)
                        : WebPEncodeRGBA(pixels.data(), width, height, stride, 90, &out);
    } else {
        size = lossless ? WebPEncodeLosslessRGB(pixels.data(), width, height, stride, &out)
                        : WebPEncodeRGB(pixels.data(), width, height, stride, 90, &out);
    }
    // The libwebp simple encoders return zero on failure, leaving nothing to free.
    if (size == 0) {
        throw std::runtime_error("cannot encode a WebP");
    }
    std::vector<std::uint8_t> webp(out, out + size);
    WebPFree(out);
    return webp;
}

DecodedPng DecodePng(const std::vector<std::uint8_t>& png) {
    DecodedPng decoded;
    spng_ctx* ctx = spng_ctx_new(0);
    // CRC mismatches in critical and ancillary chunks both count as errors, so a corrupted PNG
    // fails instead of decoding.
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    // Each later step runs only while error is still zero, so the first failure's code is the one
    // reported.
    int error = spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr header{};
    if (error == 0) {
        error = spng_get_ihdr(ctx, &header);
    }
    std::size_t size = 0;
    if (error == 0) {
        // Sized for RGB8, so alpha or palette input is converted and the output is always three
        // bytes per pixel.
        error = spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
    }
    if (error == 0) {
        decoded.rgb.resize(size);
        error = spng_decode_image(ctx, decoded.rgb.data(), size, SPNG_FMT_RGB8, 0);
    }
    spng_ctx_free(ctx);
    if (error != 0) {
        // On failure the result is 0 by 0 with no pixels, and its last member carries spng's
        // message for the error code.
        return {0, 0, {}, spng_strerror(error)};
    }
    decoded.width = int(header.width);
    decoded.height = int(header.height);
    return decoded;
}

// Always lossless RGBA, so the given colour and alpha come back exactly; stride is width * 4.
std::vector<std::uint8_t> SolidWebp(int width, int height, Rgb colour, std::uint8_t alpha) {
    const std::vector<std::uint8_t> rgba = SolidRgba(width, height, colour, alpha);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    if (size == 0) {
        throw std::runtime_error("cannot encode a WebP");
    }
    std::vector<std::uint8_t> webp(out, out + size);
    WebPFree(out);
    return webp;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // trunc replaces an existing file; the stream is checked after writing, so a failed open and a
    // short write both throw.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file through stream buffer iterators; a file that cannot be opened yields an
    // empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern lives in a mutable std::string
    // passed through data().
    std::string pattern = (std::filesystem::temp_directory_path() / "mosaro-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no set order, so names are sorted to make comparisons
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace picture::testing
