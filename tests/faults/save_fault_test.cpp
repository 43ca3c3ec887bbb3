// Saving when the disk says no: a file-size limit, a full file system. A failed save must leave
// the file it would have replaced byte for byte as it was, and no temporary file beside it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "picture/canvas.h"
#include "picture/image_registry.h"
#include "picture/write/save_picture.h"
#include "tests/picture/test_pictures.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// What the child reports through its exit status.
enum ChildResult {
    kSaveFailedCleanly = 0,
    kSaveSucceeded = 1,
    kFileChanged = 2,
    kTemporaryLeft = 3,
    kNoReason = 4,
    kCannotSetUp = 77,  // the fault cannot be arranged here (no mount rights)
};

const std::string kOldBytes(3000, '\x5A');

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the old file into `folder`, saves a 200 x 200 canvas (120 KB) over it with `save` and
// checks what is left. Runs in a child process.
int SaveOverOldFile(const fs::path& folder,
                    const std::function<picture::WriteResult(const std::string&)>& save) {
    const fs::path target = folder / "group.bmp";
    std::ofstream(target, std::ios::binary) << kOldBytes;
    const picture::WriteResult result = save(target.string());
    if (result.ok)
        return kSaveSucceeded;
    if (result.reason.empty())
        return kNoReason;
    if (ReadAll(target) != kOldBytes)
        return kFileChanged;
    if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1)
        return kTemporaryLeft;
    return kSaveFailedCleanly;
}

// Runs `child` in a forked process, so that limits and mounts stay there; gives its result.
int InChild(const std::function<int()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

picture::WriteResult SaveCanvas(const std::string& path) {
    const picture::Canvas canvas(200, 200);
    return picture::SaveCanvasPicture(canvas, path);
}

// A 400 x 400 canvas of texture that no encoder squeezes below the 64 KiB the faults allow.
picture::WriteResult SaveTextureAs(const std::string& path, picture::PictureSettings settings) {
    picture::Canvas canvas(400, 400);
    const auto jpeg = picture::testing::EncodeJpeg(400, 400, [](int x, int y) {
        const unsigned noise = unsigned(x * 7919 + y * 104729) * 2654435761u;
        return picture::testing::Rgb{std::uint8_t(noise >> 24), std::uint8_t(noise >> 16),
                                     std::uint8_t(noise >> 8)};
    });
    const int id = picture::LoadImageBytes(jpeg);
    canvas.DrawImage(id, 0, 0, 400, 400);
    picture::UnloadImage(id);
    return picture::SavePicture(canvas, settings, path);
}

picture::WriteResult SavePng(const std::string& path) {
    return SaveTextureAs(path, {picture::PictureFormat::Png});
}

picture::WriteResult SaveJpeg(const std::string& path) {
    return SaveTextureAs(path, {picture::PictureFormat::Jpeg, 6, 100});
}

picture::WriteResult SaveWebp(const std::string& path) {
    return SaveTextureAs(path, {picture::PictureFormat::Webp, 6, 90});
}

picture::WriteResult WriteBytes(const std::string& path) {
    const std::string bytes(120'000, '\x11');
    const std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    return picture::WriteFileBytes(path, std::span(&piece, 1));
}

struct Saver {
    const char* name;
    picture::WriteResult (*save)(const std::string& path);
};

void PrintTo(const Saver& saver, std::ostream* out) {
    *out << saver.name;
}

class SaveFaultTest : public ::testing::TestWithParam<Saver> {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("mosaro-save-fault-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_P(SaveFaultTest, AFileSizeLimitLeavesTheOldFileAndNoTemporary) {
    const int result = InChild([&] {
        // The limit is 64 KiB; without SIG_IGN the write would kill the process instead of
        // failing with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return int(kCannotSetUp);
        return SaveOverOldFile(folder_, GetParam().save);
    });
    EXPECT_EQ(result, kSaveFailedCleanly);
    // Checked again from outside the child.
    EXPECT_EQ(ReadAll(folder_ / "group.bmp"), kOldBytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_P(SaveFaultTest, AFullDiskLeavesTheOldFileAndNoTemporary) {
    const int result = InChild([&] {
        // A private mount namespace: the 64 KiB tmpfs is seen by this child alone and goes away
        // with it.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0)
            return int(kCannotSetUp);
        return SaveOverOldFile(folder_, GetParam().save);
    });
    if (result == kCannotSetUp)
        GTEST_SKIP() << "no right to mount a small tmpfs here";
    EXPECT_EQ(result, kSaveFailedCleanly);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaultTest,
                         ::testing::Values(Saver{"SaveCanvasPicture", SaveCanvas},
                                           Saver{"WriteFileBytes", WriteBytes},
                                           Saver{"Png", SavePng}, Saver{"Jpeg", SaveJpeg},
                                           Saver{"Webp", SaveWebp}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults
