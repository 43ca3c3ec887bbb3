#include "cli/avatar_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/avatar_entry.h"
#include "cli/translation.h"

namespace cli {
namespace {

// Why no fsync: an entry is only ever a copy of what the server holds. After a crash an entry
// may be empty or cut short despite the rename; its checksum then fails, it reads as none and
// the avatar is downloaded again. Syncing every avatar would cost more than the download.

// A temporary file this old was left by a process that died while writing it.
constexpr std::int64_t kStaleTempNs = std::int64_t(3600) * 1'000'000'000;

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Saturates instead of overflowing: the times come from files anyone may have set.
std::int64_t Nanoseconds(const timespec& time) {
    std::int64_t ns = 0;
    if (__builtin_mul_overflow(std::int64_t(time.tv_sec), std::int64_t(1'000'000'000), &ns) ||
        __builtin_add_overflow(ns, std::int64_t(time.tv_nsec), &ns)) {
        return time.tv_sec < 0 ? INT64_MIN : INT64_MAX;
    }
    return ns;
}

std::int64_t NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

}  // namespace

std::filesystem::path DefaultCacheFolder() {
    // A relative XDG_CACHE_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "mosaro" / "avatars";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache" / "mosaro" / "avatars";
    }
    return {};
}

std::int64_t AvatarCache::SystemClock() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

AvatarCache::AvatarCache(std::filesystem::path folder, const CacheSettings& settings, Warn warn,
                         Clock clock)
    : folder_(std::move(folder)),
      refresh_(settings.refresh),
      maxAgeSeconds_(settings.maxAgeSeconds),
      sizeLimit_(settings.sizeLimit),
      warn_(std::move(warn)),
      clock_(std::move(clock)) {
    // Said at the start, while the run can still show it.
    struct stat info {};
    if (::lstat(folder_.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && warn_) {
        warn_(Formatted(_("%s is a link: nothing is removed from it, so it may outgrow its size "
                          "limit; give the folder's own path instead"),
                        folder_.c_str()));
    }
}

AvatarCache::~AvatarCache() {
    std::lock_guard lock(mutex_);
    // A run that stores nothing still brings the folder within its limit, unless it proved
    // unwritable.
    if (writable_ && !counted_) {
        Count();
    }
    Trim();
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

std::filesystem::path AvatarCache::EntryPath(std::string_view address) const {
    return folder_ / EntryFileName(AddressHash(address));
}

std::optional<harvest::AvatarStore::Entry> AvatarCache::Find(std::string_view address) {
    if (refresh_) {
        return std::nullopt;
    }
    try {
        auto kept = ReadEntryFile(AT_FDCWD, EntryPath(address).c_str(), address, true);
        if (!kept) {
            return std::nullopt;
        }
        NoteUsed(AddressHash(address));
        Entry entry;
        entry.bytes = std::move(kept->bytes);
        entry.etag = std::move(kept->etag);
        entry.lastModified = std::move(kept->lastModified);
        // An entry from the future (the clock was put back) is asked about again, and so is one
        // whose age cannot be told.
        std::int64_t age = 0;
        entry.fresh = !__builtin_sub_overflow(clock_(), kept->storedAt, &age) && age >= 0 &&
                      age < maxAgeSeconds_;
        return entry;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // downloaded instead
    }
}

void AvatarCache::Store(std::string_view address, const web::Bytes& bytes, std::string_view etag,
                        std::string_view lastModified) {
    try {
        Write(address, bytes, etag, lastModified, clock_());
    } catch (const std::bad_alloc&) {
        // Not kept; the next run downloads it again.
    }
}

void AvatarCache::Renew(std::string_view address) {
    try {
        if (auto kept = ReadEntryFile(AT_FDCWD, EntryPath(address).c_str(), address, false)) {
            Write(address, kept->bytes, kept->etag, kept->lastModified, clock_());
        }
    } catch (const std::bad_alloc&) {
        // Stays as it was: asked about again next time.
    }
}

void AvatarCache::Forget(std::string_view address) {
    try {
        // Only this address's own entry: another one may share its file name.
        const std::filesystem::path path = EntryPath(address);
        if (!writable_ || !ReadEntryFile(AT_FDCWD, path.c_str(), address, false) ||
            ::unlink(path.c_str()) != 0) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (const auto it = kept_.find(AddressHash(address)); it != kept_.end()) {
            keptBytes_ -= it->second.size;
            kept_.erase(it);
        }
    } catch (const std::bad_alloc&) {
        // Kept: a later run that is refused again drops it.
    }
}

void AvatarCache::Write(std::string_view address, const web::Bytes& bytes, std::string_view etag,
                        std::string_view lastModified, std::int64_t storedAt) {
    const std::optional<std::uint64_t> size =
        EntryFileSize(address, etag, lastModified, bytes.size());
    if (!writable_ || !size) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!folderReady_) {
            std::error_code error;
            std::filesystem::create_directories(folder_, error);
            if (error) {
                CannotWrite(error.message());
                return;
            }
            folderReady_ = true;
        }
    }
    const std::uint64_t hash = AddressHash(address);
    const std::filesystem::path path = folder_ / EntryFileName(hash);
    // A name no other writer uses, thread or process; the rename then replaces the entry whole.
    const std::filesystem::path temp = folder_ / TempFileName(hash, tempCounter_.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        CannotWrite(ErrorText(errno));
        return;
    }
    const bool written = WriteEntry(fd, address, etag, lastModified, storedAt, bytes);
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temp.c_str());
        CannotWrite(ErrorText(error));
        return;
    }
    // The folder takes new files, so a failure here is this one name's: a folder or another
    // user's file in its place. That avatar alone is not kept.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    NoteKept(hash, *size);
}

