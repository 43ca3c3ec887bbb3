#include "picture/write/save_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <system_error>
#include <vector>

namespace picture {
namespace {

namespace fs = std::filesystem;

// The temporary name keeps this much of the target's name, so it stays within NAME_MAX.
constexpr std::size_t kKeptNameBytes = 160;
constexpr int kTemporaryNameAttempts = 16;
// As many symbolic links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;

WriteResult Failure(int error) {
    return {false, std::error_code(error, std::generic_category()).message(), error};
}

WriteResult Failure(std::string reason) {
    return {false, std::move(reason)};
}

fs::path FolderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Makes a rename durable. Best effort: the file's bytes are already on disk.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Every save of the process that is under way, so that a process ending at once can remove the
// temporary files and keep a rename from happening after it has decided to end.
class SaveLedger {
  public:
    // Creates a temporary file in `folder` named after `name`; gives 0 or the errno of the last
    // attempt. Done under the lock, so no abandonment misses a file just made.
    int CreateTemporary(const fs::path& folder, const std::string& name, int& fd,
                        std::string& path) {
        std::random_device random;
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return ECANCELED;
        }
        int error = EEXIST;
        for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
            const std::string candidate = (folder / ("." + name + "." + std::to_string(::getpid()) +
                                                     "-" + std::to_string(counter_++) + "-" +
                                                     std::to_string(random() % 1000000) + ".part"))
                                              .string();
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temporaries_.push_back(candidate);
                path = candidate;
                return 0;
            }
            error = errno;
        }
        return error;
    }

    // Removes a temporary file that will not be renamed.
    void DropTemporary(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (Forget(path)) {
            ::unlink(path.c_str());
        }
    }

    // Renames the temporary file over `target`; gives 0 or errno (ECANCELED once abandoned).
    int Commit(const std::string& temporary, const fs::path& target) {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return ECANCELED;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            return errno;
        }
        Forget(temporary);
        saved_ = true;
        SyncFolder(FolderOf(target));
        return 0;
    }

    // A write in place begins; 0 or ECANCELED once abandoned.
    int BeginInPlace() {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return ECANCELED;
        }
        ++inPlace_;
        return 0;
    }

    void EndInPlace(bool saved) {
        std::lock_guard lock(mutex_);
        --inPlace_;
        saved_ = saved_ || saved;
    }

    SaveStage Abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        for (const std::string& path : temporaries_) {
            ::unlink(path.c_str());
        }
        const bool writing = !temporaries_.empty() || inPlace_ > 0;
        temporaries_.clear();
        return writing ? SaveStage::Writing : saved_ ? SaveStage::Saved : SaveStage::None;
    }

  private:
    bool Forget(const std::string& path) {
        const auto it = std::find(temporaries_.begin(), temporaries_.end(), path);
        if (it == temporaries_.end()) {
            return false;  // removed by an abandonment already
        }
        temporaries_.erase(it);
        return true;
    }

    std::mutex mutex_;
    bool abandoned_ = false;
    bool saved_ = false;
    int inPlace_ = 0;
    unsigned counter_ = 0;
    std::vector<std::string> temporaries_;
};

SaveLedger& Ledger() {
    static SaveLedger ledger;
    return ledger;
}

