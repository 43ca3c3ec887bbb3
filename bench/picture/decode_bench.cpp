// Decoding speed of the avatars a harvest downloads by the thousand: 110 x 110 baseline
// JPEG, 4:2:0, as forum services serve them, and the same picture as a PNG and as a lossy and a
// lossless WebP. Each is compared with a plain loop of its library that decodes into a buffer it
// keeps, which is the floor for our decoder.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "picture/decode/jpeg_decoder.h"
#include "picture/decode/png_decoder.h"
#include "picture/decode/webp_decoder.h"
#include "picture/image_registry.h"

namespace {

// Every encoder and every plain-library loop below assumes a square of this side with three bytes
// per pixel, so each reused output buffer is 110 * 110 * 3 = 36,300 bytes.
constexpr int kSide = 110;

// A face-like picture: smooth shading and a little noise, so the scans are realistic.
std::vector<std::uint8_t> MakePixels() {
    std::vector<std::uint8_t> pixels(kSide * kSide * 3);
    // A fixed seed, so every run and every format encode the very same pixels.
    std::mt19937 random(110);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // d is the distance from a centre at (55, 45), scaled so 55 pixels away is 1; pixel
            // (0, 45) gets d = 1 and red 230 - 120 plus noise of 0 to 15, so 110 to 125.
            const double d = std::hypot(x - 55.0, y - 45.0) / 55.0;
            std::uint8_t* p = &pixels[(y * kSide + x) * 3];
            const int noise = static_cast<int>(random() % 16);
            p[0] = static_cast<std::uint8_t>(std::clamp(230 - 120 * d + noise, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(190 - 100 * d + noise, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(160 - 60 * d + noise, 0.0, 255.0));
        }
    }
    return pixels;
}

std::vector<std::uint8_t> MakeJpeg(int quality) {
    std::vector<std::uint8_t> pixels = MakePixels();
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates out and sets size as it writes; the bytes are copied into the vector
    // before out is released with std::free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that must be set first; its defaults give a
    // baseline JPEG with 2 x 2 chroma subsampling, the 4:2:0 the benchmark wants.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Row y starts at y * 330 bytes of the packed RGB pixels.
        JSAMPROW row = &pixels[cinfo.next_scanline * kSide * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return jpeg;
}

// RGB, 8 bits, libspng's default compression.
std::vector<std::uint8_t> MakePng() {
    const std::vector<std::uint8_t> pixels = MakePixels();
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    // Width, height, bit depth 8, truecolour, then compression method, filter method and
    // interlacing all 0.
    spng_ihdr header{kSide, kSide, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
    spng_set_ihdr(ctx, &header);
    // SPNG_ENCODE_FINALIZE writes the end of the stream, so the buffer taken next is a whole PNG;
    // spng_get_png_buffer hands the buffer over, hence the std::free.
    spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    int error = 0;
    auto* out = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    std::vector<std::uint8_t> png(out, out + size);
    std::free(out);
    spng_ctx_free(ctx);
    return png;
}

std::vector<std::uint8_t> MakeWebp(bool lossless) {
    const std::vector<std::uint8_t> pixels = MakePixels();
    std::uint8_t* out = nullptr;
    // Quality 85 for the lossy file, matching the JPEG; the row stride is 330 bytes.
    const std::size_t size =
        lossless ? WebPEncodeLosslessRGB(pixels.data(), kSide, kSide, kSide * 3, &out)
                 : WebPEncodeRGB(pixels.data(), kSide, kSide, kSide * 3, 85, &out);
    std::vector<std::uint8_t> webp(out, out + size);
    WebPFree(out);
    return webp;
}

const std::vector<std::uint8_t>& Jpeg() {
    // Each picture is encoded once, on its first call, and then shared by every benchmark that
    // reads it.
    static const std::vector<std::uint8_t> avatar = MakeJpeg(85);
    return avatar;
}
const std::vector<std::uint8_t>& Png() {
    static const std::vector<std::uint8_t> avatar = MakePng();
    return avatar;
}
const std::vector<std::uint8_t>& LossyWebp() {
    static const std::vector<std::uint8_t> avatar = MakeWebp(false);
    return avatar;
}
const std::vector<std::uint8_t>& LosslessWebp() {
    static const std::vector<std::uint8_t> avatar = MakeWebp(true);
    return avatar;
}

// The whole loader: sniffing, decoding, registering.
void BM_LoadImageBytes(benchmark::State& state, const std::vector<std::uint8_t>& (*avatar)()) {
    // Calling avatar() here, before the loop, does the encoding outside the timed part.
    state.counters["file_bytes"] = static_cast<double>(avatar().size());
    for (auto _ : state) {
        const int id = picture::LoadImageBytes(avatar());
        // An id of 0 means the bytes were not loaded; the run stops instead of timing a failing
        // path.
        if (id == 0) {
            state.SkipWithError("not decoded");
            break;
        }
        // Unloading at once keeps the registry from growing, so each iteration pays for sniffing,
        // decoding and registering alike.
        picture::UnloadImage(id);
    }
    // Items per second then read as avatars per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_LoadImageBytes, jpeg, Jpeg);
BENCHMARK_CAPTURE(BM_LoadImageBytes, png, Png);
BENCHMARK_CAPTURE(BM_LoadImageBytes, webp_lossy, LossyWebp);
BENCHMARK_CAPTURE(BM_LoadImageBytes, webp_lossless, LosslessWebp);

void BM_DecodeJpeg(benchmark::State& state) {
    // One image reused across iterations; DoNotOptimize keeps the decode call from being dropped.
    picture::Image image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture::decode::DecodeJpeg(Jpeg(), image));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeJpeg);

void BM_DecodePng(benchmark::State& state) {
    picture::Image image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture::decode::DecodePng(Png(), image));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodePng);

void BM_DecodeWebp(benchmark::State& state, const std::vector<std::uint8_t>& (*avatar)()) {
    picture::Image image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture::decode::DecodeWebp(avatar(), image));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_DecodeWebp, lossy, LossyWebp);
BENCHMARK_CAPTURE(BM_DecodeWebp, lossless, LosslessWebp);

// The floor: the library alone, default settings, one reused output buffer.
void BM_PlainLibjpeg(benchmark::State& state) {
    std::vector<std::uint8_t> out(kSide * kSide * 3);
    for (auto _ : state) {
        // A fresh decompressor for each iteration, as each downloaded avatar would need.
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, Jpeg().data(), Jpeg().size());
        jpeg_read_header(&cinfo, TRUE);
        // RGB output with no scaling, so the decoded size is exactly the 110 x 110 x 3 buffer.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Each call reads one scanline and advances output_scanline, which ends the loop after
            // 110 rows.
            JSAMPROW row = &out[cinfo.output_scanline * kSide * 3];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainLibjpeg);

void BM_PlainLibspng(benchmark::State& state) {
    std::vector<std::uint8_t> out(kSide * kSide * 3);
    for (auto _ : state) {
        // A decoder context, made and freed each iteration like the libjpeg loop, so the two
        // floors compare alike.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, Png().data(), Png().size());
        // SPNG_FMT_RGB8 asks for three bytes per pixel, the size out was made for.
        spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGB8, 0);
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainLibspng);

void BM_PlainLibwebp(benchmark::State& state, const std::vector<std::uint8_t>& (*avatar)()) {
    std::vector<std::uint8_t> out(kSide * kSide * 3);
    for (auto _ : state) {
        // Decodes straight into the caller's buffer with a 330-byte stride, so no output is
        // allocated per iteration.
        WebPDecodeRGBInto(avatar().data(), avatar().size(), out.data(), out.size(), kSide * 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_PlainLibwebp, lossy, LossyWebp);
BENCHMARK_CAPTURE(BM_PlainLibwebp, lossless, LosslessWebp);

}  // namespace

BENCHMARK_MAIN();
