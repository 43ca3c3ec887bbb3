// Saves the largest canvas, 32627 x 32627, and checks that saving streams the canvas's rows to
// the file instead of copying them: peak memory may grow by at most 64 MiB while saving. Then
// checks the file itself without loading it: its exact size, every header field, and four
// coloured corner pixels at the offsets the bottom-up row order puts them.
//
//   huge_save [--keep] [--size N] [PATH]
//
// PATH defaults to /tmp/mosaro_huge_save.bmp and is removed afterwards unless --keep is given.
// --size N (3 or more) saves an N x N canvas instead (a quick check of the bench itself). The full
// size needs about 3.2 GB of free memory and 3.2 GB of free disk where PATH lives. Exit status 0
// only on PASS; 1 when the memory cannot be had or a check fails.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "picture/canvas.h"
#include "picture/decode/byte_reader.h"
#include "picture/grid/bmp_picture.h"
#include "picture/image_registry.h"
#include "picture/write/save_picture.h"

namespace {

constexpr int kLargestSide = 32627;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kAllowedGrowthMiB = 64.0;

// Peak resident memory of the process so far, in bytes.
std::uint64_t PeakRss() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::uint64_t(usage.ru_maxrss) * 1024;
}

struct Mark {
    const char* name;
    int x;
    int y;
    std::array<std::uint8_t, 3> bgr;
};

// A 1 x 1 picture of one colour, registered so the canvas can draw it.
int RegisterPixel(const std::array<std::uint8_t, 3>& bgr) {
    const picture::CanvasPictureHeader header = picture::MakeCanvasPictureHeader(1, 1);
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), {bgr[0], bgr[1], bgr[2], 0});
    return picture::LoadImageBytes(bytes);
}

bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    return ::pread(fd, out, count, off_t(offset)) == ssize_t(count);
}

// Counts failed checks, printing each.
class Checks {
  public:
    void Expect(bool ok, const std::string& what) {
        if (!ok) {
            std::printf("check failed: %s\n", what.c_str());
            ++failures_;
        }
    }
    void ExpectEqual(std::uint64_t got, std::uint64_t want, const char* what) {
        Expect(got == want, std::string(what) + ": got " + std::to_string(got) + ", want " +
                                std::to_string(want));
    }
    int Failures() const { return failures_; }

  private:
    int failures_ = 0;
};

void CheckFile(const std::string& path, int side, const std::vector<Mark>& marks, Checks& checks) {
    const std::uint64_t stride = (std::uint64_t(side) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t imageBytes = stride * std::uint64_t(side);
    const std::uint64_t fileBytes = picture::kCanvasPictureHeaderSize + imageBytes;

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        checks.Expect(false, "open " + path + ": " + std::strerror(errno));
        return;
    }
    struct stat info {};
    ::fstat(fd, &info);
    checks.ExpectEqual(std::uint64_t(info.st_size), fileBytes, "file size");

    std::array<std::uint8_t, picture::kCanvasPictureHeaderSize> h{};
    if (!ReadAt(fd, 0, h.data(), h.size())) {
        checks.Expect(false, "header could not be read");
        ::close(fd);
        return;
    }
    checks.Expect(h[0] == 'B' && h[1] == 'M', "signature BM");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[2]), fileBytes, "header file size");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[6]), 0, "reserved");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[10]), 54, "pixel offset");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[14]), 40, "info header size");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[18]), std::uint64_t(side), "width");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[22]), std::uint64_t(side), "height");
    checks.ExpectEqual(picture::decode::LoadU16LE(&h[26]), 1, "planes");
    checks.ExpectEqual(picture::decode::LoadU16LE(&h[28]), 24, "bits per pixel");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[30]), 0, "compression");
    checks.ExpectEqual(picture::decode::LoadU32LE(&h[34]), imageBytes, "image size");

    // Canvas row y is file row side-1-y: the bottom row comes first.
    auto offsetOf = [&](int x, int y) {
        return picture::kCanvasPictureHeaderSize + std::uint64_t(side - 1 - y) * stride +
               std::uint64_t(x) * 3;
    };
    for (const Mark& mark : marks) {
        std::array<std::uint8_t, 3> got{};
        checks.Expect(
            ReadAt(fd, offsetOf(mark.x, mark.y), got.data(), 3) && got == mark.bgr,
            std::string(mark.name) + " mark at offset " + std::to_string(offsetOf(mark.x, mark.y)));
    }
    // The rest stays white and the row padding zero.
    std::array<std::uint8_t, 3> middle{};
    checks.Expect(ReadAt(fd, offsetOf(side / 2, side / 2), middle.data(), 3) &&
                      middle == std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF},
                  "white middle pixel");
    const std::uint64_t padding = stride - std::uint64_t(side) * 3;
    std::array<std::uint8_t, 3> tail{0xAA, 0xAA, 0xAA};
    checks.Expect(ReadAt(fd, fileBytes - padding, tail.data(), padding) &&
                      std::all_of(tail.begin(), tail.begin() + padding,
                                  [](std::uint8_t b) { return b == 0; }),
                  "zero padding at the end of the last row");
    ::close(fd);
}