// Writes every byte of the buffers, resuming after partial writes. Gives 0 or errno.
int WriteAll(int fd, std::span<const std::span<const std::uint8_t>> buffers, bool regularFile) {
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
        if (regularFile) {
            // Starts putting what is written so far on the disk without waiting for it, so the
            // fsync at the end finds most of a large picture already there.
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    return 0;
}

// Passes small writes (an encoder's chunks) on in large blocks; large ones (BMP rows) go
// straight through. Keeps the first failure.
class FileSink : public ByteSink {
  public:
    FileSink(int fd, bool regularFile) : fd_(fd), regularFile_(regularFile) {}

    using ByteSink::Write;
    int Write(std::span<const std::span<const std::uint8_t>> pieces) override {
        if (error_ == 0) {
            error_ = Take(pieces);
        }
        return error_;
    }

    int Flush() {
        if (error_ == 0 && !held_.empty()) {
            const std::span<const std::uint8_t> block(held_);
            error_ = WriteAll(fd_, {&block, 1}, regularFile_);
            held_.clear();
        }
        return error_;
    }

    int Error() const { return error_; }

  private:
    static constexpr std::size_t kBlockBytes = std::size_t(4) << 20;

    int Take(std::span<const std::span<const std::uint8_t>> pieces) {
        std::size_t total = 0;
        for (const auto& piece : pieces) {
            total += piece.size();
        }
        if (total > kBlockBytes - held_.size()) {
            if (const int error = Flush()) {
                return error;
            }
            if (total >= kBlockBytes) {
                return WriteAll(fd_, pieces, regularFile_);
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

    const int fd_;
    const bool regularFile_;
    int error_ = 0;
    std::vector<std::uint8_t> held_;
};

// Runs the writer into the sink and passes on what it held back; the sink's own failure is the
// one reported when there is one.
WriteResult Produce(const std::function<WriteResult(ByteSink& sink)>& write, FileSink& sink) {
    WriteResult result;
    try {
        result = write(sink);
    } catch (const std::bad_alloc&) {
        result = Failure(ENOMEM);
    }
    if (result.ok) {
        sink.Flush();
    }
    if (sink.Error() != 0) {
        return Failure(sink.Error());
    }
    if (!result.ok && result.reason.empty()) {
        result.reason = "the picture could not be made";
    }
    return result;
}

// A reader that has gone away must give EPIPE, not end the process: SIGPIPE is held back in this
// thread while it writes, and one it raised is taken away again.
class BrokenPipeHeld {
  public:
    BrokenPipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;
    ~BrokenPipeHeld() {
        if (!alreadyPending_) {
            const timespec now{};
            while (::sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

  private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool alreadyPending_ = false;
};

// A stream connection to a listening socket; the descriptor or -errno.
int ConnectSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        return -ENAMETOOLONG;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

// Writes into an existing device, FIFO or socket, as `> path` in a shell would.
WriteResult SaveInPlace(const fs::path& target, const struct stat& info,
                        const std::function<WriteResult(ByteSink& sink)>& write,
                        const SaveRules& rules) {
    if (const int error = Ledger().BeginInPlace()) {
        return Failure(error);
    }
    BrokenPipeHeld brokenPipeHeld;
    int fd = -1;
    if (S_ISSOCK(info.st_mode)) {
        fd = ConnectSocket(target);
    } else {
        const int wait = S_ISFIFO(info.st_mode) && !rules.waitForReader ? O_NONBLOCK : 0;
        fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | wait);
        fd = fd >= 0 ? fd : -errno;
        if (fd >= 0 && wait != 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    WriteResult result;
    if (fd == -ENXIO && S_ISFIFO(info.st_mode)) {
        result = {false, "it is a FIFO that nothing reads", ENXIO};
    } else if (fd < 0) {
        result = Failure(-fd);
    } else {
        FileSink sink(fd, false);
        result = Produce(write, sink);
        // Only a disk has anything to flush; a character device or FIFO refuses fsync.
        if (result.ok && S_ISBLK(info.st_mode) && ::fsync(fd) != 0) {
            result = Failure(errno);
        }
        if (::close(fd) != 0 && result.ok) {
            result = Failure(errno);
        }
    }
    Ledger().EndInPlace(result.ok);
    return result;
}

// Writes into a descriptor the caller holds open, from where it stands, as a program writes to
// its standard output.
WriteResult SaveIntoDescriptor(int fd, const std::function<WriteResult(ByteSink& sink)>& write) {
    if (const int error = Ledger().BeginInPlace()) {
        return Failure(error);
    }
    BrokenPipeHeld brokenPipeHeld;
    FileSink sink(fd, false);
    WriteResult result = Produce(write, sink);
    Ledger().EndInPlace(result.ok);
    return result;
}

// Owns the temporary file until it is renamed or removed.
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
            Ledger().DropTemporary(path_);
        }
    }

    int Create(const fs::path& target) {
        const std::string name = target.filename().string().substr(0, kKeptNameBytes);
        return Ledger().CreateTemporary(FolderOf(target), name, fd_, path_);
    }

    int fd() const { return fd_; }

    // Closes the descriptor; gives 0 or errno (a deferred write error can surface here).
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

    int RenameTo(const fs::path& target) {
        if (const int error = Ledger().Commit(path_, target)) {
            return error;
        }
        path_.clear();
        return 0;
    }

  private:
    int fd_ = -1;
    std::string path_;
};

WriteResult SaveThroughTemporary(const fs::path& target, const struct stat* existing,
                                 const std::function<WriteResult(ByteSink& sink)>& write) {
    TemporaryFile file;
    if (const int error = file.Create(target)) {
        return Failure(error);
    }
    // A replaced file keeps its permissions, as it would had it been emptied and rewritten.
    if (existing != nullptr) {
        ::fchmod(file.fd(), existing->st_mode & 07777);
    }
    FileSink sink(file.fd(), true);
    if (WriteResult result = Produce(write, sink); !result.ok) {
        return result;
    }
    if (::fsync(file.fd()) != 0) {
        return Failure(errno);
    }
    if (const int error = file.Close()) {
        return Failure(error);
    }
    if (const int error = file.RenameTo(target)) {
        return Failure(error);
    }
    return {true, {}};
}

bool IsReadOnly(const fs::path& path, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

}  // namespace

int FollowLinks(fs::path& path) {
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return 0;
        }
        if (hops == kMaxLinkHops) {
            return ELOOP;
        }
        std::error_code error;
        const fs::path destination = fs::read_symlink(path, error);
        if (error) {
            return error.value();
        }
        path = destination.is_absolute() ? destination : path.parent_path() / destination;
    }
}

WriteResult SaveStreamed(const std::string& path,
                         const std::function<WriteResult(ByteSink& sink)>& write,
                         const SaveRules& rules) {
    if (rules.descriptor >= 0) {
        return SaveIntoDescriptor(rules.descriptor, write);
    }
    if (path.empty()) {
        return Failure(ENOENT);
    }
    fs::path target(path);
    if (!target.has_filename()) {
        return Failure(EISDIR);
    }
    struct stat info {};
    // A device, FIFO or socket is reached the kernel's way: a pipe behind /dev/stdout is a link
    // with no path to follow.
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return SaveInPlace(target, info, write, rules);
    }
    if (const int error = FollowLinks(target)) {
        return Failure(error);
    }
    if (::stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return Failure(errno);
        }
        return SaveThroughTemporary(target, nullptr, write);
    }
    if (S_ISDIR(info.st_mode)) {
        return Failure(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return SaveInPlace(target, info, write, rules);
    }
    if (!rules.replaceReadOnly && IsReadOnly(target, info)) {
        return Failure(std::string(kReadOnlyReason));
    }
    return SaveThroughTemporary(target, &info, write);
}

WriteResult WriteFileBytes(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> buffers,
                           const SaveRules& rules) {
    return SaveStreamed(
        path,
        [buffers](ByteSink& sink) {
            return WriteResult{sink.Write(buffers) == 0, {}};
        },
        rules);
}

SaveStage AbandonSaves() {
    return Ledger().Abandon();
}

}  // namespace picture
