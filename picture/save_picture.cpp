#include "picture/save_picture.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace picture {
namespace {

// "贴吧合影" in GBK.
constexpr std::string_view kPictureNameSuffix = "\xCC\xF9\xB0\xC9\xBA\xCF\xD3\xB0";
// The temporary name keeps this much of the target's name, so it stays within NAME_MAX.
constexpr std::size_t kKeptNameBytes = 160;
constexpr int kTemporaryNameAttempts = 16;

WriteResult Failure(int error) {
    return {false, std::error_code(error, std::generic_category()).message()};
}

// Owns a descriptor and the temporary file it was opened on until the file is renamed.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    // Gives 0 or the errno of the last attempt.
    int Create(const std::filesystem::path& target) {
        static std::atomic<unsigned> counter{0};
        std::filesystem::path folder = target.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        const std::string name = target.filename().string().substr(0, kKeptNameBytes);
        std::random_device random;
        int error = EEXIST;
        for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
            const std::string candidate = (folder / ("." + name + "." + std::to_string(::getpid()) +
                                                     "-" + std::to_string(counter++) + "-" +
                                                     std::to_string(random() % 1000000) + ".part"))
                                              .string();
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = candidate;
                return 0;
            }
            error = errno;
        }
        return error;
    }

    int fd() const { return fd_; }

    // Closes the descriptor; gives 0 or errno (a deferred write error can surface here).
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

    // Renames the closed file over `target`; on success the file is no longer ours to remove.
    int RenameTo(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return errno;
        }
        path_.clear();
        return 0;
    }

  private:
    int fd_ = -1;
    std::string path_;
};

// Writes every byte of the buffers, resuming after partial writes. Gives 0 or errno.
int WriteAll(int fd, std::span<const std::span<const std::uint8_t>> buffers) {
    constexpr std::size_t kBatch = IOV_MAX;
    std::vector<iovec> batch;
    batch.reserve(std::min(buffers.size(), kBatch));
    std::size_t next = 0;
    while (next < buffers.size()) {
        batch.clear();
        for (; next < buffers.size() && batch.size() < kBatch; ++next) {
            if (!buffers[next].empty()) {
                batch.push_back(
                    {const_cast<std::uint8_t*>(buffers[next].data()), buffers[next].size()});
            }
        }
        std::size_t first = 0;
        while (first < batch.size()) {
            const int count = int(std::min<std::size_t>(batch.size() - first, kBatch));
            const ssize_t written = ::writev(fd, batch.data() + first, count);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            if (written == 0) {
                return EIO;
            }
            std::size_t left = std::size_t(written);
            while (first < batch.size() && left >= batch[first].iov_len) {
                left -= batch[first].iov_len;
                ++first;
            }
            if (left > 0) {
                batch[first].iov_base = static_cast<std::uint8_t*>(batch[first].iov_base) + left;
                batch[first].iov_len -= left;
            }
        }
        // Starts putting what is written so far on the disk without waiting for it, so the
        // fsync at the end finds most of a large picture already there.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return 0;
}

// Passes small writes (an encoder's chunks) on in large blocks; large ones (BMP rows) go
// straight through.
class FileSink : public ByteSink {
  public:
    explicit FileSink(int fd) : fd_(fd) {}

    using ByteSink::Write;
    int Write(std::span<const std::span<const std::uint8_t>> pieces) override {
        std::size_t total = 0;
        for (const auto& piece : pieces) {
            total += piece.size();
        }
        if (total > kBlockBytes - held_.size()) {
            if (const int error = Flush()) {
                return error;
            }
            if (total >= kBlockBytes) {
                return WriteAll(fd_, pieces);
            }
        }
        if (held_.capacity() < kBlockBytes) {
            try {
                held_.reserve(kBlockBytes);
            } catch (const std::bad_alloc&) {
                return ENOMEM;
            }
        }
        for (const auto& piece : pieces) {
            held_.insert(held_.end(), piece.begin(), piece.end());
        }
        return 0;
    }

    int Flush() {
        if (held_.empty()) {
            return 0;
        }
        const std::span<const std::uint8_t> block(held_);
        const int error = WriteAll(fd_, {&block, 1});
        held_.clear();
        return error;
    }

  private:
    static constexpr std::size_t kBlockBytes = std::size_t(4) << 20;
    int fd_;
    std::vector<std::uint8_t> held_;
};

// Makes the rename itself durable. Best effort: the file's bytes are already on disk.
void SyncFolder(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

WriteResult SaveInFormat(const Canvas& canvas, const PictureSettings& settings,
                         const std::string& path, const RowsDone& rowsDone);

}  // namespace

WriteResult SaveStreamed(const std::string& path,
                         const std::function<WriteResult(ByteSink& sink)>& write) {
    if (path.empty()) {
        return Failure(ENOENT);
    }
    const std::filesystem::path target(path);
    if (!target.has_filename()) {
        return Failure(EISDIR);
    }
    TemporaryFile file;
    if (const int error = file.Create(target)) {
        return Failure(error);
    }
    // A replaced file keeps its permissions, as it would had it been emptied and rewritten.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(file.fd(), existing.st_mode & 07777);
    }
    FileSink sink(file.fd());
    if (WriteResult written = write(sink); !written.ok) {
        return written;
    }
    if (const int error = sink.Flush()) {
        return Failure(error);
    }
    if (::fsync(file.fd()) != 0) {
        return Failure(errno);
    }
    if (const int error = file.Close()) {
        return Failure(error);
    }
    if (const int error = file.RenameTo(path)) {
        return Failure(error);
    }
    SyncFolder(target);
    return {true, {}};
}

WriteResult WriteFileBytes(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> buffers) {
    return SaveStreamed(path, [buffers](ByteSink& sink) {
        const int error = sink.Write(buffers);
        return error == 0 ? WriteResult{true, {}} : Failure(error);
    });
}

WriteResult SaveCanvasPicture(const Canvas& canvas, const std::string& path) {
    return SavePicture(canvas, PictureSettings{}, path);
}

WriteResult SavePicture(const Canvas& canvas, const PictureSettings& settings,
                        const std::string& path) {
    return SaveInFormat(canvas, settings, path, {});
}

WriteResult SavePictureReleasingCanvas(Canvas& canvas, const PictureSettings& settings,
                                       const std::string& path) {
    return SaveInFormat(canvas, settings, path, [&canvas](int firstRow, int endRow) {
        canvas.ReleaseRows(firstRow, endRow);
    });
}

namespace {

// A picture the format cannot hold is refused before the file is touched.
WriteResult SaveInFormat(const Canvas& canvas, const PictureSettings& settings,
                         const std::string& path, const RowsDone& rowsDone) {
    if (std::string refusal = PictureSizeRefusal(settings.format, canvas.Width(), canvas.Height());
        !refusal.empty()) {
        return {false, std::move(refusal)};
    }
    return SaveStreamed(
        path, [&](ByteSink& sink) { return WritePicture(canvas, settings, sink, rowsDone); });
}

}  // namespace

web::Text ProposedPictureName(std::string_view forumText) {
    web::Text name(forumText);
    // A "/" would make the name a path, and a NUL would end it early. Neither byte ever trails
    // a GBK lead byte, so each stands for itself.
    for (char& c : name) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    name += kPictureNameSuffix;
    return name;
}

}  // namespace picture
