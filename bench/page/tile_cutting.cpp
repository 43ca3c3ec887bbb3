// The CPU and wall time of cutting a picture into the page's Deep Zoom tiles alone, from the
// pixels (as the program cuts them while it writes the picture), to set beside the poster's own
// time. The picture is read from a JPEG (the poster the page benchmark writes) into a canvas
// before each run; that is not timed.
//
//   tile_cutting PICTURE.jpg [RUNS] [THREADS] [TILE_SIZE] [QUALITY]
//
// Prints each run's CPU and wall seconds, then their medians.

// jpeglib.h expects FILE and size_t to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/canvas.h"
#include "picture/write/deep_zoom.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool ReadJpeg(const char* path, picture::Canvas& canvas) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const bool sized = canvas.Resize(int(cinfo.output_width), int(cinfo.output_height));
    while (sized && cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = canvas.Row(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (sized) {
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return sized;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: tile_cutting PICTURE.jpg [RUNS] [THREADS] [TILE_SIZE] [QUALITY]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
    picture::DeepZoomLayout layout;
    layout.tileSize = argc > 4 ? std::atoi(argv[4]) : layout.tileSize;
    layout.quality = argc > 5 ? std::atoi(argv[5]) : layout.quality;
    picture::Canvas canvas(1, 1);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("mosaro-tile-cutting-" + std::to_string(::getpid()));
    std::vector<double> cpu, wall;
    for (int run = 0; run < runs; ++run) {
        // Read anew each time: the cutting gives the canvas's memory back as it goes.
        if (!ReadJpeg(argv[1], canvas)) {
            std::fprintf(stderr, "tile_cutting: cannot read %s\n", argv[1]);
            return 1;
        }
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        picture::DeepZoomCutter cutter(folder / "levels", layout, threads);
        cutter.Begin(canvas);
        cutter.RowsWritten(0, canvas.Height());
        cutter.End(true);
        wall.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(CpuSeconds() - cpuBefore);
        if (!cutter.Result().ok) {
            std::fprintf(stderr, "tile_cutting: %s\n", cutter.Result().reason.c_str());
            return 1;
        }
        std::printf("run %d: %.3f s CPU, %.3f s wall\n", run + 1, cpu.back(), wall.back());
    }
    std::filesystem::remove_all(folder);
    std::printf(
        "%d x %d, tiles of %d at quality %d on %d threads: median %.3f s CPU, %.3f s wall\n",
        canvas.Width(), canvas.Height(), layout.tileSize, layout.quality, threads, Median(cpu),
        Median(wall));
    return 0;
}