// The save goes through a temporary file next to the target; none may stay behind.
void CheckNoTemporaryLeft(const std::string& path, Checks& checks) {
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string prefix = "." + target.filename().string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        checks.Expect(!(name.starts_with(prefix) && name.ends_with(".part")),
                      "temporary file left behind: " + name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = "/tmp/mosaro_huge_save.bmp";
    bool keep = false;
    int side = kLargestSide;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--keep") {
            keep = true;
        } else if (arg == "--size" && i + 1 < argc) {
            side = std::atoi(argv[++i]);
        } else if (!arg.starts_with("--")) {
            path = arg;
        } else {
            std::fputs("usage: huge_save [--keep] [--size N] [PATH]\n", stderr);
            return 2;
        }
    }
    // Three pixels at least, so the corner marks and the white middle are all apart.
    if (side < 3 || side > kLargestSide) {
        std::fprintf(stderr, "size must be 3..%d\n", kLargestSide);
        return 2;
    }

    // The canvas's constructor keeps 1 x 1 when the pixels cannot be had.
    std::unique_ptr<picture::Canvas> canvas;
    try {
        canvas = std::make_unique<picture::Canvas>(side, side);
    } catch (const std::bad_alloc&) {
    }
    if (!canvas || canvas->Width() != side || canvas->Height() != side) {
        std::printf("no memory for a %d x %d canvas\n", side, side);
        return 1;
    }

    const int last = side - 1;
    const std::vector<Mark> marks = {
        {"top-left", 0, 0, {0x00, 0x00, 0xFF}},
        {"top-right", last, 0, {0x00, 0xFF, 0x00}},
        {"bottom-left", 0, last, {0xFF, 0x00, 0x00}},
        {"bottom-right", last, last, {0x00, 0x00, 0x00}},
    };
    for (const Mark& mark : marks) {
        const int id = RegisterPixel(mark.bgr);
        canvas->DrawImage(id, mark.x, mark.y, 1, 1);
        picture::UnloadImage(id);
    }

    const std::uint64_t canvasBytes = std::uint64_t(canvas->Stride()) * std::uint64_t(side);
    const std::uint64_t peakBefore = PeakRss();
    const auto start = std::chrono::steady_clock::now();
    const picture::WriteResult result = picture::SaveCanvasPicture(*canvas, path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t peakAfter = PeakRss();
    const double growthMiB = double(peakAfter - peakBefore) / kMiB;

    Checks checks;
    checks.Expect(result.ok, "save failed: " + result.reason);
    if (result.ok) {
        CheckFile(path, side, marks, checks);
    }
    CheckNoTemporaryLeft(path, checks);

    struct stat info {};
    const std::uint64_t fileBytes =
        ::stat(path.c_str(), &info) == 0 ? std::uint64_t(info.st_size) : 0;
    std::printf("canvas        %d x %d\n", side, side);
    std::printf("canvas bytes  %llu\n", static_cast<unsigned long long>(canvasBytes));
    std::printf("file bytes    %llu\n", static_cast<unsigned long long>(fileBytes));
    std::printf("save seconds  %.2f\n", seconds);
    std::printf("peak RSS      before %.1f MiB, after %.1f MiB, growth %.1f MiB\n",
                double(peakBefore) / kMiB, double(peakAfter) / kMiB, growthMiB);
    checks.Expect(growthMiB <= kAllowedGrowthMiB, "memory growth above 64 MiB");

    if (!keep) {
        ::unlink(path.c_str());
    }
    const bool pass = checks.Failures() == 0;
    std::printf("%s (growth %.1f MiB, bound %.0f MiB)\n", pass ? "PASS" : "FAIL", growthMiB,
                kAllowedGrowthMiB);
    return pass ? 0 : 1;
}