void AvatarCache::CannotWrite(const std::string& reason) {
    if (writable_.exchange(false) && warn_) {
        warn_(Formatted(_("cannot keep avatars in %s: %s; going on without keeping them"),
                        folder_.c_str(), reason.c_str()));
    }
}

void AvatarCache::NoteKept(std::uint64_t hash, std::uint64_t size) {
    std::lock_guard lock(mutex_);
    if (!counted_) {
        Count();  // finds the entry just stored
    } else if (folderFd_ >= 0) {
        const auto [it, added] = kept_.try_emplace(hash, Kept{NowNs(), size});
        if (!added) {
            keptBytes_ -= it->second.size;
            it->second = Kept{NowNs(), size};
        }
        keptBytes_ += size;
    }
    Trim();
}

void AvatarCache::NoteUsed(std::uint64_t hash) {
    std::lock_guard lock(mutex_);
    if (const auto it = kept_.find(hash); it != kept_.end()) {
        it->second.usedNs = NowNs();
    }
}

void AvatarCache::Count() {
    counted_ = true;
    // Never through a link: removals happen in the folder asked for and nowhere else.
    folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ < 0) {
        return;
    }
    const int listFd = ::fcntl(folderFd_, F_DUPFD_CLOEXEC, 0);
    DIR* const list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (list == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    const std::int64_t staleBefore = NowNs() - kStaleTempNs;
    try {
        while (const dirent* item = ::readdir(list)) {
            const std::string_view name = item->d_name;
            const std::optional<std::uint64_t> hash = HashOfEntryName(name);
            const bool temp = !hash && IsTempFileName(name);
            struct stat info {};
            // What is not this user's own file under a name the cache gives is none of its
            // business: it is neither counted nor removed.
            if ((!hash && !temp) ||
                ::fstatat(folderFd_, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
                continue;
            }
            const std::int64_t used = Nanoseconds(info.st_mtim);
            if (temp) {
                if (used < staleBefore) {
                    ::unlinkat(folderFd_, item->d_name, 0);
                }
                continue;
            }
            kept_[*hash] = Kept{used, std::uint64_t(info.st_size)};
            keptBytes_ += std::uint64_t(info.st_size);
        }
    } catch (const std::bad_alloc&) {
        // Too many to count: nothing is removed this run.
        kept_.clear();
        keptBytes_ = 0;
        ::close(folderFd_);
        folderFd_ = -1;
    }
    ::closedir(list);
}

void AvatarCache::Trim() {
    if (folderFd_ < 0 || keptBytes_ <= sizeLimit_) {
        return;
    }
    try {
        std::vector<std::pair<std::int64_t, std::uint64_t>> oldestFirst;
        oldestFirst.reserve(kept_.size());
        for (const auto& [hash, kept] : kept_) {
            oldestFirst.emplace_back(kept.usedNs, hash);
        }
        std::sort(oldestFirst.begin(), oldestFirst.end());
        // Down to nine tenths of the limit, so that the next stores need no removal.
        const std::uint64_t target = sizeLimit_ / 10 * 9;
        for (const auto& [used, hash] : oldestFirst) {
            if (keptBytes_ <= target) {
                break;
            }
            const std::string name = EntryFileName(hash);
            // Looked at again: another process may have put something else there since.
            if (IsOwnEntryFile(folderFd_, name.c_str())) {
                ::unlinkat(folderFd_, name.c_str(), 0);
            }
            // Removed or not, it is not counted again: what cannot be removed is not ours.
            const auto it = kept_.find(hash);
            keptBytes_ -= it->second.size;
            kept_.erase(it);
        }
    } catch (const std::bad_alloc&) {
        // Left as it is; the next run tries again.
    }
}

}  // namespace cli
