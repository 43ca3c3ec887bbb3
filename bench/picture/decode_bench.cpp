// Decoding speed of the avatars a harvest downloads by the thousand: 110 x 110 baseline
// JPEG, 4:2:0, as forum services serve them. Compared with a plain libjpeg-turbo loop that
// decodes into a buffer it keeps, which is the floor for our decoder.
#include <benchmark/benchmark.h>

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
#include "picture/image_registry.h"

namespace {

constexpr int kSide = 110;

// A face-like picture: smooth shading and a little noise, so the scans are realistic.
std::vector<std::uint8_t> MakeAvatar(int quality) {
    std::vector<std::uint8_t> pixels(kSide * kSide * 3);
    std::mt19937 random(110);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double d = std::hypot(x - 55.0, y - 45.0) / 55.0;
            std::uint8_t* p = &pixels[(y * kSide + x) * 3];
            const int noise = static_cast<int>(random() % 16);
            p[0] = static_cast<std::uint8_t>(std::clamp(230 - 120 * d + noise, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(190 - 100 * d + noise, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(160 - 60 * d + noise, 0.0, 255.0));
        }
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &pixels[cinfo.next_scanline * kSide * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return jpeg;
}

const std::vector<std::uint8_t>& Avatar() {
    static const std::vector<std::uint8_t> avatar = MakeAvatar(85);
    return avatar;
}

void BM_LoadImageBytes(benchmark::State& state) {
    for (auto _ : state) {
        const int id = picture::LoadImageBytes(Avatar());
        benchmark::DoNotOptimize(id);
        picture::UnloadImage(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadImageBytes);

void BM_DecodeJpeg(benchmark::State& state) {
    picture::Image image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture::decode::DecodeJpeg(Avatar(), image));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeJpeg);

// The floor: the library alone, default settings, one reused output buffer.
void BM_PlainLibjpeg(benchmark::State& state) {
    std::vector<std::uint8_t> out(kSide * kSide * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, Avatar().data(), Avatar().size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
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

}  // namespace

BENCHMARK_MAIN();
