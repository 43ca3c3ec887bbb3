#include "picture/write/save_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <new>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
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

// The temporary file's name for a target named `name`: ".NAME.PID-N-R.part", NAME cut to keep
// within NAME_MAX. A cut name carries a hash of the whole, so that two long names sharing their
// beginning never share temporary files.
std::string KeptName(const std::string& name) {
    if (name.size() <= kKeptNameBytes) {
        return name;
    }
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : name) {
        hash = (hash ^ std::uint8_t(c)) * 0x100000001b3;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return name.substr(0, kKeptNameBytes - 17) + "~" + hex;
}

// The process id in a temporary file's name made for `kept`, when the name is exactly one
// ("." + kept + ".PID-N-R.part", each number decimal digits); 0 otherwise.
pid_t TemporaryOwner(std::string_view entry, const std::string& kept) {
    const std::string prefix = "." + kept + ".";
    constexpr std::string_view kSuffix = ".part";
    if (!entry.starts_with(prefix) || !entry.ends_with(kSuffix)) {
        return 0;
    }
    std::string_view numbers = entry.substr(prefix.size());
    numbers.remove_suffix(kSuffix.size());
    long long pid = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t digits = numbers.find_first_not_of("0123456789");
        const std::string_view number = numbers.substr(0, digits);
        if (number.empty() || number.size() > 10 || (part < 2) != (digits != numbers.npos) ||
            (part < 2 && numbers[digits] != '-')) {
            return 0;
        }
        if (part == 0) {
            pid = std::stoll(std::string(number));
        }
        numbers.remove_prefix(part < 2 ? digits + 1 : numbers.size());
    }
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

// Removes the temporary files that saves of the same name left in `folder` when their process
// was killed before it could (SIGKILL, a power cut): each must be named exactly as ours are, by
// a process that is gone, be a regular file of this user, and hold no lock (a writer in another
// process id namespace holds its file locked while it lives). Anything else is left alone.
void RemoveStaleTemporaries(const fs::path& folder, const std::string& kept) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name, kept);
        if (owner == 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Every save of the process that is under way, so that a process ending at once can remove the
// temporary files and keep a rename from happening after it has decided to end, and every save
// completed, so that it can say which files are whole.
class SaveLedger {
  public:
    // A write in place under way.
    struct InPlaceSave {
        explicit InPlaceSave(std::string path) : path(std::move(path)) {}
        const std::string path;
        std::atomic<bool> begun{false};
    };

    // Creates a temporary file in `folder` named after `kept` and locks it, so that no other
    // process takes it for a leftover while it is written; gives 0 or the errno of the last
    // attempt. Done under the ledger's lock, so no abandonment misses a file just made.
    int CreateTemporary(const fs::path& folder, const std::string& kept, int& fd,
                        std::string& path) {
        std::random_device random;
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return ECANCELED;
        }
        int error = EEXIST;
        for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
            const std::string candidate = (folder / ("." + kept + "." + std::to_string(::getpid()) +
                                                     "-" + std::to_string(counter_++) + "-" +
                                                     std::to_string(random() % 1000000) + ".part"))
                                              .string();
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::flock(fd, LOCK_EX | LOCK_NB);  // a file system without locks still saves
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

    // Renames the temporary file over `target`, the save of `savedAs`; gives 0 or errno
    // (ECANCELED once abandoned).
    int Commit(const std::string& temporary, const fs::path& target, const std::string& savedAs) {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return ECANCELED;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            return errno;
        }
        Forget(temporary);
        NoteSaved(savedAs);
        SyncFolder(FolderOf(target));
        return 0;
    }

    // A write in place of `path` begins; null with ECANCELED once abandoned.
    InPlaceSave* BeginInPlace(const std::string& path, int& error) {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            error = ECANCELED;
            return nullptr;
        }
        return &inPlace_.emplace_back(path);
    }

    void EndInPlace(InPlaceSave* save, bool saved) {
        std::lock_guard lock(mutex_);
        if (saved) {
            NoteSaved(save->path);
        }
        inPlace_.remove_if([save](const InPlaceSave& each) { return &each == save; });
    }

    AbandonedSaves Abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        for (const std::string& path : temporaries_) {
            ::unlink(path.c_str());
        }
        AbandonedSaves saves;
        saves.saved = saved_;
        for (const InPlaceSave& save : inPlace_) {
            saves.inPlace.push_back({save.path, save.begun.load()});
        }
        saves.writing = !temporaries_.empty() || !inPlace_.empty();
        temporaries_.clear();
        return saves;
    }

    bool WasSaved(const std::string& path) {
        std::lock_guard lock(mutex_);
        return std::find(saved_.begin(), saved_.end(), path) != saved_.end();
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

    void NoteSaved(const std::string& path) {
        if (std::find(saved_.begin(), saved_.end(), path) == saved_.end()) {
            saved_.push_back(path);
        }
    }

    std::mutex mutex_;
    bool abandoned_ = false;
    unsigned counter_ = 0;
    std::vector<std::string> temporaries_;
    std::list<InPlaceSave> inPlace_;
    std::vector<std::string> saved_;
};

// Never destroyed: a thread ending the process at once may ask it while the main thread is
// already running the static destructors of exit().
SaveLedger& Ledger() {
    static SaveLedger* const ledger = new SaveLedger;
    return *ledger;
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
    // `begun`, when given, is set before the first bytes go out.
    FileSink(int fd, bool regularFile, std::atomic<bool>* begun = nullptr)
        : fd_(fd), regularFile_(regularFile), begun_(begun) {}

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
            error_ = Out({&block, 1});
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
                return Out(pieces);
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

    int Out(std::span<const std::span<const std::uint8_t>> pieces) {
        if (begun_ != nullptr) {
            begun_->store(true);
        }
        return WriteAll(fd_, pieces, regularFile_);
    }

    const int fd_;
    const bool regularFile_;
    std::atomic<bool>* const begun_;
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
WriteResult SaveInPlace(const std::string& path, const fs::path& target, const struct stat& info,
                        const std::function<WriteResult(ByteSink& sink)>& write,
                        const SaveRules& rules) {
    int error = 0;
    SaveLedger::InPlaceSave* const save = Ledger().BeginInPlace(path, error);
    if (save == nullptr) {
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
        FileSink sink(fd, false, &save->begun);
        result = Produce(write, sink);
        // Only a disk has anything to flush; a character device or FIFO refuses fsync.
        if (result.ok && S_ISBLK(info.st_mode) && ::fsync(fd) != 0) {
            result = Failure(errno);
        }
        if (::close(fd) != 0 && result.ok) {
            result = Failure(errno);
        }
    }
    Ledger().EndInPlace(save, result.ok);
    return result;
}

// Writes into a descriptor the caller holds open, from where it stands, as a program writes to
// its standard output.
WriteResult SaveIntoDescriptor(const std::string& path, int fd,
                               const std::function<WriteResult(ByteSink& sink)>& write) {
    int error = 0;
    SaveLedger::InPlaceSave* const save = Ledger().BeginInPlace(path, error);
    if (save == nullptr) {
        return Failure(error);
    }
    BrokenPipeHeld brokenPipeHeld;
    FileSink sink(fd, false, &save->begun);
    WriteResult result = Produce(write, sink);
    Ledger().EndInPlace(save, result.ok);
    return result;
}

// Owns the temporary file until it is renamed or removed, holding its lock until then.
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
        if (lockFd_ >= 0) {
            ::close(lockFd_);
        }
    }

    int Create(const fs::path& target) {
        const std::string kept = KeptName(target.filename().string());
        RemoveStaleTemporaries(FolderOf(target), kept);
        if (const int error = Ledger().CreateTemporary(FolderOf(target), kept, fd_, path_)) {
            return error;
        }
        // A second descriptor keeps the lock once the first is closed, until the rename.
        lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        return 0;
    }

    int fd() const { return fd_; }

    // Closes the descriptor; gives 0 or errno (a deferred write error can surface here).
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

    int RenameTo(const fs::path& target, const std::string& savedAs) {
        if (const int error = Ledger().Commit(path_, target, savedAs)) {
            return error;
        }
        path_.clear();
        return 0;
    }

  private:
    int fd_ = -1;
    int lockFd_ = -1;
    std::string path_;
};

WriteResult SaveThroughTemporary(const std::string& path, const fs::path& target,
                                 const struct stat* existing,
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
    if (const int error = file.RenameTo(target, path)) {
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
        return SaveIntoDescriptor(path, rules.descriptor, write);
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
        return SaveInPlace(path, target, info, write, rules);
    }
    if (const int error = FollowLinks(target)) {
        return Failure(error);
    }
    if (::stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return Failure(errno);
        }
        return SaveThroughTemporary(path, target, nullptr, write);
    }
    if (S_ISDIR(info.st_mode)) {
        return Failure(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return SaveInPlace(path, target, info, write, rules);
    }
    if (!rules.replaceReadOnly && IsReadOnly(target, info)) {
        return Failure(std::string(kReadOnlyReason));
    }
    return SaveThroughTemporary(path, target, &info, write);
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

bool AbandonedSaves::Saved(const std::string& path) const {
    return std::find(saved.begin(), saved.end(), path) != saved.end();
}

AbandonedSaves AbandonSaves() {
    return Ledger().Abandon();
}

bool WasSaved(const std::string& path) {
    return Ledger().WasSaved(path);
}

}  // namespace picture
